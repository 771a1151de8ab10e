// The tool's plan for a run, checked on real files in a real folder: the same checks run in
// the Windows build under Wine, where file identity, letter case and file sizes behave
// differently from Linux.

#include "cli/io/TunedFile.h"
#include "cli/plan/RootsTable.h"
#include "cli/plan/TuningPlan.h"
#include "cli/report/Report.h"
#include "cli/scan/FileIdentity.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <filesystem>

using TestSignals::TempDir;

namespace
{
std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

void writeSample (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    TestSignals::writeAudioFile (file, TestSignals::toBuffer (TestSignals::eightOhEight (43.65, 44100.0, 22050)), 44100.0);
}

// A job as the analysis leaves it: a clear reading of F1 (MIDI 29), exactly on pitch.
Job analysedJob (const juce::File& file, const std::string& folder = {})
{
    Job job;
    job.input.path = pathOf (file);
    job.input.folder = folder;
    job.analysis.analysed = true;
    job.analysis.pitch.found = true;
    job.analysis.pitch.frequency = 43.65f;
    job.analysis.pitch.clarity = 1.0f;
    job.analysis.note = 29;
    return job;
}

CommandLine tuneTo (int note, const juce::File& out)
{
    CommandLine cl;
    cl.command = CommandLine::Command::tune;
    cl.targetNote = note;
    cl.outputDir = pathOf (out);
    return cl;
}
} // namespace

// An existing --out beside the input folder is a folder like any other; only the input folder
// itself (by whatever path) is refused. Windows' stat gives every file the same identity, so a
// comparison by its numbers refuses every existing --out.
TEST (TuningPlan, AnExistingOutputFolderIsRefusedOnlyWhenItIsAnInputFolder)
{
    TempDir dir;
    dir.file ("in").createDirectory();
    dir.file ("out").createDirectory();
    auto cl = tuneTo (33, dir.file ("out"));
    cl.paths = { pathOf (dir.file ("in")), pathOf (dir.file ("in/missing.wav")) };
    EXPECT_EQ (TuningPlan::checkOutputFolder (cl), "");

    cl.outputDir = pathOf (dir.file ("in")) + "/../in";
    EXPECT_NE (TuningPlan::checkOutputFolder (cl).find ("is the input folder"), std::string::npos);
}

