#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zav::runtime {

using AesKey = std::array<uint8_t, 16>;

// One block of AES-128-ECB decryption.
AesKey AesEcbDecryptBlock(const AesKey& key, const AesKey& block);

// AES-128-CBC decryption with an all-zero IV and no padding, in place.
// `data` holds whole 16-byte blocks. False when the cipher fails.
bool AesCbcDecrypt(const AesKey& key, std::span<uint8_t> data);

}  // namespace zav::runtime
