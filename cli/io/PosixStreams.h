#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Streams on file descriptors opened from raw path bytes: JUCE's File keeps a path as text,
// which cannot carry a name that is not valid UTF-8. Both keep the operating system's error
// number, so a failure can say why.

class PosixInputStream final : public juce::InputStream
{
public:
    // Takes over fd, a regular file open for reading.
    PosixInputStream (int fd, juce::int64 size);
    ~PosixInputStream() override;

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    int fd;
    juce::int64 size, position = 0;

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
