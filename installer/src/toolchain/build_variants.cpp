/*
 * Decides which processor variants of the game to build and takes them through the build one after
 * another. choose_variants settles the list and its order; build_one then adds the tool paths and
 * the job count to its own copy of the placeholders and runs the prebuild, configure, compile and
 * postbuild commands in that order. The first error ends the whole run. The filled copy travels on
 * in BuiltGame, so that later code can expand texts with the values the variant was built with.
 */
#include "toolchain/build_variants.h"

#include <algorithm>
#include <string>

#include "pipeline/build_runner.h"
#include "platform/platform.h"
#include "toolchain/build_jobs.h"
#include "toolchain/build_steps.h"
#include "toolchain/visual_studio.h"
#include "util/console.h"
#include "util/cpu_features.h"
#include "util/files.h"
#include "util/text.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

void report(std::string_view line) { print("    " + std::string(line) + "\n"); }

// Works on a copy, so the values of one variant do not reach the next. choose_variants also uses
// it to find where the executable of a variant it has not yet chosen would be.
PlaceholderContext for_variant(const PlaceholderContext& placeholders, BuildVariant variant) {
  PlaceholderContext context = placeholders;
  context.set_str("flavor", variant_flavor(variant));
  context.set_str("avx2", variant_avx2(variant));
  return context;
}

bool contains(const std::vector<BuildVariant>& list, BuildVariant variant) {
  return std::find(list.begin(), list.end(), variant) != list.end();
}

BuildVariant other(BuildVariant variant) {
  return variant == BuildVariant::Avx2 ? BuildVariant::Compat : BuildVariant::Avx2;
}

std::string_view processor_line(const BuildMachine& machine) {
  if (machine.avx2) return "AVX2/FMA (the fast build runs here)";
  if (machine.sse42_popcnt) return "no AVX2 (the compatible build runs here)";
  return "no SSE4.2/POPCNT: neither build of the game can run on this processor";
}

// One variant from the compiler search to the finished executable.
Result<BuiltGame> build_one(const InstallerContext& context, const PlaceholderContext& placeholders,
                            const BuildMachine& machine, BuildVariant variant) {
  const BuildConfig& build = context.manifest.build;
  PlaceholderContext values = for_variant(placeholders, variant);

  print_heading("Compiler");
  auto tools = find_build_tools();
  if (!tools) return std::unexpected(std::move(tools.error()));
  if (tools->vs_dir) report("Visual Studio: " + path_text(*tools->vs_dir));
  report("clang-cl/clang: " + path_text(tools->cc));
  report("CMake: " + path_text(tools->cmake) + "  Ninja: " + path_text(tools->ninja));
  // The tool paths and the job count have to be set before the slashed copy is taken below, which
  // would otherwise lack them.
  values.set_path("cmake", tools->cmake);
  values.set_path("ninja", tools->ninja);
  values.set_path("cc", tools->cc);
  values.set_path("cxx", tools->cxx);

  const uint64_t jobs = build_job_count(context.options.build_jobs, machine.processors, machine.memory);
  report("Compiling with " + std::to_string(jobs) + " parallel job(s)");
  values.set("build_jobs", std::to_string(jobs));

  // Checked before the prebuild steps, so that a manifest without commands fails before any step
  // has run.
  if (build.configure.empty() || build.compile.empty()) {
    return std::unexpected(std::string("the manifest has no build commands for this platform"));
  }
  // Two sets of values are in use from here on. The prebuild, configure and compile commands get
  // the forward slashes; the log path, the executable's path and the postbuild steps keep the
  // values as they were set.
  const PlaceholderContext slashed = with_forward_slashes(values);
  if (auto ran = run_build_steps(context.root, context.manifest.prebuild, "Building the graphics plugin", slashed,
                                 tools->env);
      !ran) {
    return std::unexpected(std::move(ran.error()));
  }

  print_heading("Configuring (CMake)");
  auto configure = command_from_args(build.configure, slashed, context, *tools);
  if (!configure) return std::unexpected(std::move(configure.error()));
  if (auto configured = run_checked(*configure); !configured) return std::unexpected(std::move(configured.error()));

  print_heading("Compiling -- the recompiled code is huge; expect a long first build");
  auto log = expand_placeholders(values, build.log);
  if (!log) return std::unexpected(std::move(log.error()));
  auto compile = command_from_args(build.compile, slashed, context, *tools);
  if (!compile) return std::unexpected(std::move(compile.error()));
  if (auto compiled = run_logged(std::move(*compile), text_path(*log)); !compiled) {
    return std::unexpected(std::move(compiled.error()));
  }

  auto exe = expand_placeholders(values, build.exe);
  if (!exe) return std::unexpected(std::move(exe.error()));
  // The compile command's success does not prove that the file exists where the manifest says, and
  // the postbuild steps should not start without it.
  if (!is_file(text_path(*exe))) return std::unexpected("the build finished but " + *exe + " is missing");
  if (auto ran = run_build_steps(context.root, context.manifest.postbuild, "Finishing the build", values, tools->env);
      !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  report("Built " + *exe);
  // The values can be moved out here because nothing below the postbuild steps expands a text with
  // them.
  return BuiltGame{variant, text_path(*exe), std::move(values)};
}

}  // namespace

