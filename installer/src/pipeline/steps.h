#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/placeholders.h"
#include "toml/manifest.h"
#include "util/child_process.h"
#include "util/error_context.h"

// The port's pipeline: the manifest's [[step]] list run in order with
// resume, each finished step recorded in root/.installer/state.
namespace installer {

// Runs one step: creates its `mkdirs`, then runs its command (through the
// build runner when a log is given) or its built-in action. What the
// installer itself writes inside `root` is never reached through a link.
Result<> run_step(const Step& step, const PlaceholderContext& context, const std::filesystem::path& root,
                  const EnvList& extra_env, const std::optional<std::filesystem::path>& log);

// Runs the steps, skipping the leading ones the state records as done for
// this executable hash (none with `regenerate`). A `for_each` step runs
// once per matching file, with `file` set. A failing optional step only
// warns; its id is in the returned list.
Result<std::vector<std::string>> run_pipeline(const PortManifest& manifest, const std::filesystem::path& root,
                                              const PlaceholderContext& context, std::string_view xex_sha256,
                                              bool regenerate);

}  // namespace installer
