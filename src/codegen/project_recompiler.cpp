/*
 * Runs one recompilation of a project, from the choice of targets to the stamps that let a later
 * run skip work. Run loads the entry point, which sets up the game root and the runtime, then the
 * DLLs through that runtime, and turns each image into a unit with its own context. Units whose
 * stamp still matches are skipped; the others are all analysed before the first one is written.
 * RunState carries the shared state, and its lists are tied together by index, with the entry
 * point at 0. Errors end the run through the returned Expected.
 */
#include "codegen/project_recompiler.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "codegen/analysis/analyze.h"
#include "codegen/graph/codegen_context.h"
#include "codegen/output/codegen_writer.h"
#include "codegen/output/dep_file.h"
#include "codegen/output/fingerprint_inputs.h"
#include "codegen/log_categories.h"
#include "codegen/output/output_files.h"
#include "codegen/output/output_stamp.h"
#include "codegen/progress_reporter.h"
#include "codegen/output/project_files.h"
#include "codegen/config/recompile_targets.h"
#include "codegen/output/template_registry.h"
#include "codegen/image/tool_runtime.h"
#include "zav/error_codes.h"
#include "zav/runtime.h"

namespace zav::codegen {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ModuleRef = system::object_ref<system::UserModule>;

// One selected executable once its image is loaded.
struct RecompileUnit {
  // Owns the target's configuration once BuildUnits has moved it here.
  CodegenContext context;
  const BinaryTarget* target = nullptr;
  std::string file_name;  // of its image, as progress names it
};

// Everything one run holds. Members are destroyed in reverse order: the
// units (and their contexts) first, then the module references, then the
// runtime whose export resolver the contexts borrow, and the targets last.
struct RunState {
  std::vector<BinaryTarget> targets;
  // The entry point first, then the DLLs. Index i here matches units, fingerprints, skipped and
  // started.
  std::vector<BinaryTarget*> selected;
  fs::path game_root;
  std::unique_ptr<zav::Runtime> runtime;
  // Without the entry point, so dll_modules[i] belongs to selected[i + 1].
  std::vector<ModuleRef> dll_modules;
  std::vector<RecompileUnit> units;
  std::vector<std::string> fingerprints;
  std::vector<bool> skipped;
  std::vector<Clock::time_point> started;
  // Gathered from skipped units as well, because the dependency file covers the whole run.
  std::vector<fs::path> inputs;
};

// "game:\" and the path below the game root with "\" separators.
std::string GuestPath(const fs::path& relative) {
  std::string text = relative.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return "game:\\" + text;
}

// fs::relative gives a path starting with ".." for a file that is not below the root, and an empty
// one when no relative path exists. Comparing the first component, not the first characters, keeps
// a folder named "..data" inside. The empty test must come first, as begin() of an empty path has
// nothing to read.
bool OutsideRoot(const fs::path& relative) { return relative.empty() || *relative.begin() == ".."; }

ModuleInfo DescribeModule(std::string_view name, const runtime::XexModule& module) {
  const uint8_t* header = nullptr;
  module.GetOptHeader(kXexHeaderExecutionInfo, &header);
  std::span<const uint8_t> execution_info;
  // A pointer that is still null leaves the span empty, and MakeModuleInfo then keeps the header
  // fields at 0.
  if (header != nullptr) execution_info = {header, kExecutionInfoSize};
  return MakeModuleInfo(name, execution_info, module.time_stamp());
}

// Reads the context's configuration, so it works only after BuildUnits. An absolute
// out_directory_path replaces output_base, as "/" on paths does.
fs::path OutputFolder(const CodegenContext& context) { return context.output_base / context.config.out_directory_path; }

// The game root, the runtime over it, and the entry point loaded into it.
Expected<void> LoadEntryPoint(RunState& run, const ManifestConfig& manifest, ProgressReporter* progress) {
  const fs::path& base = manifest.manifest_dir;
  const BinaryTarget& entry = *run.selected.front();
  fs::path image = base / entry.config.file_path;
  if (!fs::exists(image)) return MakeError(error_code::kOperationFailed, "Entrypoint XEX not found: {}", image.string());
  // canonical throws for a missing path, hence the test before it. With links resolved, the
  // default game root below is the folder of the real file.
  image = fs::canonical(image);

  if (manifest.game_root) {
    run.game_root = base / *manifest.game_root;
    if (!fs::exists(run.game_root) || !fs::is_directory(run.game_root)) {
      return MakeError(error_code::kInconsistentProject, "[project].game_root '{}' does not resolve to a directory", run.game_root.string());
    }
    run.game_root = fs::canonical(run.game_root);
  } else {
    // Without a configured root, `relative` is just the file name, and the DLLs have to lie below
    // the entry point's folder too.
    run.game_root = fs::canonical(image.parent_path());
  }
  // With root "/p/game", the image "/p/game/bin/a.xex" gives "bin/a.xex" and loads as
  // "game:\bin\a.xex", while "/p/other/a.xex" gives "../other/a.xex" and is refused.
  const fs::path relative = fs::relative(image, run.game_root);
  if (OutsideRoot(relative)) {
    return MakeError(error_code::kInconsistentProject, "Entrypoint XEX '{}' resolves outside game root '{}'", image.string(), run.game_root.string());
  }

  run.runtime = MakeToolRuntime(run.game_root.string());
  if (const Status status = run.runtime->Setup(ToolRuntimeConfig()); status != 0) {
    return MakeError(error_code::kOperationFailed, "Failed to initialize Runtime: {:#x}", status);
  }
  if (const Status status = run.runtime->LoadXexImage(GuestPath(relative)); status != 0) {
    return MakeError(error_code::kOperationFailed, "Failed to load entrypoint XEX: {:#x}", status);
  }
  if (progress != nullptr) {
    const ModuleRef executable = run.runtime->kernel_state()->GetExecutableModule();
    progress->OnModuleInfo(DescribeModule(PathFileName(entry.config.file_path), *executable->xex_module()));
  }
  return {};
}

// A selected DLL's image, which must lie below the game root, loaded through
// the runtime's guest file system.
Expected<ModuleRef> LoadDll(RunState& run, const fs::path& base, const BinaryTarget& dll) {
  fs::path image = base / dll.config.file_path;
  if (!fs::exists(image)) return MakeError(error_code::kOperationFailed, "DLL XEX not found: {}", image.string());
  image = fs::canonical(image);
  // Needs the game root and the runtime that LoadEntryPoint left in `run`, so the entry point has
  // to be loaded before any DLL.
  const fs::path relative = fs::relative(image, run.game_root);
  if (OutsideRoot(relative)) {
    return MakeError(error_code::kInconsistentProject, "DLL '{}' resolves outside game root '{}': {}", dll.name, run.game_root.string(),
                     image.string());
  }
  ModuleRef module = run.runtime->kernel_state()->LoadUserModule(GuestPath(relative), false);
  if (!module) return MakeError(error_code::kOperationFailed, "Failed to load DLL module: {}", dll.name);
  return module;
}

// One context per loaded image, the entry point first.
void BuildUnits(RunState& run, const ManifestConfig& manifest, const RecompileOptions& options) {
  // Goes by the manifest, not by the selected targets.
  const bool project_has_dlls = !manifest.modules.empty();
  auto add = [&](BinaryTarget& target, const runtime::XexModule& module, bool is_dll_module) {
    BinaryView view = BinaryView::fromModule(module);
    // Has to be read before the next line moves the configuration out of the target; from then on
    // the context's copy is the one to use.
    std::string file_name = PathFileName(target.config.file_path);
    CodegenConfig config = std::move(target.config);
    // The option can only switch the handlers on; a configured true stays when it is absent.
    if (options.force_exception_handlers) config.generate_exception_handlers = true;
    // Copied out because `config` itself is moved into the context below.
    const std::optional<bool> configured_dll = config.is_dll;
    RecompileUnit& unit = run.units.emplace_back(RecompileUnit{CodegenContext(std::move(view), std::move(config)),
                                                               &target, std::move(file_name)});
    CodegenContext& context = unit.context;
    context.export_resolver = run.runtime->export_resolver();
    context.output_base = manifest.manifest_dir;
    context.image = {"xex", context.view.base, context.view.entry_point, context.view.image_size};
    // A configured is_dll wins over the position in the run, whereas has_dll_modules on the next
    // line ignores it.
    context.is_dll = configured_dll.value_or(is_dll_module);
    context.has_dll_modules = is_dll_module || project_has_dlls;
  };
  // Room for the entry point and all DLLs, so adding a unit never moves contexts that are already
  // set up.
  run.units.reserve(run.selected.size());
  {
    const ModuleRef executable = run.runtime->kernel_state()->GetExecutableModule();
    add(*run.selected.front(), *executable->xex_module(), false);
  }
  for (std::size_t i = 0; i < run.dll_modules.size(); ++i) {
    add(*run.selected[i + 1], *run.dll_modules[i]->xex_module(), true);
  }
}

// The guest ranges [base, base + size) of two units overlap.
Expected<void> CheckOverlaps(const RunState& run) {
  for (std::size_t i = 0; i < run.units.size(); ++i) {
    const BinaryView& a = run.units[i].context.view;
    const uint32_t a_end = a.base + a.image_size;
    for (std::size_t j = i + 1; j < run.units.size(); ++j) {
      const BinaryView& b = run.units[j].context.view;
      const uint32_t b_end = b.base + b.image_size;
      // Half-open ranges that merely touch pass: [82000000, 82100000) and [82100000, 82200000)
      // fail the second comparison, since b.base equals a_end.
      if (a.base < b_end && b.base < a_end) {
        return MakeError(error_code::kInconsistentProject, "Module '{}' [{:08X}, {:08X}) overlaps '{}' [{:08X}, {:08X})", run.units[i].target->name,
                         a.base, a_end, run.units[j].target->name, b.base, b_end);
      }
    }
  }
  return {};
}

std::vector<DllProjectEntry> DllEntries(const RunState& run) {
  std::vector<DllProjectEntry> dlls;
  // Skips the entry point. The output folder comes from the context because BuildUnits has emptied
  // the target's configuration.
  for (const RecompileUnit& unit : std::span(run.units).subspan(1)) {
    dlls.push_back({unit.target->name, unit.target->guest_path, unit.context.config.out_directory_path});
  }
  return dlls;
}

}  // namespace

