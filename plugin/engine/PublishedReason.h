#pragma once

#include "core/analysis/SampleAnalysis.h"

#include <atomic>
#include <cstdint>

// Why the published root is not clear, written by the audio thread and the message thread and
// read by the window. The reason's few numbers are packed into one atomic word, so publishing
// is one store that allocates nothing, and a reader never sees half of one reason and half of
// another; the window puts it into words on its own thread.
class PublishedReason
{
public:
    UnclearReason get() const noexcept
    {
        const auto packed = word.load();
        UnclearReason reason;
        reason.kind = (UnclearReason::Kind) (packed & 0xff);
        reason.semitones = (int) ((packed >> 8) & 0xffff) - offset;
        reason.firstNote = (int) ((packed >> 24) & 0xffff) - offset;
        reason.secondNote = (int) ((packed >> 40) & 0xffff) - offset;
        return reason;
    }

    void set (const UnclearReason& reason) noexcept
    {
        word.store ((std::uint64_t) reason.kind | field (reason.semitones) << 8 | field (reason.firstNote) << 24
                    | field (reason.secondNote) << 40);
    }

private:
    // Each number is stored with this added, so that -1 (no note) packs like any other.
    static constexpr int offset = 0x8000;
    static std::uint64_t field (int value) noexcept { return (std::uint64_t) ((value + offset) & 0xffff); }

    std::atomic<std::uint64_t> word { PublishedReason::empty() };
    static std::uint64_t empty() noexcept { return field (0) << 8 | field (-1) << 24 | field (-1) << 40; }
};
