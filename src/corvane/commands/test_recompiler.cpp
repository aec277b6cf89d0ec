#include <memory>
#include <string>

#include "corvane/commands/commands.h"

namespace corvane::cli {
namespace {

struct RecompileTestsArgs {
  std::string bin_dir;
  std::string asm_dir;
  std::string output;
};

}  // namespace

void RegisterRecompileTests(CLI::App& app, const CliContext& /*context*/,
                            PendingAction& pending_action) {
  CLI::App* command =
      app.add_subcommand("recompile-tests", "Generate Catch2 tests from PPC assembly");
  command->fallthrough();
  auto args = std::make_shared<RecompileTestsArgs>();
  command->add_option("--bin-dir", args->bin_dir, "Directory containing linked .bin and .map files")
      ->type_name("PATH")
      ->required();
  command->add_option("--asm-dir", args->asm_dir, "Directory containing .s assembly source files")
      ->type_name("PATH")
      ->required();
  command->add_option("--output", args->output, "Output path for recompile-tests")
      ->type_name("PATH")
      ->required();
  command->callback([args, &pending_action] {
    pending_action = [args] { return NotAvailableYet("recompile-tests"); };
  });
}

}  // namespace corvane::cli
