#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codegen/output/text_arena.h"

namespace zav {
class Runtime;
}

namespace zav::codegen {

class CodegenContext;

// One file the writer has built and not yet written.
struct PendingWrite {
  std::string path;  // relative to the output folder
  std::string content;
  // What follows `content` in the file, in order: the texts of a numbered
  // source's functions, held by the writer's arena.
  std::vector<std::string_view> more;
};

// Writes one analysed executable's output folder: the project headers and
// sources from the codegen templates, the recompiled functions spread over
// numbered sources (each with a declaration header of its own), the
// partition sidecar and sources.cmake. Files are collected first and then
// written, each only when its bytes changed; generated files of an earlier
// generation that this one no longer produces are deleted. One writer serves
// one executable for one run.
class CodegenWriter {
 public:
  // Borrows both; the runtime (may be null) lends its export resolver.
  CodegenWriter(CodegenContext& context, zav::Runtime* runtime);

  // False when generation is refused (analysis errors without `force`, or a
  // project name that is not a C++ identifier) or a file could not be
  // written. Lets TemplateError and the file-system library's errors pass.
  bool write(bool force);

  // Moves the buffer into a pending write under `path`; an empty buffer
  // queues nothing. `more` follows the buffer in the file.
  void QueueWrite(std::string_view path, std::vector<std::string_view> more = {});
  // Writes every pending file, deletes stale generated files, empties the
  // queue. False when a file could not be written.
  bool FlushPendingWrites();

  // File names relative to the output folder, in the order things happened.
  std::vector<std::string> deleted;
  std::vector<std::string> written;
  std::vector<std::string> unchanged;

 private:
  CodegenContext* context_;
  zav::Runtime* runtime_;
  std::string buffer_;
  // The emitted function texts, until their files are written.
  TextArena texts_;
  std::vector<PendingWrite> pending_;
};

// Whether a file name is one the writer generates (the stale-file filter):
// ".h", ".cpp" or ".cmake" files named "<project>_...", "ppc_recomp...",
// "ppc_func_mapping...", "function_table_init...", "ppc_config..." and
// "sources.cmake".
bool IsGeneratedOutputName(std::string_view file_name, std::string_view project_name);

}  // namespace zav::codegen
