/*
 * Runs the fixture pipeline: parse the description, assemble and link its code, then wrap the
 * linked image as a XEX2 file. The first failing step ends the build and its error is passed on.
 * One entry point works in a temporary folder and returns just the bytes; the other keeps the tool
 * files and the linked image for the caller.
 */
#include "builder.h"

#include <unistd.h>

#include <atomic>

#include <fmt/format.h>

#include "assembler.h"
#include "description.h"
#include "xex_writer.h"

namespace zav::fixture {
namespace {

// A fresh folder for the assembler's files, removed when the build is done.
class WorkFolder {
 public:
  WorkFolder() {
    // The process ID separates processes and the atomic counter separates builds within one,
    // including builds on different threads.
    static std::atomic<unsigned> counter{0};
    std::error_code error;
    path_ = std::filesystem::temp_directory_path(error) /
            fmt::format("xex-fixture-{}-{}", ::getpid(), counter++);
    std::filesystem::create_directories(path_, error);
  }
  ~WorkFolder() {
    // The error_code overload reports failure without throwing, which matters in a destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

Expected<std::vector<uint8_t>> BuildXex(std::string_view description,
                                        const std::filesystem::path& base_folder) {
  WorkFolder work;
  auto built = BuildXexIn(description, base_folder, work.path());
  if (!built) return std::unexpected(built.error());
  return std::move(built->bytes);
}

Expected<BuiltXex> BuildXexIn(std::string_view description, const std::filesystem::path& base_folder,
                              const std::filesystem::path& work_folder) {
  auto spec = ParseDescription(description, base_folder);
  if (!spec) return std::unexpected(spec.error());
  std::error_code error;
  // The error is not examined here; if the folder is unusable, writing the assembly source into it
  // fails and reports that.
  std::filesystem::create_directories(work_folder, error);
  auto linked = AssembleAndLink(*spec, work_folder);
  if (!linked) return std::unexpected(linked.error());
  auto bytes = WriteXex(*spec, *linked);
  if (!bytes) return std::unexpected(bytes.error());
  return BuiltXex{std::move(*bytes), std::move(*linked)};
}

}  // namespace zav::fixture
