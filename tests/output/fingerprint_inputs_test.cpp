/*
 * Checks what goes into a fingerprint: the input files that CollectFingerprintInputs lists and the
 * lines that FingerprintFlagLines makes. Both results are compared whole, so order counts as much
 * as content. The flag lines also depend on process-wide settings, which a test that changes one
 * has to put back.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/config/codegen_flags.h"
#include "codegen/config/config.h"
#include "codegen/config/config_test_support.h"
#include "codegen/output/fingerprint_inputs.h"
#include "codegen/output/template_registry.h"

namespace zav::codegen {
namespace {

using testing_support::ScratchDir;

namespace fs = std::filesystem;

TEST(FingerprintInputs, ImageManifestConfigurationsAndTemplateFilesInPathOrder) {
  ScratchDir dir("inputs");
  dir.write("templates/codegen/pch_h.inja", "x");
  dir.write("templates/notes.txt", "x");
  dir.write("elsewhere/hidden.inja", "x");
  // The walk of the template folder must not enter a linked directory: neither hidden.inja nor the
  // link itself is expected below.
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "templates" / "linked");
  CodegenConfig config;
  // The image and both configurations are never created, yet they are expected in the list, the
  // relative image path joined to the base folder.
  config.file_path = "game/default.xex";
  config.loaded_files = {(dir.path() / "b.toml").string(), (dir.path() / "a.toml").string()};
  config.template_dir = "templates";
  const std::vector<fs::path> inputs = CollectFingerprintInputs(config, dir.path(), dir.path() / "game_manifest.toml");
  EXPECT_EQ(inputs, (std::vector<fs::path>{dir.path() / "a.toml", dir.path() / "b.toml",
                                           dir.path() / "game" / "default.xex", dir.path() / "game_manifest.toml",
                                           dir.path() / "templates" / "codegen" / "pch_h.inja",
                                           dir.path() / "templates" / "notes.txt"}));

  // A missing template folder adds nothing: image, manifest and two configurations make 4.
  config.template_dir = "absent";
  EXPECT_EQ(CollectFingerprintInputs(config, dir.path(), dir.path() / "m.toml").size(), 4u);
}

TEST(FingerprintInputs, FifteenFlagLines) {
  CodegenConfig config;
  config.generate_exception_handlers = true;
  // The accessor gives a reference to shared state, so the old value is restored before the
  // comparison and 51 cannot leak into later tests.
  const uint32_t saved = flag_max_eh_try_blocks();
  flag_max_eh_try_blocks() = 51;
  const std::vector<std::string> lines = FingerprintFlagLines(config);
  flag_max_eh_try_blocks() = saved;
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "templates=" + EmbeddedTemplatesHash(), "generate_exception_handlers=true",
                       "max_jump_extension=65536", "data_region_threshold=16", "max_file_size_bytes=1048576",
                       "max_discovery_iterations=1000", "max_vtable_iterations=100", "max_resolve_iterations=100",
                       "max_eh_states=100", "max_eh_try_blocks=51", "max_eh_ip_map_entries=200",
                       "max_seh_scope_entries=100", "backward_scan_limit=64", "max_jump_table_entries=512",
                       "max_blocks_per_function=10000"}));
}

}  // namespace
}  // namespace zav::codegen
