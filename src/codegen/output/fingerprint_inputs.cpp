/*
 * Supplies the two lists that an output fingerprint is made from: the files whose contents count
 * and the text lines of the settings that count. Both come out in a repeatable order, the paths
 * sorted and the lines in the fixed order of the code, because a consumer that hashes them in
 * sequence would see a mere reordering as a change.
 */
#include "codegen/output/fingerprint_inputs.h"

#include <algorithm>

#include <fmt/format.h>

#include "codegen/config/codegen_flags.h"
#include "codegen/config/config.h"
#include "codegen/output/template_registry.h"

namespace zav::codegen {
namespace {

// Appends in the order the directory walk yields, which the standard leaves unspecified, so the
// caller has to sort afterwards.
void AddTemplateFiles(const std::filesystem::path& folder, std::vector<std::filesystem::path>& inputs) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator walk(folder, error);
  if (error) return;
  for (const std::filesystem::directory_entry& entry : walk) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
}

}  // namespace

std::vector<std::filesystem::path> CollectFingerprintInputs(const CodegenConfig& config,
                                                            const std::filesystem::path& base,
                                                            const std::filesystem::path& manifest_path) {
  // Joining with `base` leaves an absolute `file_path` as it is. The manifest path and the loaded
  // files are used as given.
  std::vector<std::filesystem::path> inputs{base / config.file_path, manifest_path};
  inputs.insert(inputs.end(), config.loaded_files.begin(), config.loaded_files.end());
  if (!config.template_dir.empty()) AddTemplateFiles(base / config.template_dir, inputs);
  // Sorting comes after the last insertion. Duplicates stay, so a file listed twice counts twice.
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

std::vector<std::string> FingerprintFlagLines(const CodegenConfig& config) {
  struct FlagRow {
    const char* name;
    // An accessor rather than a value: the table can be constexpr while line building still reads
    // each flag's current setting.
    uint32_t& (*value)();
  };
  static constexpr FlagRow kFlags[] = {
      {"max_file_size_bytes", flag_max_file_size_bytes},
      {"max_discovery_iterations", flag_max_discovery_iterations},
      {"max_vtable_iterations", flag_max_vtable_iterations},
      {"max_resolve_iterations", flag_max_resolve_iterations},
      {"max_eh_states", flag_max_eh_states},
      {"max_eh_try_blocks", flag_max_eh_try_blocks},
      {"max_eh_ip_map_entries", flag_max_eh_ip_map_entries},
      {"max_seh_scope_entries", flag_max_seh_scope_entries},
      {"backward_scan_limit", flag_backward_scan_limit},
      {"max_jump_table_entries", flag_max_jump_table_entries},
      {"max_blocks_per_function", flag_max_blocks_per_function},
  };
  std::vector<std::string> lines{
      fmt::format("templates={}", EmbeddedTemplatesHash()),
      fmt::format("generate_exception_handlers={}", config.generate_exception_handlers),
      fmt::format("max_jump_extension={}", config.max_jump_extension),
      fmt::format("data_region_threshold={}", config.data_region_threshold),
  };
  for (const FlagRow& flag : kFlags) lines.push_back(fmt::format("{}={}", flag.name, flag.value()));
  return lines;
}

}  // namespace zav::codegen