// A second run into the same --out: an existing output is kept with --skip-existing, replaced
// with --force, refused otherwise, and never taken for an input. A real input in its place is
// never replaced.
TEST (TuningPlan, ExistingOutputsAreKeptReplacedOrRefusedButInputsNeverReplaced)
{
    TempDir dir;
    writeSample (dir.file ("in/kick.wav"));
    dir.file ("out").createDirectory();
    dir.file ("out/kick_F1.wav").replaceWithText ("an earlier output");

    struct Case
    {
        bool force, skipExisting;
        const char* error;   // empty: none
        const char* skipped; // empty: none
    };
    const Case cases[] {
        { false, false, "exists (use --force or --skip-existing)", "" },
        { false, true, "", "exists, kept" },
        { true, false, "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.force ? "--force" : c.skipExisting ? "--skip-existing" : "neither"));
        auto cl = tuneTo (29, dir.file ("out"));
        cl.force = c.force;
        cl.skipExisting = c.skipExisting;
        std::vector<Job> jobs { analysedJob (dir.file ("in/kick.wav")) };
        TuningPlan::plan (jobs, cl);
        EXPECT_EQ (jobs[0].plan.output, pathOf (dir.file ("out/kick_F1.wav")));
        EXPECT_EQ (jobs[0].outcome.error.rfind (c.error, 0), 0u) << jobs[0].outcome.error;
        EXPECT_EQ (jobs[0].outcome.error.empty(), *c.error == 0) << jobs[0].outcome.error;
        EXPECT_EQ (jobs[0].outcome.skipped.rfind (c.skipped, 0), 0u) << jobs[0].outcome.skipped;
        EXPECT_EQ (jobs[0].outcome.skipped.empty(), *c.skipped == 0) << jobs[0].outcome.skipped;
    }

    // An input where the output would go: refused even with --force.
    writeSample (dir.file ("out/kick_F1.wav"));
    auto cl = tuneTo (29, dir.file ("out"));
    cl.force = true;
    std::vector<Job> jobs { analysedJob (dir.file ("in/kick.wav")), analysedJob (dir.file ("out/kick_F1.wav")) };
    jobs[1].analysis.note = 31;
    TuningPlan::plan (jobs, cl);
    EXPECT_EQ (jobs[0].outcome.error.rfind ("would overwrite an input file", 0), 0u) << jobs[0].outcome.error;
}

// Run in place twice: the first run's outputs lie inside the scanned tree. They are the run's
// own (skipped, and known by their mark), not inputs an output must keep away from.
TEST (TuningPlan, EarlierOutputsInsideTheTreeAreTheRunsOwn)
{
    TempDir dir;
    writeSample (dir.file ("lib/kick.wav"));
    writeSample (dir.file ("lib/tuned/kick_F1.wav"));
    const auto out = dir.file ("lib/tuned");

    for (const bool ownOutput : { true, false })
    {
        SCOPED_TRACE (ownOutput ? "an earlier output" : "a source placed there");
        auto cl = tuneTo (29, out);
        cl.force = true;
        std::vector<Job> jobs { analysedJob (dir.file ("lib/kick.wav")), Job() };
        jobs[1].input.path = pathOf (dir.file ("lib/tuned/kick_F1.wav"));
        jobs[1].input.insideExcluded = true;
        jobs[1].outcome.skipped = "inside the output folder";
        jobs[1].analysis.ownOutput = ownOutput;
        TuningPlan::plan (jobs, cl);
        if (ownOutput)
            EXPECT_EQ (jobs[0].outcome.error, "");
        else
            EXPECT_EQ (jobs[0].outcome.error.rfind ("would overwrite an input file", 0), 0u) << jobs[0].outcome.error;
    }
}

// Names that differ only in letter case are one file on NTFS and on macOS' default volumes:
// neither source is written, each names the other.
TEST (TuningPlan, OutputNamesDifferingOnlyInCaseClash)
{
    TempDir dir;
    writeSample (dir.file ("a/Kick.wav"));
    writeSample (dir.file ("b/kick.wav"));
    writeSample (dir.file ("b/snare.wav"));
    writeSample (dir.file (juce::String::fromUTF8 ("a/\xc3\x89"
                                                   "cho.wav"))); // É
    writeSample (dir.file (juce::String::fromUTF8 ("b/\xc3\xa9"
                                                   "cho.wav"))); // é
    const auto cl = tuneTo (29, dir.file ("out"));
    std::vector<Job> jobs { analysedJob (dir.file ("a/Kick.wav"), "a"), analysedJob (dir.file ("b/kick.wav"), "b"),
                            analysedJob (dir.file ("b/snare.wav"), "b"),
                            analysedJob (dir.file (juce::String::fromUTF8 ("a/\xc3\x89"
                                                                           "cho.wav")),
                                         "a"),
                            analysedJob (dir.file (juce::String::fromUTF8 ("b/\xc3\xa9"
                                                                           "cho.wav")),
                                         "b") };
    TuningPlan::plan (jobs, cl);
    for (const size_t i : { 0u, 1u, 3u, 4u })
    {
        EXPECT_TRUE (TuningPlan::isClash (jobs[i])) << jobs[i].input.path << ": " << jobs[i].outcome.error;
        EXPECT_NE (jobs[i].outcome.error.find ("--keep-tree"), std::string::npos) << jobs[i].outcome.error;
    }
    EXPECT_TRUE (jobs[2].open()) << jobs[2].outcome.error;
    // The message names the other source (quoted as the platform's shell would, so by its name).
    EXPECT_NE (jobs[0].outcome.error.find ("kick.wav"), std::string::npos) << jobs[0].outcome.error;
}

// A file is one file by whatever path it is reached; two files are two.
TEST (FileIdentity, TellsOneFileByAnyPathFromAnother)
{
    TempDir dir;
    dir.file ("a.wav").replaceWithText ("a");
    dir.file ("b.wav").replaceWithText ("b");
    const auto a = identifyFile (pathOf (dir.file ("a.wav")));
    ASSERT_TRUE (a.has_value());
    EXPECT_EQ (identifyFile (pathOf (dir.get()) + "/./a.wav"), a);
    EXPECT_NE (identifyFile (pathOf (dir.file ("b.wav"))), a);
    EXPECT_FALSE (identifyFile (pathOf (dir.file ("missing.wav"))).has_value());
}

// A sample past 2 GiB opens with its real size: a 32-bit size would wrap and refuse it.
TEST (TunedFileInput, OpensAFilePastTwoGigabytes)
{
    TempDir dir;
    const auto file = dir.file ("long.wav");
    writeSample (file);
    std::error_code error;
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t (1) << 31) + 4096, error);
    if (error)
        GTEST_SKIP() << "this file system cannot hold a sparse file past 2 GiB: " << error.message();
    const auto opened = TunedFile::openInput (pathOf (file));
    ASSERT_NE (opened.reader, nullptr) << opened.error;
    EXPECT_EQ (opened.length, 22050);
}

