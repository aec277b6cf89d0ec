/*
 * Keeps a mutex-guarded, process-wide list of embedded files and finds them by exact name.
 */
#include "zav/metadata.h"

#include <mutex>
#include <vector>

namespace zav::metadata {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<const EmbeddedFile*> files;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

// Stores pointers to the array's elements, not copies, so the array must outlive all lookups.
void RegisterEmbeddedFiles(const EmbeddedFile* files, std::size_t count) {
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  for (std::size_t i = 0; i < count; ++i) r.files.push_back(&files[i]);
}

const EmbeddedFile* FindEmbeddedFile(std::string_view name) {
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  // With duplicate names, the file registered first wins.
  for (const EmbeddedFile* file : r.files) {
    if (file->name == name) return file;
  }
  return nullptr;
}

}  // namespace zav::metadata
