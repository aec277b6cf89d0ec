/*
 * Turns an analysed function graph into an output folder in two stages. write() settles the
 * function names, renders the project files, emits the function texts into an arena, spreads them
 * over numbered sources and queues each file through the shared buffer_. FlushPendingWrites() then
 * writes the queue and removes stale generated files. Queued sources hold views into the arena, so
 * texts_ has to keep its contents until the flush is done.
 */
#include "codegen/output/codegen_writer.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "codegen/graph/codegen_context.h"
#include "codegen/config/codegen_flags.h"
#include "codegen/emit/emit_context.h"
#include "codegen/graph/graph_index.h"
#include "codegen/log_categories.h"
#include "codegen/output/output_files.h"
#include "codegen/output/output_partition.h"
#include "codegen/output/template_data.h"
#include "codegen/output/template_registry.h"
#include "codegen/output/text_escape.h"
#include "zav/runtime.h"

namespace zav::codegen {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBufferReserve = 0x2000000;

// Both format strings are checked at compile time against one string argument, so a malformed
// placeholder stops the build.
struct ProjectFile {
  const char* template_id;
  fmt::format_string<const std::string&> file_name;
  fmt::format_string<const std::string&> trace;
};

// Rows are rendered and queued from top to bottom. A new row needs a file name that
// IsGeneratedOutputName accepts, or its file is never cleaned up once it is no longer produced.
// sources.cmake is not a row because it lists the numbered sources, which are known only after
// partitioning.
constexpr ProjectFile kProjectFiles[] = {
    {"codegen/pch_h", "{}_pch.h", "Recompile: generating {}_pch.h"},
    {"codegen/funcs_h", "{}_funcs.h", "Recompile: generating {}_funcs.h"},
    {"codegen/init_h", "{}_init.h", "Recompile: generating {}_init.h"},
    {"codegen/init_cpp", "{}_init.cpp", "Recompile: generating {}_init.cpp"},
    {"codegen/register_cpp", "{}_register.cpp", "Recompile: generating {}_register.cpp"},
};

// One emitted function as the numbered files need it.
struct EmittedFunction {
  std::string_view text;  // kept in the writer's arena
  // Copied out of the set that is cleared for the next function; unordered until FileDeclarations
  // sorts the names.
  std::vector<std::string> references;
};

// Address order makes the output independent of the order in which the graph yields its nodes. The
// graph keeps ownership of them.
std::vector<FunctionNode*> SortedFunctions(FunctionGraph& graph) {
  std::vector<FunctionNode*> nodes;
  nodes.reserve(graph.size());
  for (const auto& [address, node] : graph.nodes()) nodes.push_back(node.get());
  std::sort(nodes.begin(), nodes.end(), [](const FunctionNode* a, const FunctionNode* b) { return a->address < b->address; });
  return nodes;
}

// The runtime-library functions by address, named "zavcrt_<key>"; a node at
// such an address takes that name. Keys that make no C++ identifier are
// left out, since the name is written into the generated code.
std::unordered_map<uint32_t, std::string> NameRuntimeLibraryFunctions(CodegenContext& context) {
  std::unordered_map<uint32_t, std::string> names;
  for (const auto& [key, address] : context.config.zavcrt) {
    std::string name = fmt::format("zavcrt_{}", key);
    if (!IsIdentifier(name)) {
      CG_LOG_WARN("Ignoring [zavcrt] entry '{}': 'zavcrt_{}' is not a valid C++ identifier", key, key);
      continue;
    }
    // When two keys share an address, the one visited later wins in both the node and the map. The
    // node takes a copy because the next statement moves the string away. An address without a
    // node still enters the map.
    if (FunctionNode* node = context.graph.getFunction(address)) node->name = name;
    names.insert_or_assign(address, std::move(name));
  }
  return names;
}

// A function name becomes a C++ identifier of the generated code; one that
// cannot be (a configured or symbol name with other characters) falls back
// to the address name.
void ReplaceUnusableNames(const std::vector<FunctionNode*>& functions) {
  for (FunctionNode* node : functions) {
    if (node->name.empty() || IsIdentifier(node->name)) continue;
    // Padded to eight digits, so 0x10000 gives sub_00010000 and two addresses never share a
    // fallback.
    std::string fallback = fmt::format("sub_{:08X}", node->address);
    CG_LOG_WARN("Function 0x{:08X} name '{}' is not a valid C++ identifier; using {}", node->address, node->name,
                fallback);
    node->name = std::move(fallback);
  }
}

// A vector of pointers does not convert to a vector of const pointers, so the pointers are copied
// one by one.
std::vector<const FunctionNode*> AsConst(const std::vector<FunctionNode*>& nodes) {
  return {nodes.begin(), nodes.end()};
}

// The names the file's functions refer to, each once, in byte order.
std::vector<std::string_view> FileDeclarations(const std::vector<std::size_t>& file,
                                               const std::vector<EmittedFunction>& emitted) {
  // The views point into the strings of `emitted`, which must outlive the result. std::unique
  // drops only equal neighbours, so the sort has to come first: b, a, b becomes a, b, b and then
  // a, b.
  std::vector<std::string_view> names;
  for (const std::size_t position : file) {
    names.insert(names.end(), emitted[position].references.begin(), emitted[position].references.end());
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace

CodegenWriter::CodegenWriter(CodegenContext& context, zav::Runtime* runtime) : context_(&context), runtime_(runtime) {}

bool CodegenWriter::write(bool force) {
  // The lists describe one call, so they are emptied even when generation is refused below.
  deleted.clear();
  written.clear();
  unchanged.clear();
  CodegenContext& context = *context_;
  const std::string& project = context.config.project_name;
  // `force` lifts this check only; an unusable project name stops the run either way. Both checks
  // come before anything is created on disk.
  if (!force && !context.errors.empty()) {
    CG_LOG_ERROR("Code generation blocked: {} validation errors. Use --force to override.", context.errors.size());
    return false;
  }
  // The name begins file names and C++ identifiers of every generated file.
  if (!IsIdentifier(project)) {
    CG_LOG_ERROR("Code generation blocked: project name '{}' is not a valid C++ identifier", project);
    return false;
  }

  // FlushPendingWrites builds this path again from the same two settings, so a change here must be
  // made there too. The folder has to exist by then, because the flush iterates over it.
  const fs::path out = context.output_base / context.config.out_directory_path;
  CG_LOG_TRACE("Output path: {}", out.string());
  fs::create_directories(out);
  CG_LOG_TRACE("Recompile: starting");
  if (buffer_.capacity() < kBufferReserve) buffer_.reserve(kBufferReserve);

  const std::vector<FunctionNode*> functions = SortedFunctions(context.graph);
  // Runs before ReplaceUnusableNames, so a node with an unusable name that is also a
  // runtime-library function gets its zavcrt_ name and not the address fallback.
  const std::unordered_map<uint32_t, std::string> zavcrt_names = NameRuntimeLibraryFunctions(context);
  ReplaceUnusableNames(functions);

  TemplateRegistry registry;
  if (!context.config.template_dir.empty()) registry.loadOverrides(context.output_base / context.config.template_dir);
  // Built once the names are final. It is not const because recomp_files is added after
  // partitioning, for sources.cmake.
  nlohmann::json data = BuildTemplateData(context, AsConst(functions), zavcrt_names);

  for (const ProjectFile& file : kProjectFiles) {
    CG_LOG_TRACE(file.trace, project);
    buffer_ = registry.render(file.template_id, data);
    QueueWrite(fmt::format(file.file_name, project));
  }

  std::vector<const FunctionNode*> emission;
  for (const FunctionNode* node : functions) {
    // Imports and runtime-library functions get no recompiled body. The others stay in address
    // order.
    if (node->authority != FunctionAuthority::kImport && !zavcrt_names.contains(node->address)) {
      emission.push_back(node);
    }
  }
  std::unordered_set<std::string> referenced;
  EmitContext emit;
  emit.view = &context.view;
  emit.config = &context.config;
  emit.context = &context;
  emit.entry_address = static_cast<uint32_t>(context.image.entry_point);
  emit.export_resolver = runtime_ != nullptr ? runtime_->export_resolver() : nullptr;
  emit.referenced_functions = &referenced;
  // The graph changes no more: its entries in one array for emission.
  const GraphIndex graph_index(context.graph);
  emit.graph_index = &graph_index;

  CG_LOG_TRACE("Recompiling {} functions...", emission.size());
  const uint64_t budget = flag_max_file_size_bytes();
  std::vector<EmittedFunction> emitted;
  std::vector<PartitionItem> items;
  emitted.reserve(emission.size());
  items.reserve(emission.size());
  std::string text;
  for (const FunctionNode* node : emission) {
    // One set serves all functions. Without this a function would inherit its predecessors'
    // references, and its header would declare names that its file does not use.
    referenced.clear();
    node->emitCpp(emit, text);
    // Only a warning: the function is kept whole and goes to the partition with its real size.
    if (text.size() > budget) {
      CG_LOG_WARN("Function 0x{:08X} is {} bytes, exceeds max_file_size_bytes ({})", node->address, text.size(),
                  budget);
    }
    items.push_back({node->address, text.size()});
    // `text` is reused for the next function, so the view stored here is the arena's. `items` and
    // `emitted` must grow in step, since the positions that the partition returns for one are used
    // to index the other.
    emitted.push_back({texts_.keep(text), {referenced.begin(), referenced.end()}});
  }
  emit.referenced_functions = nullptr;
  emit.graph_index = nullptr;

  // Loaded before the flush puts this run's sidecar in place of the previous one.
  OutputPartition partition = OutputPartition::Load(out / "codegen.partition.json");
  const std::vector<std::vector<std::size_t>> files = partition.Assign(items, budget);
  const std::string pch = fmt::format("{}_pch.h", project);
  for (std::size_t index = 0; index < files.size(); ++index) {
    // With project demo, file 0 becomes the pair demo_funcs.0.h and demo_recomp.0.cpp. The source
    // includes its header, which in turn includes demo_pch.h.
    const std::string header = fmt::format("{}_funcs.{}.h", project, index);
    buffer_ = fmt::format("#pragma once\n\n#include \"{}\"\n\n", pch);
    for (const std::string_view name : FileDeclarations(files[index], emitted)) {
      buffer_ += "DECLARE_ZAV_FUNC(";
      buffer_ += name;
      buffer_ += ");\n";
    }
    QueueWrite(header);

    // A source file is its functions' texts where they lie in the arena:
    // the run holds the recompiled code once, not again as files.
    buffer_ = fmt::format("#include \"{}\"\n\n", header);
    std::vector<std::string_view> texts;
    texts.reserve(files[index].size());
    for (const std::size_t position : files[index]) texts.push_back(emitted[position].text);
    QueueWrite(fmt::format("{}_recomp.{}.cpp", project, index), std::move(texts));
  }
  // Saved after Assign, so that the sidecar describes the split just made.
  buffer_ = partition.Save();
  QueueWrite("codegen.partition.json");

  CG_LOG_TRACE("Recompilation complete.");
  CG_LOG_TRACE("Recompile: generating sources.cmake");
  nlohmann::json recomp_files = nlohmann::json::array();
  for (std::size_t index = 0; index < files.size(); ++index) {
    // Must match the name queued for the source above, or the build would list a file that does
    // not exist.
    recomp_files.push_back(fmt::format("{}_recomp.{}.cpp", project, index));
  }
  data["recomp_files"] = std::move(recomp_files);
  buffer_ = registry.render("codegen/sources_cmake", data);
  QueueWrite("sources.cmake");
  return FlushPendingWrites();
}

void CodegenWriter::QueueWrite(std::string_view path, std::vector<std::string_view> more) {
  // `more` is dropped along with an empty buffer. The path is then not queued either, so an older
  // generated file of that name counts as stale.
  if (buffer_.empty()) return;
  pending_.push_back({std::string(path), std::move(buffer_), std::move(more)});
  // A moved-from string has unspecified contents; clearing it ensures that a second call without
  // new text queues nothing.
  buffer_.clear();
}

bool CodegenWriter::FlushPendingWrites() {
  const fs::path out = context_->output_base / context_->config.out_directory_path;
  const std::string& project = context_->config.project_name;
  std::unordered_set<std::string> queued;
  queued.reserve(pending_.size());
  bool ok = true;
  std::vector<std::string_view> parts;
  for (const PendingWrite& file : pending_) {
    // Recorded before the write is tried, so a file that fails to be written is not deleted as
    // stale afterwards.
    queued.insert(file.path);
    const fs::path path = out / file.path;
    parts.assign(1, file.content);
    parts.insert(parts.end(), file.more.begin(), file.more.end());
    std::size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    switch (WriteFileIfChanged(path, parts)) {
      case WriteResult::kFailed:
        CG_LOG_ERROR("Failed to write {}", path.string());
        // The loop goes on after a failure: the remaining files are still written, and the result
        // is false at the end.
        ok = false;
        break;
      case WriteResult::kUnchanged:
        CG_LOG_TRACE("Unchanged, skipping write: {}", path.string());
        unchanged.push_back(file.path);
        break;
      case WriteResult::kWritten:
        CG_LOG_TRACE("Wrote {} bytes to {}", size, path.string());
        written.push_back(file.path);
        break;
    }
  }

  // A stale file is a generated name that this run did not queue; files in
  // sub-folders are never touched.
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (queued.contains(name) || !IsGeneratedOutputName(name, project)) continue;
    std::error_code error;
    fs::remove(entry.path(), error);
    // A failed deletion is logged but leaves the result alone, which reports writes only; the name
    // stays out of `deleted`.
    if (error) {
      CG_LOG_ERROR("Failed to delete stale output {}: {}", entry.path().string(), error.message());
      continue;
    }
    CG_LOG_TRACE("Deleted stale output: {}", entry.path().string());
    deleted.push_back(name);
  }
  // Emptied after failures as well, so another flush does not retry them.
  pending_.clear();
  return ok;
}

bool IsGeneratedOutputName(std::string_view file_name, std::string_view project_name) {
  // The last dot decides, so demo_recomp.12.cpp counts as .cpp. The partition sidecar ends in
  // .json and is therefore never matched.
  const std::size_t dot = file_name.rfind('.');
  if (file_name.empty() || dot == std::string_view::npos) return false;
  const std::string_view extension = file_name.substr(dot);
  if (extension != ".h" && extension != ".cpp" && extension != ".cmake") return false;
  for (const std::string_view prefix : {"ppc_recomp", "ppc_func_mapping", "function_table_init", "ppc_config"}) {
    if (file_name.starts_with(prefix)) return true;
  }
  if (file_name == "sources.cmake") return true;
  // The size test keeps the index below in range. The underscore keeps project demo from claiming
  // demo2_init.h.
  return file_name.size() > project_name.size() && file_name.starts_with(project_name) &&
         file_name[project_name.size()] == '_';
}

}  // namespace zav::codegen
