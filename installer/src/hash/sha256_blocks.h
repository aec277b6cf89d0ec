#pragma once

#include <cstddef>
#include <cstdint>

// The SHA-256 block function: whole 64-byte blocks into the running state.
namespace installer {

// With the processor's SHA instructions when it has them, else portable.
void sha256_blocks(uint32_t state[8], const unsigned char* data, size_t blocks);

void sha256_blocks_portable(uint32_t state[8], const unsigned char* data, size_t blocks);

// Whether this processor has the SHA extensions (and SSSE3 and SSE4.1,
// which their code needs); the SHA-instruction variant may only run then.
bool cpu_has_sha_extensions();
#if defined(__x86_64__) || defined(__i386__)
void sha256_blocks_sha_extensions(uint32_t state[8], const unsigned char* data, size_t blocks);
#endif

}  // namespace installer
