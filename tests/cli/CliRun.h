#pragma once

// Running tarvik-tune as a separate process, the way a user runs it: arguments in, text on
// stdout and stderr, files on disk and an exit status (or a signal) out.

#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace CliRun
{
struct ToolRun
{
    int exitCode = -1;
    juce::String out, err;

    juce::StringArray outLines() const { return juce::StringArray::fromLines (out.trimEnd()); }
};

struct Launch
{
    std::vector<std::string> args;        // raw bytes, so names need not be UTF-8
    std::string stdinText;                // what the tool reads on stdin
    std::vector<std::string> environment; // "NAME=value" added to (or replacing in) the test's own
    std::vector<std::string> prefix;      // run through this command, e.g. setpriv
};

// A started tool; wait() collects it.
class Process
{
public:
    Process (const juce::File& workingDir, const Launch& launch);
    ~Process();

    pid_t pid() const { return child; }
    ToolRun wait (int timeoutMs = 60000);

private:
    pid_t child = -1;
    juce::File outFile, errFile, inFile;
};

ToolRun runTool (const juce::File& workingDir, const juce::StringArray& args);
ToolRun runTool (const juce::File& workingDir, const Launch& launch);

juce::String describe (const ToolRun& run);

void writeMono (const juce::File& file, const std::vector<float>& samples, const juce::String& format = "wav");
void writeEightOhEight (const juce::File& file, double hz, const juce::String& format = "wav");
// One second of a generated drum of this kind and root, its folder made if need be.
void writeDrum (const juce::File& file, TestSignals::Drum::Kind kind, double hz);
juce::File mp3Fixture();

// The text lines of `analyse`, "<file>  <note>  <hz> Hz  <cents> ct", keyed by file name.
std::map<juce::String, juce::StringArray> textFields (const ToolRun& run);

// The JSON lines, keyed by the file name of `key` ("file" for analyse, "input" for tune); the
// closing summary object is left out.
std::map<juce::String, juce::var> jsonObjects (const ToolRun& run, const char* key = "file");

// The "summary" object of the last JSON line (void when there is none).
juce::var jsonSummary (const ToolRun& run);

// Every name in a folder, hidden ones too.
std::set<std::string> namesIn (const juce::File& dir);

// Waits (up to timeoutMs) until the process holds a file in folder open for writing, named or
// not, as the tool does while it writes an output there; false if it never did.
bool waitUntilWritingIn (pid_t pid, const juce::File& folder, int timeoutMs = 20000);

// A command that runs the next one as an unprivileged user, or empty with the reason in why.
std::vector<std::string> unprivilegedPrefix (juce::String& why);
} // namespace CliRun
