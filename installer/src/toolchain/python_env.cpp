/*
 * Picks an interpreter, creates a private environment with it and fills that through pip, each as
 * a child process. setup_python gathers the inputs and create_venv does the work, using deps_stamp
 * to decide whether pip has to run. The stamp file is written last, so a run that fails earlier
 * does not record its packages as installed.
 */
#include "toolchain/python_env.h"

#include "hash/hash.h"
#include "platform/platform.h"
#include "util/child_process.h"
#include "util/console.h"
#include "util/files.h"
#include "util/text.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

void report(std::string_view line) { print("    " + std::string(line) + "\n"); }

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : " ") + text;
  return out;
}

// argv must not be empty. Its fixed arguments come first, and callers append theirs after them, so
// a launcher's version switch stays in front of "-m".
ProcessCommand python_command(const std::vector<std::string>& argv) {
  ProcessCommand command;
  command.program = text_path(argv.front());
  for (size_t i = 1; i < argv.size(); ++i) command.args.emplace_back(argv[i]);
  return command;
}

}  // namespace

std::string deps_stamp(const std::vector<fs::path>& requirements, const std::vector<std::string>& packages) {
  std::string wanted;
  // The contents are hashed and not the paths, so editing a requirement file causes a new install
  // while renaming it does not.
  for (const fs::path& file : requirements) wanted += read_text_file(file).value_or("");
  wanted += joined(packages);
  return sha256_hex(wanted);
}

Result<fs::path> create_venv(const FoundPython& python, const fs::path& folder,
                             const std::vector<fs::path>& requirements, const std::vector<std::string>& packages) {
  const fs::path vpy = platform::join_windows(folder, "Scripts\\python.exe");
  // Taken before the environment is created, because the pip step below needs to know whether it
  // existed already.
  const bool made_now = !platform::file_type(vpy);
  if (made_now) {
    report("Creating a private Python environment in " + path_text(folder));
    ProcessCommand venv = python_command(python.argv);
    venv.args.insert(venv.args.end(), {"-m", "venv", ProcessArg(path_text(folder))});
    if (auto made = run_checked(venv); !made) return std::unexpected(made.error());
  }

  const std::string stamp = deps_stamp(requirements, packages);
  const fs::path stamp_file = folder / ".installer-deps";
  // A missing or unreadable stamp counts as a mismatch. On a match pip is not started, so no
  // network is needed.
  if (const auto recorded = platform::read_file(stamp_file); recorded && trim_unicode(*recorded) == stamp) {
    return vpy;
  }

  // With nothing wanted pip is skipped, but the stamp is still written, so the next run returns at
  // the check above.
  if (!requirements.empty() || !packages.empty()) {
    report("Installing Python packages (needs internet the first time) ...");
    // pip runs as a module of the environment's own interpreter, which makes the packages land
    // there and not in the Python that created it.
    ProcessCommand pip = python_command({path_text(vpy)});
    pip.args.insert(pip.args.end(), {"-m", "pip", "install", "--disable-pip-version-check"});
    if (!made_now) pip.args.emplace_back("--force-reinstall");
    for (const fs::path& file : requirements) {
      pip.args.emplace_back("-r");
      pip.args.emplace_back(path_text(file));
    }
    for (const std::string& package : packages) pip.args.emplace_back(package);
    if (auto installed = run_checked(pip); !installed) return std::unexpected(installed.error());
  }

  if (auto written = platform::write_file(stamp_file, stamp); !written) {
    return std::unexpected(written.error().text);
  }
  return vpy;
}

Result<fs::path> setup_python(const InstallerContext& context) {
  const PythonConfig& config = context.manifest.python;
  print_heading("Python");
  auto python = find_python(context.options.python, config.min_major, config.min_minor, context.root);
  if (!python) return std::unexpected(python.error());
  report("Using Python " + std::to_string(python->major) + "." + std::to_string(python->minor) + " (" +
         joined(python->argv) + ")");

  std::vector<fs::path> requirements;
  for (const std::string& rel : config.requirements) {
    fs::path file = join_rel(context.root, rel);
    // This has to be checked before create_venv, since deps_stamp takes an unreadable file for
    // empty text and would not report it.
    if (platform::file_type(file) != platform::FileType::regular) {
      return std::unexpected("missing " + path_text(file));
    }
    requirements.push_back(std::move(file));
  }
  return create_venv(*python, join_rel(context.root, ".installer/venv"), requirements, config.packages);
}

}  // namespace installer
