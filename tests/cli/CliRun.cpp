#include "tests/cli/CliRun.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace CliRun
{
Process::Process (const juce::File& workingDir, const Launch& launch)
    : outFile (workingDir.getNonexistentChildFile ("stdout", ".txt")),
      errFile (workingDir.getNonexistentChildFile ("stderr", ".txt")),
      inFile (workingDir.getNonexistentChildFile ("stdin", ".txt"))
{
    // Raw bytes, NULs too (replaceWithData deletes the file for no data).
    inFile.create();
    if (! launch.stdinText.empty())
        inFile.replaceWithData (launch.stdinText.data(), launch.stdinText.size());
    outFile.create();
    errFile.create();

    // Everything the child needs is built before fork: after it, only system calls.
    std::vector<std::string> argStrings = launch.prefix;
    argStrings.push_back (TARVIK_CLI_PATH);
    argStrings.insert (argStrings.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        const auto name = entry.substr (0, entry.find ('=') + 1);
        bool replaced = false;
        for (const auto& extra : launch.environment)
            replaced = replaced || extra.compare (0, name.size(), name) == 0;
        if (! replaced)
            envStrings.push_back (entry);
    }
    envStrings.insert (envStrings.end(), launch.environment.begin(), launch.environment.end());
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    const auto dir = workingDir.getFullPathName().toStdString();
    const auto in = inFile.getFullPathName().toStdString(), out = outFile.getFullPathName().toStdString(),
               err = errFile.getFullPathName().toStdString();
    const auto program = launch.prefix.empty() ? std::string (TARVIK_CLI_PATH) : launch.prefix.front();

    child = ::fork();
    if (child == 0)
    {
        const int inFd = ::open (in.c_str(), O_RDONLY), outFd = ::open (out.c_str(), O_WRONLY),
                  errFd = ::open (err.c_str(), O_WRONLY);
        if (::chdir (dir.c_str()) != 0 || inFd < 0 || outFd < 0 || errFd < 0)
            ::_exit (126);
        ::dup2 (inFd, 0);
        ::dup2 (outFd, 1);
        ::dup2 (errFd, 2);
        // The test runner may block signals in its threads; the tool starts with none blocked.
        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
        ::execve (program.c_str(), argv.data(), envp.data());
        ::_exit (127);
    }
    if (child < 0)
        ADD_FAILURE() << "fork failed";
}

Process::~Process()
{
    if (child > 0)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, nullptr, 0);
    }
    outFile.deleteFile();
    errFile.deleteFile();
    inFile.deleteFile();
}

