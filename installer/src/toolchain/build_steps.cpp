/*
 * Turns manifest entries into child processes. One function runs a list of steps in turn and stops
 * at the first required step that fails; the other assembles a command and leaves starting it to
 * the caller. Both return a placeholder that cannot be expanded as an error.
 */
#include "toolchain/build_steps.h"

#include <optional>
#include <string>

#include "pipeline/steps.h"
#include "util/console.h"
#include "util/text.h"

namespace installer {

namespace fs = std::filesystem;

Result<> run_build_steps(const fs::path& root, const std::vector<Step>& steps, std::string_view heading,
                         const PlaceholderContext& context, const EnvList& env) {
  const std::string n = std::to_string(steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    print_heading(std::string(heading) + " (" + std::to_string(i + 1) + "/" + n + "): " + step.title);
    std::optional<fs::path> log;
    if (step.log) {
      // An error in the log path ends the list even for an optional step, because the optional
      // check below covers run_step alone.
      auto expanded = expand_placeholders(context, *step.log);
      if (!expanded) return std::unexpected(std::move(expanded.error()));
      log = text_path(*expanded);
    }
    if (auto ran = run_step(step, context, root, env, log); !ran) {
      if (!step.optional) return std::unexpected(step.title + ": " + ran.error());
      print("    WARNING: '" + step.id + "' failed: " + ran.error() + "\n");
    }
  }
  return {};
}

Result<ProcessCommand> command_from_args(const TextList& args, const PlaceholderContext& context,
                                         const InstallerContext& installer, const Toolchain& tools) {
  auto expanded = expand_arguments(args, context);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  ProcessCommand command;
  // front() relies on args not being empty. The loop starts at 1 so that the program is not
  // repeated as its own argument.
  command.program = text_path(expanded->front());
  for (size_t i = 1; i < expanded->size(); ++i) command.args.emplace_back(std::move((*expanded)[i]));
  command.cwd = installer.root;
  command.env = tools.env;
  return command;
}

}  // namespace installer
