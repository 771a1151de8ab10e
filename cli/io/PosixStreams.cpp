/*
 * Reads and writes at explicit offsets with pread and pwrite, so each stream's own position
 * decides where bytes go and the descriptor's file offset is never used. The input side loops
 * until the request is met, the opening size is reached, a stop is asked for or a read fails. The
 * output side gathers small writes in one buffer that always holds the bytes just before position;
 * write, setPosition, flush and the destructor all empty it through flushBuffer, and failures meet
 * in fail.
 */
#include "cli/io/PosixStreams.h"

#include <algorithm>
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

PosixInputStream::PosixInputStream (int fileDescriptor, const struct stat& atOpening, bool (*stop)())
    : fd (fileDescriptor),
      opening (atOpening),
      shouldStop (stop),
      size ((juce::int64) atOpening.st_size)
{
}

PosixInputStream::~PosixInputStream() { ::close (fd); }

std::function<void (int, juce::int64)>& PosixInputStream::afterReadForTests()
{
    static std::function<void (int, juce::int64)> observer;
    return observer;
}

int PosixInputStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    int done = 0;
    while (done < maxBytesToRead && position < size && ! stopped())
    {
        // Bounded by the size taken at opening, so bytes appended since are not read: at position
        // 900 of 1000, a request for 512 asks for 100.
        const auto wanted = (size_t) std::min<juce::int64> (maxBytesToRead - done, size - position);
        const auto got = ::pread (fd, dest + done, wanted, (off_t) position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        if (got == 0)
        {
            // Cut by another process: its end is here now, and nothing past it will come.
            shrank = true;
            // With size lowered to position, isExhausted turns true and later reads return 0
            // without another system call.
            size = position;
        }
        if (got <= 0)
            break;
        done += (int) got;
        position += got;
    }
    if (const auto& observer = afterReadForTests())
        observer (fd, position);
    return done;
}

bool PosixInputStream::changedSinceOpening() const
{
    struct stat now
    {
    };
    // A descriptor that can't be examined counts as changed.
    if (shrank || ::fstat (fd, &now) != 0)
        return true;
#ifdef _WIN32
    const auto sameTime = now.st_mtime == opening.st_mtime;
#else
    const auto sameTime = now.st_mtim.tv_sec == opening.st_mtim.tv_sec && now.st_mtim.tv_nsec == opening.st_mtim.tv_nsec;
#endif
    return now.st_size != opening.st_size || ! sameTime;
}

bool PosixInputStream::setPosition (juce::int64 newPosition)
{
    // Out-of-range positions are clamped, not refused, so the result is true even for a seek past
    // the end.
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
    // Only the first errno is kept; EIO stands in for 0, so a failure can't look like success.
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
        // position already counts the buffered bytes: at position 1000 with 300 buffered and 100
        // done, the next byte belongs at 800.
        const auto wrote = ::pwrite (fd, data + done, buffered - done, (off_t) (position - (juce::int64) (buffered - done)));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
        {
            // The unwritten bytes are dropped, so the destructor's flush doesn't try them again.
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
    // Must come before position moves, since the buffered bytes' offset is worked out from it.
    if (! flushBuffer())
        return false;
    position = newPosition;
    return true;
}

bool PosixOutputStream::write (const void* data, size_t numBytes)
{
    if (error != 0)
        return false;
    // With 65000 bytes held, 1000 more would pass 65536, so the buffer goes out first; an exact
    // fit stays buffered.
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
