#include "plugin/ui/TunedSampleDragOut.h"

#include "core/analysis/PitchDetector.h"
#include "plugin/ui/TunedDragFile.h"

TunedSampleDragOut::TunedSampleDragOut (TarvikTunerAudioProcessor& p, juce::Component& w, juce::Component& s)
    : audioProcessor (p),
      window (w),
      source (s)
{
    startExternalFileDrag = [this] (const juce::StringArray& items, std::function<void()> onEnd)
    { return juce::DragAndDropContainer::performExternalDragDropOfFiles (items, false, &window, std::move (onEnd)); };
}

std::optional<TarvikTunerAudioProcessor::TunedExport> TunedSampleDragOut::takeDraggableExport() const
{
    // No drag while a sample is loading: the window would still show the previous one.
    if (audioProcessor.isLoading.load())
        return std::nullopt;

    auto job = audioProcessor.takeTunedExport();
    if (! job.has_value() || ! TunedDragFile::fitsADrag (job->outputFrames(), job->channels()))
        return std::nullopt;
    return job;
}

bool TunedSampleDragOut::startsHere (juce::Point<float> position) const
{
    return source.getBounds().toFloat().contains (position) && takeDraggableExport().has_value();
}

void TunedSampleDragOut::pointerMovedTo (juce::Point<float> position)
{
    window.setMouseCursor (startsHere (position) ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void TunedSampleDragOut::pressedAt (juce::Point<float> position)
{
    // One drag at most per press; a press that never moves far enough stays a plain click.
    dragOutArmed = startsHere (position);
}

void TunedSampleDragOut::draggedBy (const juce::MouseEvent& e)
{
    if (! dragOutArmed || e.position.getDistanceFrom (e.mouseDownPosition) < dragOutDistance)
        return;
    dragOutArmed = false;

    // Taken again: the host may have moved the target since the press. The sample and shift
    // checked here are the ones rendered, so the size limit holds whatever changes meanwhile.
    const auto job = takeDraggableExport();
    if (! job.has_value())
        return;

    // Rendered here, while the drag starts: the size limit keeps this to a short one-shot.
    juce::File file;
    const auto name = TunedDragFile::fileName (audioProcessor.sampleName, PitchDetector::midiNoteToName (job->targetNote));
    const auto written = TunedDragFile::place (
        TunedDragFile::folder(), name, [this, &job] (const juce::File& f) { return audioProcessor.writeTunedExport (f, *job); },
        file);
    if (written.failed())
        return;

    juce::WeakReference<TunedSampleDragOut> self (this);
    draggingOut = true;
    if (! startExternalFileDrag ({ TunedDragFile::dragItem (file) },
                                 [self, file]
                                 {
                                     if (auto* drag = self.get())
                                     {
                                         drag->draggingOut = false;
                                         drag->forgetRefusedOwnDrop (file);
                                     }
                                 }))
        draggingOut = false;
}

void TunedSampleDragOut::forgetRefusedOwnDrop (const juce::File& dragged)
{
    // The window refuses its own drag, so one released over the window leaves JUCE's window
    // holding a stale drop target (see the window's isInterestedInFileDrag). The drop, if any,
    // has been handled by the time the drag ends; a file drag leaving the window clears that state.
    if (auto* peer = window.getPeer())
    {
        juce::ComponentPeer::DragInfo leaving;
        leaving.files.add (dragged.getFullPathName());
        leaving.position = { -1, -1 };
        peer->handleDragExit (leaving);
    }
}
