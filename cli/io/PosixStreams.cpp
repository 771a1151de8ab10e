#include "cli/io/PosixStreams.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
    #include "cli/io/WindowsPosix.h"
#endif

namespace
{
constexpr size_t outputBufferBytes = 1 << 16;

// A sample past 2 GiB is read and written like any other only when every offset and size is
// 64-bit, which mingw gives only when asked for (the build does).
static_assert (sizeof (off_t) >= 8 && sizeof (decltype (stat::st_size)) >= 8, "file offsets must be 64-bit");
} // namespace

PosixInputStream::PosixInputStream (int fileDescriptor, juce::int64 fileSize) : fd (fileDescriptor), size (fileSize) {}

PosixInputStream::~PosixInputStream() { ::close (fd); }

int PosixInputStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    int done = 0;
    while (done < maxBytesToRead)
    {
        const auto got = ::pread (fd, dest + done, (size_t) (maxBytesToRead - done), (off_t) position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += (int) got;
        position += got;
    }
    return done;
}

bool PosixInputStream::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit ((juce::int64) 0, size, newPosition);
    return true;
}

//==============================================================================
PosixOutputStream::PosixOutputStream (int fileDescriptor, int& errorOut)
    : fd (fileDescriptor),
      error (errorOut),
      buffer (outputBufferBytes)
{
}

PosixOutputStream::~PosixOutputStream()
{
    flushBuffer();
    if (::close (fd) != 0)
        fail();
}

bool PosixOutputStream::fail()
{
    if (error == 0)
        error = errno != 0 ? errno : EIO;
    return false;
}

bool PosixOutputStream::flushBuffer()
{
    const auto* data = static_cast<const char*> (buffer.getData());
    size_t done = 0;
    while (done < buffered)
    {
        const auto wrote = ::pwrite (fd, data + done, buffered - done, (off_t) (position - (juce::int64) (buffered - done)));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
        {
            buffered = 0;
            return fail();
        }
        done += (size_t) wrote;
    }
    buffered = 0;
    return error == 0;
}

void PosixOutputStream::flush() { flushBuffer(); }

bool PosixOutputStream::setPosition (juce::int64 newPosition)
{
    if (! flushBuffer())
        return false;
    position = newPosition;
    return true;
}

bool PosixOutputStream::write (const void* data, size_t numBytes)
{
    if (error != 0)
        return false;
    if (buffered + numBytes > buffer.getSize() && ! flushBuffer())
        return false;
    if (numBytes >= buffer.getSize())
    {
        // Written straight through: the buffer is empty now.
        const auto* bytes = static_cast<const char*> (data);
        size_t done = 0;
        while (done < numBytes)
        {
            const auto wrote = ::pwrite (fd, bytes + done, numBytes - done, (off_t) (position + (juce::int64) done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return fail();
            done += (size_t) wrote;
        }
        position += (juce::int64) numBytes;
        return true;
    }
    std::memcpy (static_cast<char*> (buffer.getData()) + buffered, data, numBytes);
    buffered += numBytes;
    position += (juce::int64) numBytes;
    return true;
}
