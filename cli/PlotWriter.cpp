/*
 * Renders a job's analysis as a PNG and writes it into the plot folder. The file name is claimed
 * first in the set of names used so far, then the picture is drawn and written through a file
 * descriptor. That set is shared by successive calls without a lock, so calls on one writer must
 * not overlap.
 */
#include "PlotWriter.h"
#include "AnalysisPlot.h"
#include "PosixStreams.h"
#include "Report.h"
#include "TunedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#ifdef _WIN32
    #include "WindowsPosix.h"
#endif

std::string PlotWriter::write (const Job& job)
{
    const auto stem = stemOf (baseName (job.input.path));
    std::string name = stem + ".png";
    // A failed insert means the name is taken, so the next number is tried: Kick.wav then kick.aif
    // give Kick.png and kick-2.png.
    for (int n = 2; ! names.insert (juce::String::fromUTF8 (name.data(), (int) name.size()).toLowerCase().toStdString()).second; ++n)
        name = stem + "-" + std::to_string (n) + ".png";
    const auto path = joinPath (folder, name);

    const auto& analysis = job.analysis;
    const bool found = analysis.pitch.found && analysis.note >= 0;
    auto title = juce::String::fromUTF8 (display (baseName (job.input.path)).c_str()) + "    ";
    title += found ? juce::String (rootText (analysis, analysis.note)) + "   " + juce::String (analysis.pitch.frequency, 2) + " Hz   "
                         + juce::String (formatCents (analysis.cents)) + "   clarity " + juce::String (analysis.pitch.clarity, 2)
                   : juce::String ("no pitch found");
    const auto png = AnalysisPlot::toPng (AnalysisPlot::draw (analysis.trace, found ? analysis.pitch.frequency : 0.0f, title));

    int error = 0;
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, TunedFile::creationMode());
    if (fd < 0)
        error = errno;
    else
        PosixOutputStream (fd, error).write (png.getData(), png.getSize());
    if (error == 0)
        return {};
    return display (job.input.path) + ": cannot write the plot " + display (path) + ": " + describeError (error);
}