ProjectRecompiler::ProjectRecompiler(ManifestConfig manifest) : manifest_(std::move(manifest)) {}

Expected<void> ProjectRecompiler::Run(const RecompileOptions& options) {
  deleted.clear();
  written.clear();
  unchanged.clear();
  ProgressReporter* const progress = options.progress;
  const std::string& project = manifest_.name;
  // Counts the project's modules; besides the log texts, it decides at the end whether the
  // project-level files are written.
  const std::size_t module_count = manifest_.modules.size();
  if (module_count == 0) {
    CG_LOG_TRACE("Recompiling '{}' (entrypoint)", project);
  } else {
    CG_LOG_TRACE("Recompiling '{}' (entrypoint + {} DLL{})", project, module_count, module_count == 1 ? "" : "s");
  }

  RunState run;
  run.targets = TakeBinaryTargets(manifest_);
  auto selected = SelectTargets(run.targets, options.targets);
  if (!selected) return std::unexpected(selected.error());
  run.selected = std::move(*selected);
  // Each output folder holds one "codegen.stamp", so targets sharing a folder would replace each
  // other's; this is settled before any image is loaded.
  if (auto distinct = CheckDistinctOutputFolders(run.selected); !distinct) return distinct;
  if (auto loaded = LoadEntryPoint(run, manifest_, progress); !loaded) return loaded;
  for (const BinaryTarget* dll : std::span(run.selected).subspan(1)) {
    auto module = LoadDll(run, manifest_.manifest_dir, *dll);
    if (!module) return std::unexpected(module.error());
    CG_LOG_TRACE("Loaded DLL module '{}' at base 0x{:08X}", dll->name, (*module)->xex_module()->base_address());
    if (progress != nullptr) {
      progress->OnModuleInfo(DescribeModule(PathFileName(dll->config.file_path), *(*module)->xex_module()));
    }
    // Keeps the order of `selected`, by which BuildUnits pairs modules with targets.
    run.dll_modules.push_back(std::move(*module));
  }
  // Comes after the last use of the targets' own configurations, which it moves away.
  BuildUnits(run, manifest_, options);

  up_to_date.clear();
  const std::size_t count = run.units.size();
  run.fingerprints.assign(count, {});
  run.skipped.assign(count, false);
  run.started.assign(count, {});
  for (std::size_t i = 0; i < count; ++i) {
    const RecompileUnit& unit = run.units[i];
    const CodegenConfig& config = unit.context.config;
    const std::vector<fs::path> inputs =
        CollectFingerprintInputs(config, unit.context.output_base, manifest_.manifest_path);
    // Computed before the test for forced runs, because their new stamp and the build stamp need
    // the fingerprint too.
    run.fingerprints[i] = ComputeInputFingerprint(inputs, options.tool_version, FingerprintFlagLines(config));
    run.inputs.insert(run.inputs.end(), inputs.begin(), inputs.end());
    if (options.ignore_stamp || options.force) continue;
    const fs::path out = OutputFolder(unit.context);
    // A missing stamp, another fingerprint or a folder that no longer fits it sends the unit
    // through analysis and writing.
    if (const auto stamp = OutputStamp::Load(out / "codegen.stamp"); stamp && stamp->IsUpToDate(run.fingerprints[i], out)) {
      CG_LOG_TRACE("'{}' is up to date, skipping", unit.target->name);
      run.skipped[i] = true;
      up_to_date.push_back(unit.target->name);
    }
  }

  // A separate pass from writing, so an analysis that fails in a later executable ends the run
  // before any output has been touched.
  for (std::size_t i = 0; i < count; ++i) {
    if (run.skipped[i]) continue;
    RecompileUnit& unit = run.units[i];
    if (progress != nullptr) progress->OnStepStart(unit.file_name, i);
    run.started[i] = Clock::now();
    CG_LOG_TRACE("Analyzing '{}'...", unit.target->name);
    if (auto analysed = Analyze(unit.context, progress); !analysed) {
      // Force excuses inconsistencies in the project only; an error with another code still ends
      // the run.
      if (options.force && analysed.error().code == error_code::kInconsistentProject) {
        CORE_LOG_WARN("Analysis errors for '{}' (continuing due to --force): {}", unit.target->name,
                      analysed.error().message);
      } else {
        CORE_LOG_ERROR("Analysis failed for '{}'", unit.target->name);
        return analysed;
      }
    }
  }

  // Covers skipped units as well, since their images are loaded too, and still comes before the
  // first write.
  if (auto separate = CheckOverlaps(run); !separate) return separate;

  for (std::size_t i = 0; i < count; ++i) {
    if (run.skipped[i]) continue;
    RecompileUnit& unit = run.units[i];
    if (progress != nullptr) {
      // The second start for the same index, now for writing; OnStepDone follows once, after this
      // pass.
      progress->OnStepStart(unit.file_name, i);
      progress->OnPhase("Write");
    }
    CG_LOG_TRACE("Writing output for '{}'...", unit.target->name);
    CodegenWriter writer(unit.context, run.runtime.get());
    if (!writer.write(options.force)) return MakeError(error_code::kInconsistentProject, "Write failed for '{}'", unit.target->name);
    deleted.insert(deleted.end(), writer.deleted.begin(), writer.deleted.end());
    written.insert(written.end(), writer.written.begin(), writer.written.end());
    unchanged.insert(unchanged.end(), writer.unchanged.begin(), writer.unchanged.end());

    // Made after the writer has succeeded, so a failed write returns before this fingerprint is
    // recorded.
    OutputStamp stamp{run.fingerprints[i], writer.written};
    // Files left alone are outputs too: one written and nine unchanged files make ten entries.
    stamp.outputs.insert(stamp.outputs.end(), writer.unchanged.begin(), writer.unchanged.end());
    // Sorting makes the stamp text independent of which files were rewritten, so an equal set
    // leaves the stamp file untouched.
    std::sort(stamp.outputs.begin(), stamp.outputs.end());
    if (WriteFileIfChanged(OutputFolder(unit.context) / "codegen.stamp", stamp.Serialize()) == WriteResult::kFailed) {
      return MakeError(error_code::kOperationFailed, "Failed to write stamp for '{}'", unit.target->name);
    }
    if (progress != nullptr) {
      // Measured from the start of this unit's analysis, so it includes the analysis of later
      // units and the writing of earlier ones.
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - run.started[i]);
      progress->OnStepDone(elapsed.count());
    }
  }

  const fs::path entry_out = OutputFolder(run.units.front().context);
  // unique drops only neighbouring duplicates, so inputs shared by several units have to be sorted
  // together first.
  std::sort(run.inputs.begin(), run.inputs.end());
  run.inputs.erase(std::unique(run.inputs.begin(), run.inputs.end()), run.inputs.end());
  const fs::path build_stamp = fs::absolute(entry_out / "codegen.build.stamp");
  if (!WriteDepFile(entry_out / "codegen.d", build_stamp, run.inputs)) {
    return MakeError(error_code::kOperationFailed, "Failed to write {}", (entry_out / "codegen.d").string());
  }
  // Written even when the text is the same, which renews the modification time that build tools
  // compare with the inputs.
  if (!WriteWholeFile(build_stamp, BuildStampText(run.fingerprints))) {
    return MakeError(error_code::kOperationFailed, "Failed to write {}", build_stamp.string());
  }
  if (module_count == 0) {
    CG_LOG_TRACE("Project recompiler complete");
    return {};
  }

  std::error_code error;
  // The error_code overload reports a failure instead of throwing; a folder that already exists is
  // no error.
  fs::create_directories(entry_out, error);
  if (error) return MakeError(error_code::kOperationFailed, "Failed to create output dir {}: {}", entry_out.string(), error.message());
  const std::vector<DllProjectEntry> dlls = DllEntries(run);
  struct ProjectFile {
    const char* phase;
    const char* template_id;
    const char* file_name;
    nlohmann::json data;
  };
  const ProjectFile files[] = {
      {"module_registry", "codegen/module_registry_cpp", "module_registry.cpp", BuildModuleRegistryData(project, dlls)},
      {"dll_targets.cmake", "codegen/dll_targets_cmake", "dll_targets.cmake", BuildDllTargetData(project, dlls)},
  };
  for (const ProjectFile& file : files) {
    if (progress != nullptr) progress->OnProjectPhaseStart(file.phase);
    const fs::path path = entry_out / file.file_name;
    // A fresh registry without loadOverrides, so both files come from the embedded templates.
    switch (WriteFileIfChanged(path, TemplateRegistry().render(file.template_id, file.data))) {
      case WriteResult::kFailed:
        return MakeError(error_code::kOperationFailed, "Failed while writing {}", path.string());
      case WriteResult::kUnchanged:
        unchanged.push_back(file.file_name);
        break;
      case WriteResult::kWritten:
        written.push_back(file.file_name);
        break;
    }
    CG_LOG_TRACE("Wrote {}", path.string());
    if (progress != nullptr) progress->OnProjectPhaseDone();
  }
  CG_LOG_TRACE("Project recompiler complete");
  return {};
}

}  // namespace zav::codegen
