/*
 * Computes 128-bit XXH3 hashes as hex text, in one call for memory and in chunks for a file. The
 * same bytes give the same text either way, and a file that cannot be read gives an empty string.
 */
#include "zav/hash.h"

#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include <xxhash.h>

#include "zav/filesystem.h"

namespace zav {
namespace {

std::string hex128(XXH128_hash_t h) {
  // Two zero-padded halves of 16 digits plus the terminator, with the high half first.
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(h.high64),
                static_cast<unsigned long long>(h.low64));
  return text;
}

}  // namespace

std::string hash_bytes(std::string_view bytes) {
  return hex128(XXH3_128bits(bytes.data(), bytes.size()));
}

std::string hash_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(filesystem::OpenFile(path, "rb"), &std::fclose);
  if (!file) return {};
  std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t*)> state(XXH3_createState(),
                                                                        &XXH3_freeState);
  if (!state || XXH3_128bits_reset(state.get()) != XXH_OK) return {};
  std::vector<char> buffer(1 << 20);
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
    XXH3_128bits_update(state.get(), buffer.data(), n);
  }
  // fread returns 0 at the end of the file and on an error alike; without this check a partly read
  // file would still get a hash.
  if (std::ferror(file.get())) return {};
  return hex128(XXH3_128bits_digest(state.get()));
}

}  // namespace zav