ToolRun Process::wait (int timeoutMs)
{
    ToolRun run;
    int status = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (child > 0)
    {
        const auto got = ::waitpid (child, &status, WNOHANG);
        if (got == child)
        {
            child = -1;
            run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            break;
        }
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            ADD_FAILURE() << "tarvik-tune did not finish in " << timeoutMs << " ms";
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    run.out = outFile.loadFileAsString();
    run.err = errFile.loadFileAsString();
    return run;
}

ToolRun runTool (const juce::File& workingDir, const Launch& launch) { return Process (workingDir, launch).wait(); }

ToolRun runTool (const juce::File& workingDir, const juce::StringArray& args)
{
    Launch launch;
    for (const auto& a : args)
        launch.args.push_back (a.toStdString());
    return runTool (workingDir, launch);
}

juce::String describe (const ToolRun& run)
{
    return "exit " + juce::String (run.exitCode) + "\nstdout:\n" + run.out + "stderr:\n" + run.err;
}

void writeMono (const juce::File& file, const std::vector<float>& samples, const juce::String& format)
{
    file.getParentDirectory().createDirectory();
    TestSignals::writeAudioFile (file, TestSignals::toBuffer (samples), 44100.0, format);
}

void writeEightOhEight (const juce::File& file, double hz, const juce::String& format)
{
    writeMono (file, TestSignals::eightOhEight (hz, 44100.0, 44100), format);
}

void writeDrum (const juce::File& file, TestSignals::Drum::Kind kind, double hz)
{
    TestSignals::Drum recipe;
    recipe.kind = kind;
    recipe.f0 = hz;
    file.getParentDirectory().createDirectory();
    TestSignals::writeAudioFile (file, TestSignals::drum (recipe, 44100.0, 1.0), 44100.0);
}

juce::File mp3Fixture() { return juce::File (TARVIK_FIXTURES_DIR).getChildFile ("sine_a1.mp3"); }

std::map<juce::String, juce::StringArray> textFields (const ToolRun& run)
{
    std::map<juce::String, juce::StringArray> fields;
    for (const auto& line : run.outLines())
    {
        juce::StringArray parts;
        parts.addTokens (line, " ", {});
        parts.removeEmptyStrings();
        if (! parts.isEmpty())
            fields[juce::File::createFileWithoutCheckingPath ("/" + parts[0]).getFileName()] = parts;
    }
    return fields;
}

std::map<juce::String, juce::var> jsonObjects (const ToolRun& run, const char* key)
{
    std::map<juce::String, juce::var> objects;
    for (const auto& line : run.outLines())
    {
        juce::var parsed;
        const auto result = juce::JSON::parse (line, parsed);
        EXPECT_TRUE (result.wasOk() && parsed.isObject()) << "not a JSON object: " << line;
        if (parsed.isObject() && ! parsed.hasProperty ("summary"))
            objects[juce::File::createFileWithoutCheckingPath ("/" + parsed[key].toString()).getFileName()] = parsed;
    }
    return objects;
}

juce::var jsonSummary (const ToolRun& run)
{
    const auto lines = run.outLines();
    juce::var parsed;
    if (lines.isEmpty() || ! juce::JSON::parse (lines[lines.size() - 1], parsed).wasOk())
        return {};
    return parsed["summary"];
}

std::set<std::string> namesIn (const juce::File& dir)
{
    std::set<std::string> names;
    if (DIR* d = ::opendir (dir.getFullPathName().toRawUTF8()))
    {
        while (const auto* e = ::readdir (d))
            if (std::string (e->d_name) != "." && std::string (e->d_name) != "..")
                names.insert (e->d_name);
        ::closedir (d);
    }
    return names;
}

bool waitUntilWritingIn (pid_t pid, const juce::File& folder, int timeoutMs)
{
    const auto descriptors = "/proc/" + std::to_string (pid) + "/fd";
    const auto inside = folder.getFullPathName().toStdString() + "/";
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (std::chrono::steady_clock::now() < until)
    {
        if (DIR* d = ::opendir (descriptors.c_str()))
        {
            bool writing = false;
            while (const auto* e = ::readdir (d))
            {
                const auto link = descriptors + "/" + e->d_name;
                char target[4096];
                const auto length = ::readlink (link.c_str(), target, sizeof (target));
                struct stat st
                {
                };
                // The link's own mode gives the descriptor's access: written, or only read.
                writing = writing
                          || (length > 0 && std::string (target, (size_t) length).rfind (inside, 0) == 0
                              && ::lstat (link.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0);
            }
            ::closedir (d);
            if (writing)
                return true;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

namespace
{
// Whether a command succeeds when run through prefix: asked of the system, not guessed from
// the modes of the folders on the way.
bool succeedsAs (const std::vector<std::string>& prefix, std::vector<std::string> command)
{
    command.insert (command.begin(), prefix.begin(), prefix.end());
    std::vector<char*> argv;
    for (auto& word : command)
        argv.push_back (word.data());
    argv.push_back (nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        const int null = ::open ("/dev/null", O_WRONLY);
        ::dup2 (null, 1);
        ::dup2 (null, 2);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }
    int status = 0;
    return child > 0 && ::waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

// The suppressions file a sanitizer's options name, which the tool must read as that user too.
std::string suppressionsIn (const char* variable)
{
    const auto options = juce::String (std::getenv (variable));
    if (! options.contains ("suppressions="))
        return {};
    return options.fromFirstOccurrenceOf ("suppressions=", false, false).upToFirstOccurrenceOf (":", false, false).toStdString();
}
} // namespace

std::vector<std::string> unprivilegedPrefix (juce::String& why)
{
    if (::geteuid() != 0)
        return {};
    for (const char* setpriv : { "/usr/bin/setpriv", "/bin/setpriv" })
        if (::access (setpriv, X_OK) == 0)
        {
            const std::vector<std::string> prefix { setpriv, "--reuid=65534", "--regid=65534", "--clear-groups" };
            // A clone inside a private folder (mktemp -d) may keep the tool, or the sanitizers'
            // suppressions, from that user: the run would fail before it reads a file.
            for (const char* variable : { "UBSAN_OPTIONS", "ASAN_OPTIONS" })
                if (const auto file = suppressionsIn (variable);
                    ! file.empty() && ! succeedsAs (prefix, { "/usr/bin/test", "-r", file }))
                {
                    why = "an unprivileged user cannot read the sanitizers' suppressions, " + juce::String (file);
                    return {};
                }
            if (! succeedsAs (prefix, { TARVIK_CLI_PATH, "--version" }))
            {
                why = "an unprivileged user cannot run the tool where it lies";
                return {};
            }
            return prefix;
        }
    why = "running as root without setpriv, so permissions cannot be tested";
    return {};
}
} // namespace CliRun
