/*
 * Turns one manifest step into folders on disk and then either a built-in action or a child
 * process. Folders come first, because the command's working folder or log may lie in one of them.
 * Placeholders are expanded just before use, and the first error ends the step, leaving the
 * folders made so far.
 */
#include "pipeline/build_runner.h"
#include "pipeline/builtins.h"
#include "pipeline/steps.h"
#include "util/files.h"
#include "util/text.h"
#include "util/write_guard.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

// The steps are mostly Python scripts: UTF-8 in and out, no byte-code
// files in the tree.
const EnvList kPythonEnv = {{"PYTHONUTF8", "1"}, {"PYTHONIOENCODING", "utf-8"}, {"PYTHONDONTWRITEBYTECODE", "1"}};

Result<> make_folders(const Step& step, const PlaceholderContext& context, const fs::path& root) {
  for (const std::string& entry : step.mkdirs) {
    auto expanded = expand_placeholders(context, entry);
    if (!expanded) return std::unexpected(std::move(expanded.error()));
    const fs::path folder = text_path(*expanded);
    // The check has to precede the creation, which would otherwise already have written outside
    // the root. The expanded path is not joined to the root here.
    if (auto inside = check_write_target(root, folder); !inside) return inside;
    if (auto made = create_dir_all(folder); !made) return std::unexpected(creating_dir_error(made.error(), *expanded));
  }
  return {};
}

// Needs at least one entry in step.run: the first becomes the program, and front() on an empty
// list is undefined. The other entries stay separate arguments, so a value with spaces is not
// split.
Result<ProcessCommand> step_command(const Step& step, const PlaceholderContext& context, const fs::path& root,
                                    const EnvList& extra_env) {
  auto run = expand_arguments(step.run, context);
  if (!run) return std::unexpected(std::move(run.error()));
  ProcessCommand command;
  command.program = text_path(run->front());
  for (size_t i = 1; i < run->size(); ++i) command.args.emplace_back(std::move((*run)[i]));
  command.cwd = root;
  if (step.cwd) {
    auto cwd = expand_placeholders(context, *step.cwd);
    if (!cwd) return std::unexpected(std::move(cwd.error()));
    command.cwd = text_path(*cwd);
  }
  command.env = kPythonEnv;
  // The environment goes from general to specific: the Python settings, the caller's extras, then
  // the step's own. Repeated names are not merged here.
  command.env.insert(command.env.end(), extra_env.begin(), extra_env.end());
  for (const auto& [name, value] : step.env) {
    auto expanded = expand_placeholders(context, value);
    if (!expanded) return std::unexpected(std::move(expanded.error()));
    // Only the value is expanded; the variable's name is used literally.
    command.env.emplace_back(name, std::move(*expanded));
  }
  return command;
}

}  // namespace

Result<> run_step(const Step& step, const PlaceholderContext& context, const fs::path& root, const EnvList& extra_env,
                  const std::optional<fs::path>& log) {
  if (auto made = make_folders(step, context, root); !made) return made;
  // A built-in action gets just its arguments and the root; the step's cwd and env, extra_env and
  // the log play no part in it.
  if (step.builtin) {
    auto args = expand_arguments(step.args, context);
    if (!args) return std::unexpected(std::move(args.error()));
    return run_builtin(*step.builtin, *args, root);
  }
  auto command = step_command(step, context, root, extra_env);
  if (!command) return std::unexpected(std::move(command.error()));
  if (!log) return run_checked(*command);
  if (auto inside = check_write_target(root, *log); !inside) return inside;
  return run_logged(std::move(*command), *log);
}

}  // namespace installer
