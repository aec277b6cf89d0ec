#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "main/options.h"
#include "pipeline/placeholders.h"
#include "toml/manifest.h"
#include "toolchain/toolchain.h"
#include "util/child_process.h"
#include "util/error_context.h"

// The commands of the build: the [[prebuild]] and [[postbuild]] steps and
// the manifest's configure and compile commands.
namespace installer {

// Runs the steps in order under the heading "{heading} ({i}/{n}): {title}",
// each with the build environment and its own log when it names one. A
// failing optional step only warns; any other ends the list with
// "{title}: {error}".
Result<> run_build_steps(const std::filesystem::path& root, const std::vector<Step>& steps, std::string_view heading,
                         const PlaceholderContext& context, const EnvList& env);

// The manifest's argument list (never empty) as a command: the expanded
// first text is the program, each further one argument; it runs in the
// checkout root with the toolchain's environment over the installer's own.
Result<ProcessCommand> command_from_args(const TextList& args, const PlaceholderContext& context,
                                         const InstallerContext& installer, const Toolchain& tools);

}  // namespace installer
