/*
 * Turns a fixture description into an XEX2 file on disk and returns its path or its bytes. The
 * file name is a hash of what determines the content, so a repeated request finds the finished
 * file and skips the build. The byte variant goes through the same cache and reads the file back.
 */
#include "support/xex_fixture.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "builder.h"
#include "zav/error_codes.h"
#include "zav/hash.h"

namespace zav::test {

Expected<std::filesystem::path> BuildXexFixture(std::string_view description,
                                                const std::filesystem::path& base_folder) {
  const std::filesystem::path folder = base_folder.empty() ? TEST_DATA_DIR : base_folder;
  // The running program holds the builder, so its digest keys out files
  // that an older builder wrote.
  static const std::string builder_digest = hash_file("/proc/self/exe");
  // Errors from creating the folder are not checked here; a folder that is missing shows up when
  // the file is written.
  std::error_code error;
  const std::filesystem::path cache = ZAV_FIXTURE_CACHE_DIR;
  std::filesystem::create_directories(cache, error);
  const std::string key =
      hash_bytes(fmt::format("{}\n{}\n{}", builder_digest, folder.string(), description));
  const std::filesystem::path target = cache / (key + ".xex");
  if (std::filesystem::exists(target, error)) return target;

  auto bytes = fixture::BuildXex(description, folder);
  if (!bytes) return std::unexpected(bytes.error());
  // Written beside the target and renamed, so a reader never sees half a file.
  const std::filesystem::path temporary = cache / fmt::format("{}.{}.tmp", key, ::getpid());
  {
    // The inner block ends the stream's life, which flushes and closes the file before it is
    // renamed.
    std::ofstream file(temporary, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    if (!file) return MakeError(error_code::kOperationFailed, "Cannot write {}", temporary.string());
  }
  // Processes building the same fixture write under different process ids, and a rename replaces a
  // target that another one finished first.
  std::filesystem::rename(temporary, target, error);
  if (error) return MakeError(error_code::kOperationFailed, "Cannot rename {}: {}", temporary.string(), error.message());
  return target;
}

Expected<std::vector<uint8_t>> BuildXexFixtureBytes(std::string_view description,
                                                    const std::filesystem::path& base_folder) {
  auto path = BuildXexFixture(description, base_folder);
  if (!path) return std::unexpected(path.error());
  std::ifstream file(*path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace zav::test
