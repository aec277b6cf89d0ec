#pragma once

#include <string>
#include <vector>

#include "codegen/config/manifest.h"
#include "zav/error.h"

namespace zav::codegen {

class ProgressReporter;

// The caller's options for one run.
struct RecompileOptions {
  // DLL modules to build; empty: all. The entry point is always built.
  std::vector<std::string> targets;
  // Skip the stamp check, go on after a validation failure, and write in
  // spite of analysis errors.
  bool force = false;
  // Turns on generate_exception_handlers for every executable.
  bool force_exception_handlers = false;
  ProgressReporter* progress = nullptr;  // may be null
  bool ignore_stamp = false;             // skip the stamp check only
  std::string tool_version;              // the "sdk=" line of every fingerprint
};

// Takes one project from its manifest to written files: loads the entry
// point and the selected DLL modules through the runtime, skips executables
// whose stamp still matches, analyses the rest, checks that no two overlap,
// writes each one's output folder and stamp, and last the project files
// (codegen.d, codegen.build.stamp and, with DLL modules, module_registry.cpp
// and dll_targets.cmake). Serves one run.
class ProjectRecompiler {
 public:
  explicit ProjectRecompiler(ManifestConfig manifest);

  // Failures carry the codes of the toolkit's errors. Exceptions of the
  // callees pass unchanged (TemplateError, the file-system library's errors);
  // the units, the module references and the runtime are released first.
  Expected<void> Run(const RecompileOptions& options);

  // What the run did, in the order it happened: stale files removed, files
  // written, files already up to date, and executables skipped as unchanged.
  std::vector<std::string> deleted;
  std::vector<std::string> written;
  std::vector<std::string> unchanged;
  std::vector<std::string> up_to_date;

 private:
  ManifestConfig manifest_;
};

}  // namespace zav::codegen