std::string_view variant_label(BuildVariant variant) {
  return variant == BuildVariant::Avx2 ? "AVX2 (fast)" : "compatible (no AVX2)";
}

std::string_view variant_flavor(BuildVariant variant) {
  return variant == BuildVariant::Avx2 ? "install" : "install-compat";
}

std::string_view variant_avx2(BuildVariant variant) { return variant == BuildVariant::Avx2 ? "ON" : "OFF"; }

BuildMachine this_machine() {
  // The braces fill BuildMachine by position, so this order must follow its members; swapping the
  // two processor flags would still compile.
  return {cpu_has_avx2(), cpu_has_sse42_popcnt(), platform::logical_processor_count(),
          platform::total_physical_memory()};
}

PlaceholderContext with_forward_slashes(const PlaceholderContext& context) {
  PlaceholderContext out;
  for (const auto& [name, value] : context.pairs()) {
    std::string slashed = value;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    out.set(name, std::move(slashed));
  }
  return out;
}

// The list holds at least one variant on success, and no variant twice. The preferred variant is
// the one this processor can run best, so on a machine without AVX2 that is Compat.
Result<std::vector<BuildVariant>> choose_variants(const InstallerContext& context,
                                                  const PlaceholderContext& placeholders,
                                                  const BuildMachine& machine) {
  // Without cpu_variants the --cpu option is not looked at, and neither the processor line nor the
  // warning is printed.
  if (!context.manifest.build.cpu_variants) return std::vector<BuildVariant>{BuildVariant::Avx2};
  const BuildVariant preferred = machine.avx2 ? BuildVariant::Avx2 : BuildVariant::Compat;
  const std::string cpu = context.options.cpu.value_or("auto");
  std::vector<BuildVariant> list;
  if (cpu == "avx2") {
    list = {BuildVariant::Avx2};
  } else if (cpu == "compat") {
    list = {BuildVariant::Compat};
  } else if (cpu == "both") {
    // The preferred variant goes first: without AVX2, "both" gives Compat and then Avx2.
    list = {preferred, other(preferred)};
  } else {
    // Reached for "auto", for a missing option and for any other text. With AVX2 and an earlier
    // compatible executable on disk the result is Avx2, Compat; without that executable it is Avx2
    // alone.
    list = {preferred};
    for (const BuildVariant earlier : {BuildVariant::Avx2, BuildVariant::Compat}) {
      if (contains(list, earlier)) continue;
      // The tool paths are not added until build_one, so build.exe has to expand from the given
      // placeholders plus flavor and avx2.
      auto exe = expand_placeholders(for_variant(placeholders, earlier), context.manifest.build.exe);
      if (!exe) return std::unexpected(std::move(exe.error()));
      if (!is_file(text_path(*exe))) continue;
      report("An earlier install also built the " + std::string(variant_label(earlier)) +
             " version; rebuilding it too.");
      list.push_back(earlier);
    }
  }
  report("Processor: " + std::string(processor_line(machine)));
  // This only warns, since the build itself can still succeed on such a processor. With Compat in
  // the list there is something to run here, so nothing is printed.
  if (contains(list, BuildVariant::Avx2) && !contains(list, BuildVariant::Compat) && !machine.avx2) {
    print("    WARNING: building only the AVX2 version, which this PC's processor cannot run\n");
  }
  return list;
}

Result<std::vector<BuiltGame>> build_variants(const InstallerContext& context, const PlaceholderContext& placeholders) {
  return build_variants(context, placeholders, this_machine());
}

Result<std::vector<BuiltGame>> build_variants(const InstallerContext& context, const PlaceholderContext& placeholders,
                                              const BuildMachine& machine) {
  auto variants = choose_variants(context, placeholders, machine);
  if (!variants) return std::unexpected(std::move(variants.error()));
  std::vector<BuiltGame> built;
  const size_t n = variants->size();
  for (size_t i = 0; i < n; ++i) {
    const BuildVariant variant = (*variants)[i];
    if (context.manifest.build.cpu_variants && n > 1) {
      print_heading("Building the " + std::string(variant_label(variant)) + " version (" + std::to_string(i + 1) +
                    "/" + std::to_string(n) + ")");
    }
    auto game = build_one(context, placeholders, machine, variant);
    // Returning here also drops the variants already finished from the result; the caller gets
    // either the complete list or an error.
    if (!game) return std::unexpected(std::move(game.error()));
    built.push_back(std::move(*game));
  }
  return built;
}

}  // namespace installer
