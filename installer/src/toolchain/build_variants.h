#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "main/options.h"
#include "pipeline/placeholders.h"
#include "util/error_context.h"

// The processor variants of the game and their build.
namespace installer {

// The fast build for processors with AVX2 and its group, and the
// compatible build for the others; in this order.
enum class BuildVariant { Avx2, Compat };

// "AVX2 (fast)" or "compatible (no AVX2)".
std::string_view variant_label(BuildVariant variant);
// The placeholder `flavor`: "install" or "install-compat".
std::string_view variant_flavor(BuildVariant variant);
// The placeholder `avx2`: "ON" or "OFF".
std::string_view variant_avx2(BuildVariant variant);

// One variant that was built: its executable and the placeholder values
// it was built with.
struct BuiltGame {
  BuildVariant variant;
  std::filesystem::path exe;
  PlaceholderContext placeholders;
};

// What the build reads of the machine it runs on.
struct BuildMachine {
  bool avx2 = false;          // the fast build runs here (cpu_has_avx2)
  bool sse42_popcnt = false;  // the compatible build runs here
  uint32_t processors = 0;    // logical processors as the system reports them
  std::optional<uint64_t> memory;  // total physical memory, when known
};

BuildMachine this_machine();

// The variants to build, in order, from [build] cpu_variants, --cpu and
// the executables an earlier install left; prints the processor line and
// its warning.
Result<std::vector<BuildVariant>> choose_variants(const InstallerContext& context,
                                                  const PlaceholderContext& placeholders,
                                                  const BuildMachine& machine);

// Builds each chosen variant: finds the build tools, runs the [[prebuild]]
// steps, configures and compiles with the manifest's commands, checks the
// executable and runs the [[postbuild]] steps. Prints its progress.
Result<std::vector<BuiltGame>> build_variants(const InstallerContext& context, const PlaceholderContext& placeholders);
Result<std::vector<BuiltGame>> build_variants(const InstallerContext& context, const PlaceholderContext& placeholders,
                                              const BuildMachine& machine);

// The context with every backslash of every value turned into a forward
// slash, for the commands that CMake reads.
PlaceholderContext with_forward_slashes(const PlaceholderContext& context);

}  // namespace installer
