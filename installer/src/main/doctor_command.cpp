/*
 * Checks the machine section by section, prints a line for each finding and turns them into one
 * result at the end. The sections share a Report that remembers whether a line was not OK, so a
 * missing tool does not keep the later sections from running. An error while reading the patch
 * set, locating the game or checking its title is different: it ends the command at once with its
 * own message. The patch set is handed on to the game section for the version check.
 */
#include "main/doctor_command.h"

#include <optional>
#include <string>

#include "pipeline/game_checks.h"
#include "pipeline/locate_game.h"
#include "pipeline/patch_set.h"
#include "toolchain/python_discovery.h"
#include "toolchain/visual_studio.h"
#include "util/console.h"
#include "util/cpu_features.h"
#include "util/files.h"
#include "util/text.h"

namespace installer {

namespace {

// The report lines and whether every one of them was OK.
class Report {
 public:
  void ok(std::string_view text) { line("OK  ", text); }
  void missing(std::string_view text) {
    line("MISSING  ", text);
    all_present_ = false;
  }
  void wrong_version(std::string_view text) {
    line("WRONG VERSION  ", text);
    all_present_ = false;
  }
  bool all_present() const { return all_present_; }

 private:
  static void line(std::string_view status, std::string_view text) {
    print("    " + std::string(status) + std::string(text) + "\n");
  }
  // Goes from true to false and is not set back, so a single bad line decides the outcome whatever
  // follows it.
  bool all_present_ = true;
};

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  // The space goes in front of every text after the first, so "py" and "-3" become "py -3" with
  // nothing trailing.
  for (const std::string& text : texts) out += (out.empty() ? "" : " ") + text;
  return out;
}

void python_section(const InstallerContext& context, Report& report) {
  print_heading("Python");
  const PythonConfig& config = context.manifest.python;
  const auto python = find_python(context.options.python, config.min_major, config.min_minor, context.root);
  if (!python) {
    report.missing(python.error());
    return;
  }
  report.ok("Python " + std::to_string(python->major) + "." + std::to_string(python->minor) + " (" +
            joined(python->argv) + ")");
}

void processor_section(Report& report) {
  print_heading("Processor");
  if (cpu_has_avx2()) {
    report.ok("AVX2/FMA: the fast build runs on this PC");
  } else if (cpu_has_sse42_popcnt()) {
    // A processor without AVX2 still counts as OK, since the compatible build covers it; only the
    // lack of both feature sets makes the report fail.
    report.ok("no AVX2: the installer builds the compatible version (a little slower)");
  } else {
    report.missing("SSE4.2/POPCNT: this processor is too old for the game's runtime");
  }
}

void compiler_section(Report& report) {
  print_heading("Compiler");
  const auto tools = find_build_tools();
  if (!tools) {
    report.missing(tools.error());
    return;
  }
  // The Visual Studio folder is optional in the result: its line is left out when there is none,
  // and that does not count as missing.
  if (tools->vs_dir) report.ok("Visual Studio " + path_text(*tools->vs_dir));
  for (const std::filesystem::path* tool : {&tools->cc, &tools->cmake, &tools->ninja}) report.ok(path_text(*tool));
}

// The patch set, when there is one, for the game section.
Result<std::optional<PatchSet>> patch_set_section(const InstallerContext& context, Report& report) {
  print_heading("Patch set");
  auto set = read_patch_set(join_rel(context.installer, "generated.lock"));
  if (!set) return set;
  // A read can succeed and still find no patch set. That is reported as missing rather than
  // returned as an error, and the game section then receives a null pointer.
  if (!*set) {
    report.missing("installer/generated.lock (maintainer: run make-patches)");
  } else {
    report.ok(std::to_string((*set)->entries.size()) + " generated files described");
  }
  return set;
}

Result<> game_section(const InstallerContext& context, const PatchSet* patch_set, Report& report) {
  print_heading("Game");
  auto game = locate_game(context);
  if (!game) return std::unexpected(std::move(game.error()));
  if (auto checked = check_title_id(context, *game); !checked) return checked;
  // A version mismatch is recorded in the report and not returned, unlike the two failures above,
  // so the command fails later with the summary message.
  if (auto version = check_xex_version(context, game->xex, patch_set); !version) {
    report.wrong_version(version.error());
  } else {
    report.ok("default.xex is the version the port was made from");
  }
  return {};
}

}  // namespace

Result<> doctor_command(const InstallerContext& context) {
  Report report;
  python_section(context, report);
  processor_section(report);
  compiler_section(report);
  const auto set = patch_set_section(context, report);
  if (!set) return std::unexpected(set.error());
  if (context.options.game) {
    // The first star opens the Result and the second the optional inside it. The pointer refers
    // into set, which lives until the command returns.
    if (auto checked = game_section(context, *set ? &**set : nullptr, report); !checked) return checked;
  }
  print("\n");
  if (!report.all_present()) return std::unexpected(std::string("some requirements are missing (see above)"));
  print("Everything needed is installed.\n");
  return {};
}

}  // namespace installer
