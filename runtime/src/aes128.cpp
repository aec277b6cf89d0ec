/*
 * Decrypts AES-128 data through OpenSSL's EVP interface; the single-block ECB call and the
 * in-place CBC call share one helper and differ in the cipher they hand it.
 */
#include "aes128.h"

#include <algorithm>
#include <climits>
#include <memory>

#include <openssl/evp.h>

namespace zav::runtime {
namespace {

struct ContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

// Decrypts whole blocks in place; OpenSSL allows the input and output to be
// the same buffer.
bool Decrypt(const EVP_CIPHER* cipher, const AesKey& key, std::span<uint8_t> data) {
  Context context(EVP_CIPHER_CTX_new());
  const uint8_t iv[16] = {};
  if (!context || EVP_DecryptInit_ex(context.get(), cipher, nullptr, key.data(), iv) != 1) {
    return false;
  }
  // With padding on, OpenSSL would hold back the last block until a final call and strip it as
  // padding. Switched off, the update calls write out each whole block, so no final call is
  // needed.
  EVP_CIPHER_CTX_set_padding(context.get(), 0);
  constexpr size_t kChunk = size_t{1} << 30;  // OpenSSL takes int lengths
  // The context carries the CBC chain from one update to the next, and the chunk size is a
  // multiple of 16, so splitting the data does not change the result.
  for (size_t done = 0; done < data.size();) {
    const size_t length = std::min(kChunk, data.size() - done);
    int written = 0;
    if (EVP_DecryptUpdate(context.get(), data.data() + done, &written, data.data() + done,
                          static_cast<int>(length)) != 1) {
      return false;
    }
    done += length;
  }
  return true;
}

}  // namespace

AesKey AesEcbDecryptBlock(const AesKey& key, const AesKey& block) {
  AesKey result = block;
  if (!Decrypt(EVP_aes_128_ecb(), key, result)) result.fill(0);
  return result;
}

bool AesCbcDecrypt(const AesKey& key, std::span<uint8_t> data) {
  return Decrypt(EVP_aes_128_cbc(), key, data);
}

}  // namespace zav::runtime
