/*
 * Declares the `codegen` subcommand with a positional manifest path, a repeatable `--target` list
 * and `--ignore-stamp`. Parsing only fills the arguments and stores an action, which the caller
 * runs afterwards.
 */
#include <memory>
#include <string>
#include <vector>

#include "corvane/commands/commands.h"

namespace corvane::cli {
namespace {

struct CodegenArgs {
  std::string config;
  std::vector<std::string> targets;
  bool ignore_stamp = false;
};

}  // namespace

void RegisterCodegen(CLI::App& app, const CliContext& /*context*/, PendingAction& pending_action) {
  CLI::App* command = app.add_subcommand("codegen", "Analyze and generate C++ code");
  command->fallthrough();
  // CLI11 writes into these fields after this function has returned, so the callback's copy of the
  // shared pointer keeps them alive.
  auto args = std::make_shared<CodegenArgs>();
  command
      ->add_option("config", args->config,
                   "Path to manifest TOML (auto-discovered in cwd if omitted)")
      ->type_name("PATH");
  command
      ->add_option("--target", args->targets,
                   "DLL target to build (repeatable; entrypoint always included)")
      ->type_name("NAME")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command->add_flag("--ignore-stamp", args->ignore_stamp,
                    "Regenerate even when inputs match the recorded stamp");
  command->callback(
      [args, &pending_action] { pending_action = [args] { return NotAvailableYet("codegen"); }; });
}

}  // namespace corvane::cli
