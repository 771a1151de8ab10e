#include "tests/plugin/GuiTestSupport.h"

#include "plugin/ui/TunedDragFile.h"
#include "tests/support/TestSignals.h"

using GuiTest::ScopedEnvironment;
using TestSignals::TempDir;

namespace
{
// A writer that leaves fixed text where it is told, counting its calls.
struct Writer
{
    juce::Result operator() (const juce::File& f)
    {
        ++calls;
        return f.replaceWithText (content) ? juce::Result::ok() : juce::Result::fail ("cannot write");
    }
    juce::String content;
    int calls = 0;
};

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace

TEST (TunedDragFile, FolderFollowsTheXdgDataHome)
{
    TempDir home;
    const ScopedEnvironment homeVariable ("HOME", home.get().getFullPathName().toRawUTF8());
    const auto fallback = home.file (".local/share/TarvikTuner/Dragged");

    struct Case
    {
        const char* dataHome; // null: unset
        juce::File expected;
    };
    const Case cases[] = {
        { "/srv/data", juce::File ("/srv/data/TarvikTuner/Dragged") },
        { "/srv/data/", juce::File ("/srv/data/TarvikTuner/Dragged") },
        { nullptr, fallback },
        { "", fallback },
        { "relative/data", fallback }, // a relative path is invalid and ignored
    };
    for (const auto& c : cases)
    {
        const ScopedEnvironment dataHome ("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ (TunedDragFile::folder(), c.expected) << (c.dataHome != nullptr ? c.dataHome : "(unset)");
    }
}

TEST (TunedDragFile, SameContentReusesTheNameOtherContentIsNumbered)
{
    TempDir dir;
    const auto folder = dir.file ("made/on/demand");
    const auto name = TunedDragFile::fileName ("808_demo", "A1");
    ASSERT_EQ (name, "808_demo_A1.wav");

    struct Step
    {
        const char* content;
        const char* placedAs;
    };
    const Step steps[] = {
        { "take one", "808_demo_A1.wav" },   { "take one", "808_demo_A1.wav" }, // the same state again: the same file
        { "take two", "808_demo_A1_2.wav" }, { "take one", "808_demo_A1.wav" },
        { "take two", "808_demo_A1_2.wav" }, { "take three", "808_demo_A1_3.wav" },
    };
    for (const auto& step : steps)
    {
        Writer writer { step.content };
        juce::File placed;
        ASSERT_TRUE (TunedDragFile::place (folder, name, std::ref (writer), placed).wasOk()) << step.content;
        EXPECT_EQ (placed, folder.getChildFile (step.placedAs)) << step.content;
        EXPECT_EQ (placed.loadFileAsString(), step.content);
        EXPECT_EQ (writer.calls, 1);
    }

    // Every file handed out is still there with its own content, and no temporary file is left.
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "808_demo_A1.wav", "808_demo_A1_2.wav", "808_demo_A1_3.wav" }));
    EXPECT_EQ (folder.getChildFile ("808_demo_A1.wav").loadFileAsString(), "take one");
    EXPECT_EQ (folder.getChildFile ("808_demo_A1_2.wav").loadFileAsString(), "take two");
}

TEST (TunedDragFile, FailuresHandOutNothingAndKeepWhatIsThere)
{
    TempDir dir;
    const auto folder = dir.file ("Dragged");
    juce::File placed;

    // A folder of that name holds the name: the file is numbered past it.
    folder.getChildFile ("kick_C2.wav").createDirectory();
    Writer writer { "kick" };
    ASSERT_TRUE (TunedDragFile::place (folder, "kick_C2.wav", std::ref (writer), placed).wasOk());
    EXPECT_EQ (placed.getFileName(), "kick_C2_2.wav");

    // A writer that fails: nothing named, nothing left behind, the earlier file intact.
    const auto failing = [] (const juce::File&) { return juce::Result::fail ("disk full"); };
    EXPECT_EQ (TunedDragFile::place (folder, "kick_C2.wav", failing, placed).getErrorMessage(), "disk full");
    EXPECT_EQ (placed, juce::File());
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "kick_C2.wav", "kick_C2_2.wav" }));
    EXPECT_EQ (folder.getChildFile ("kick_C2_2.wav").loadFileAsString(), "kick");

    // A folder that cannot be made (a file stands where it should be): the writer is not run.
    const auto blocked = dir.file ("blocked");
    ASSERT_TRUE (blocked.replaceWithText ("in the way"));
    Writer unused { "x" };
    EXPECT_TRUE (TunedDragFile::place (blocked.getChildFile ("Dragged"), "x_A1.wav", std::ref (unused), placed).failed());
    EXPECT_EQ (unused.calls, 0);
    EXPECT_EQ (placed, juce::File());
}

TEST (TunedDragFile, SizeLimit)
{
    constexpr juce::int64 limit = TunedDragFile::maxDataBytes;
    struct Case
    {
        juce::int64 frames;
        int channels;
        bool fits;
    };
    const Case cases[] = {
        { 1, 1, true },
        { limit / 3, 1, true },
        { limit / 3 + 1, 1, false },
        { limit / 6, 2, true },
        { limit / 6 + 1, 2, false },
        { 0, 2, false },
        { 100, 0, false },
        { (juce::int64) 9.0e18, 2, false }, // no overflow on the longest count a render can give
    };
    for (const auto& c : cases)
        EXPECT_EQ (TunedDragFile::fitsADrag (c.frames, c.channels), c.fits) << c.frames << " x " << c.channels;
}

#if JUCE_LINUX
TEST (TunedDragFile, DragItemIsAFileUriThatSurvivesAnyName)
{
    // A '#' would start a URI fragment, a bare '%' or space is no URI at all: each name must
    // come back as the very path at the receiving end.
    for (const char* name : { "808_demo_C#1.wav", "my 808 (final)_A#0.wav", "100%+loud_F1.wav", "b\xc3\xa4ss_G2.wav" })
    {
        const auto file = juce::File ("/tmp/Tarvik Dragged").getChildFile (juce::CharPointer_UTF8 (name));
        const auto item = TunedDragFile::dragItem (file);
        EXPECT_TRUE (item.startsWith ("file:///")) << item;
        EXPECT_FALSE (item.containsAnyOf ("# ")) << item;
        EXPECT_TRUE (juce::CharPointer_ASCII::isValidString (item.toRawUTF8(), item.getNumBytesAsUTF8())) << item;
        EXPECT_EQ (GuiTest::draggedFile (item), file) << item;
    }
}
#endif