// --include-unclear takes an unclear reading, but never a pitch the analysis gave up on
// (found, with clarity 0): that file has no reading, and only a root given by ear tunes it.
TEST (TuningPlan, IncludeUnclearNeverTakesAReadingTheAnalysisGaveUpOn)
{
    TempDir dir;
    writeSample (dir.file ("unclear.wav"));
    writeSample (dir.file ("given-up.wav"));
    auto cl = tuneTo (36, dir.file ("out"));
    cl.includeUnclear = true;
    std::vector<Job> jobs { analysedJob (dir.file ("unclear.wav")), analysedJob (dir.file ("given-up.wav")) };
    jobs[0].analysis.pitch.clarity = 0.5f;
    jobs[1].analysis.pitch.clarity = 0.0f;
    TuningPlan::plan (jobs, cl);
    EXPECT_TRUE (jobs[0].open()) << jobs[0].outcome.error << jobs[0].outcome.skipped;
    EXPECT_EQ (jobs[1].outcome.skipKind, SkipKind::noPitch) << jobs[1].outcome.skipped;
    EXPECT_TRUE (jobs[1].plan.output.empty());

    std::string error;
    const auto table = RootsTable::parse (pathOf (dir.file ("given-up.wav")) + "\tG1\n", "roots", error);
    ASSERT_TRUE (table.has_value());
    std::vector<Job> again { analysedJob (dir.file ("given-up.wav")) };
    again[0].analysis.pitch.clarity = 0.0f;
    TuningPlan::plan (again, cl, &*table);
    EXPECT_TRUE (again[0].open()) << again[0].outcome.skipped;
    EXPECT_EQ (again[0].plan.root, 31);
}

