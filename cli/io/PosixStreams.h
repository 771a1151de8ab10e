#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <sys/stat.h>

// Streams on file descriptors opened from raw path bytes: JUCE's File keeps a path as text,
// which cannot carry a name that is not valid UTF-8. Both keep the operating system's error
// number, so a failure can say why.

// Reads a file as it was when it was opened, and tells when it no longer is: another process
// may cut, rewrite or extend it meanwhile. Reads end at the file's real end, never past it, as
// a decoder asked for more than a cut file holds would ask again forever. A stop asked for
// (shouldStop) ends every read too, so that a decoder busy inside one call returns at once.
class PosixInputStream final : public juce::InputStream
{
public:
    // Takes over fd, a regular file open for reading, as fstat gave it at opening.
    PosixInputStream (int fd, const struct stat& atOpening, bool (*shouldStop)() = nullptr);
    ~PosixInputStream() override;

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size || stopped(); }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

    // Whether the file is no longer what was opened: a read found it shorter, or its size or
    // modification time differ now. What was read from it is then no whole version of it.
    bool changedSinceOpening() const;

    // The errno of a read that failed (the data it should have given is missing), or 0.
    int readError() const { return error; }

    // Called after each read with the descriptor and the position reached; tests change the
    // file there, at a known point of its reading. Set it before any stream is read.
    static std::function<void (int fd, juce::int64 position)>& afterReadForTests();

private:
    bool stopped() const { return shouldStop != nullptr && shouldStop(); }

    int fd;
    struct stat opening;
    bool (*shouldStop)();
    juce::int64 size, position = 0;
    bool shrank = false;
    int error = 0;

    JUCE_DECLARE_NON_COPYABLE (PosixInputStream)
};

class PosixOutputStream final : public juce::OutputStream
{
public:
    // Takes over fd, open for writing; the first failure's errno goes to errorOut, which must
    // outlive the stream (the WAV writer destroys the stream it owns).
    PosixOutputStream (int fd, int& errorOut);
    ~PosixOutputStream() override;

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

private:
    bool flushBuffer();
    bool fail();

    int fd;
    int& error;
    juce::int64 position = 0;
    juce::MemoryBlock buffer;
    size_t buffered = 0;

    JUCE_DECLARE_NON_COPYABLE (PosixOutputStream)
};
