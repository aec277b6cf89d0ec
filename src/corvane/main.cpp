#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "corvane/version.h"

int main(int argc, char** argv) {
  CLI::App app(fmt::format("Corvane v{} - Xbox 360 Recompilation Toolkit", corvane::kVersion), "corvane");
  app.set_version_flag("--version", corvane::kVersion, "Display program version information and exit");
  CLI11_PARSE(app, argc, argv);
  return 0;
}