// The table of roots decided by ear: tab lines and analyse's JSON lines; an unclear note left
// with its ? and a null note are no decision; a bad note names its line.
TEST (RootsTable, ReadsTabAndJsonLinesAndPassesOverUndecidedOnes)
{
    TempDir dir;
    for (const char* name : { "a.wav", "b.wav", "c.wav", "d.wav", "e.wav" })
        dir.file (name).replaceWithText ("x");
    const auto path = [&] (const char* name) { return pathOf (dir.file (name)); };
    const auto jsonPath = [&] (const char* name) { return juce::JSON::toString (juce::String (path (name))).toStdString(); };
    const std::string text = "# decided by ear\n\n" + path ("a.wav") + "\tF#1\r\n" + "{\"file\": " + jsonPath ("b.wav")
                             + ", \"found\": true, \"note\": \"G1\", \"midi\": 30}\n" + "{\"file\": " + jsonPath ("c.wav")
                             + ", \"note\": \"A1?\"}\n" + "{\"file\": " + jsonPath ("d.wav") + ", \"note\": null}\n"
                             + "{\"input\": " + jsonPath ("e.wav") + ", \"note\": 40}\n" + path ("missing.wav") + "\tC1\n"
                             + "{\"summary\": {\"analysed\": 5, \"no_pitch\": 0, \"unclear\": 1, \"failed\": 0}}\n";
    std::string error;
    const auto table = RootsTable::parse (text, "roots.txt", error);
    ASSERT_TRUE (table.has_value()) << error;
    EXPECT_EQ (table->rootFor (path ("a.wav")), 30);
    EXPECT_EQ (table->rootFor (path ("b.wav")), 31);
    EXPECT_EQ (table->rootFor (path ("c.wav")), -1);
    EXPECT_EQ (table->rootFor (path ("d.wav")), -1);
    EXPECT_EQ (table->rootFor (path ("e.wav")), 40);
    EXPECT_EQ (table->rootFor (pathOf (dir.get()) + "/./a.wav"), 30);
    ASSERT_EQ (table->unknownFiles.size(), 1u);
    EXPECT_NE (table->unknownFiles[0].find ("line 8: "), std::string::npos) << table->unknownFiles[0];

    EXPECT_FALSE (RootsTable::parse (path ("a.wav") + "\tH2\n", "roots.txt", error).has_value());
    EXPECT_EQ (error, "--roots roots.txt: line 1: not a note: 'H2'");
}

// analyse --json writes each name so that it reads back to its bytes: quotes, backslashes,
// characters beyond the BMP and (where names are bytes) bytes that are not UTF-8. A table of
// those lines gives each file its root; a relative name is its own neighbour first.
TEST (RootsTable, JsonNamesReadBackToTheirBytesAndRelativeNamesBesideTheTable)
{
    TempDir dir;
    std::vector<std::string> names { "two words.wav" };
#ifndef _WIN32
    // Names Windows does not take (a Latin-1 one, which is not UTF-8, and quotes, backslashes and
    // tabs), and UTF-8 ones, which this test program (without the tool's UTF-8 manifest) cannot
    // stat there.
    names.insert (names.end(), { "caf\xc3\xa9.wav", "drum \xf0\x9f\xa5\x81.wav", "caf\xe9.wav", "say \"hi\".wav",
                                 "back\\slash.wav", "tab\there.wav" });
#endif
    std::string text;
    const auto folder = pathOf (dir.get());
    for (size_t i = 0; i < names.size(); ++i)
    {
        const auto path = folder + "/" + names[i];
        std::FILE* file = std::fopen (path.c_str(), "wb");
        ASSERT_NE (file, nullptr) << path;
        std::fclose (file);
        text += JsonLine().string ("file", path).string ("note", Notes::noteName (30 + (int) i).toStdString()).str() + "\n";
    }
    std::string error;
    const auto table = RootsTable::parse (text, folder + "/roots.jsonl", error);
    ASSERT_TRUE (table.has_value()) << error;
    EXPECT_TRUE (table->unknownFiles.empty()) << table->unknownFiles.front();
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ (table->rootFor (folder + "/" + names[i]), 30 + (int) i) << names[i];

    // Relative names: beside the table, else where the run is.
    ASSERT_TRUE (dir.file ("work/kick.wav").create());
    ASSERT_TRUE (dir.file ("kick.wav").create());
    const auto beside = RootsTable::parse ("kick.wav\tG1\n", pathOf (dir.file ("work/roots.txt")), error);
    ASSERT_TRUE (beside.has_value()) << error;
    EXPECT_EQ (beside->rootFor (pathOf (dir.file ("work/kick.wav"))), 31);
    EXPECT_EQ (beside->rootFor (pathOf (dir.file ("kick.wav"))), -1);
}
