#pragma once

#include <cstddef>
#include <cstdint>

// A structure-aware mutation for the sample fuzzer: a byte mutator almost never builds a chunk
// list, yet the hostile files that broke the decoder are chunk lists that lie: sizes that
// disagree (a chunk's own against RF64's ds64, a RIFF or FORM size against the file), chunks
// hidden inside other chunks, claims of gigabytes, a metadata chunk twice, XML nested deep,
// Ogg pages repeated or trailing. The input is the fuzzer's own: a byte that picks the file's
// extension, then the file. Each call either rebuilds the file's chunk list (RIFF/RF64, AIFF)
// or page sequence (Ogg) with one such change, or leaves it to libFuzzer's byte mutations.
namespace ChunkMutator
{
// Mutates data[0, size) in place within maxSize bytes and returns the new size.
size_t mutate (uint8_t* data, size_t size, size_t maxSize, unsigned int seed);
} // namespace ChunkMutator
