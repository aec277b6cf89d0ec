/*
 * Collects in one context the values that depend on the tree, the game, the Python interpreter and
 * the machine, layering them over the base names.
 */
#include "pipeline/step_placeholders.h"

#include <string>

#include "platform/platform.h"
#include "toolchain/build_jobs.h"

namespace installer {

PlaceholderContext step_placeholders(const InstallerContext& context, const std::filesystem::path& root,
                                     const LocatedGame& game, const std::filesystem::path& python) {
  PlaceholderContext placeholders = base_placeholders(context.manifest, root, context.installer);
  set_game_placeholders(placeholders, game.folder, game.xex);
  placeholders.set_path("python", python);
  // The processor count is queried even when the option is given, because value_or evaluates its
  // argument first.
  const uint64_t jobs = context.options.jobs.value_or(processors_or_four(platform::logical_processor_count()));
  placeholders.set("jobs", std::to_string(jobs));
  return placeholders;
}

}  // namespace installer
