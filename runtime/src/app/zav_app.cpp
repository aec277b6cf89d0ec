/*
 * Drives the application from start to exit in Run: flags and logging, paths, runtime, executable,
 * guest memory, stack and then the entry point. Each stage uses what the earlier ones set up, and
 * a failing stage logs its error and ends the run with status 1. The hooks sit between the stages,
 * and a hook that takes an argument gets it just before Run uses the value. The guest's own exit
 * status becomes the return value.
 */
#include "zav/zav_app.h"

#include "app/app_command_line.h"
#include "app/guest_image.h"
#include "app/guest_thread.h"
#include "app/project_manifest.h"
#include "zav/cvar.h"
#include "zav/kernel/kernel.h"
#include "zav/logging.h"
#include "zav/runtime.h"

namespace zav {
namespace {

constexpr const char* kDefaultExecutable = "default.xex";

// Reads the logging flags, so it must run after the environment and the command line have been
// applied. An unregistered flag falls back to no log file or to level "info".
void StartLogging() {
  const std::string file = cvar::GetFlagByName("log_file").value_or("");
  InitLogging(BuildLogConfig(file.empty() ? nullptr : file.c_str(), cvar::GetFlagByName("log_level").value_or("info"),
                             {}));
  RegisterLogLevelCallback();
}

int Fail(const Error& error) {
  ZAV_LOG_ERROR(RuntimeLogCategory(), "{}", error.ToString());
  return 1;
}

}  // namespace

ZavApp::ZavApp(ui::WindowedAppContext& context, std::string name, const PPCImageInfo& image)
    : WindowedApp(context, std::move(name)), image_(image) {}

ZavApp::~ZavApp() = default;

int ZavApp::Run() {
  // Early logging comes first because applying the environment can already log warnings about bad
  // values.
  InitLoggingEarly();
  // Applied before the command line is parsed, so that an option given there is set later and
  // wins.
  cvar::ApplyEnvironment();
  const app::AppCommandLine command_line = app::ParseAppCommandLine(context());
  // Tests whether a status is present, not its value: help sets 0 and must end the program as
  // well.
  if (command_line.exit_status) return *command_line.exit_status;
  StartLogging();
  OnPostInitLogging();

  // The manifest gives the game folder and the executable's place in it;
  // a game folder on the command line replaces the first.
  std::string executable = kDefaultExecutable;
  PathConfig paths;
  paths.game_root = command_line.game_folder;
  if (!context().project_dir().empty()) {
    const std::filesystem::path manifest =
        std::filesystem::path(context().project_dir()) / (name() + "_manifest.toml");
    Expected<app::ProjectDefaults> defaults = app::ReadProjectDefaults(manifest);
    if (defaults) {
      executable = defaults->executable;
      // A folder from the command line stays, but the executable's place inside it still comes
      // from the manifest.
      if (paths.game_root.empty()) paths.game_root = defaults->game_root;
    } else if (paths.game_root.empty()) {
      // An unusable manifest is fatal only when no folder was given. Otherwise the default
      // executable name is tried in the given folder.
      return Fail(defaults.error());
    } else {
      ZAV_LOG_WARN(RuntimeLogCategory(), "{}; loading {}", defaults.error().ToString(), kDefaultExecutable);
    }
  }
  // Checked before OnConfigurePaths, so that hook can replace the game root but cannot supply a
  // missing one.
  if (paths.game_root.empty()) {
    return Fail(Error{zav::error_code::kInvalidInput, "No game folder: give it as the first argument", 0});
  }
  OnConfigurePaths(paths);

  Runtime runtime(paths.game_root, paths.update_root, paths.cache_root, paths.hdd_root, paths.content_root);
  RuntimeConfig config;
  config.kernel_init = kernel::InitializeKernel;
  config.tool_mode = false;
  OnPreSetup(config);
  if (const Status status = runtime.Setup(config); !IsSuccess(status)) {
    return Fail(Error{zav::error_code::kOperationFailed, fmt::format("Setting up the runtime failed (status 0x{:08X})", status), 0});
  }
  std::string xex_image = app::GameGuestPath(executable);
  OnLoadXexImage(xex_image);
  if (const Status status = runtime.LoadXexImage(xex_image); !IsSuccess(status)) {
    return Fail(Error{zav::error_code::kOperationFailed,
                      fmt::format("Loading {} from the game folder {} failed (status 0x{:08X})", xex_image,
                                  paths.game_root.string(), status),
                      0});
  }
  OnPostLoadXexImage();

  // tool_mode was set to false above, but OnPreSetup received the config and may have switched it
  // on.
  if (runtime.memory() == nullptr) {
    return Fail(Error{zav::error_code::kInvalidInput, "The runtime was set up in tool mode, which runs no guest code", 0});
  }
  const system::object_ref<system::UserModule> module = runtime.kernel_state()->GetExecutableModule();
  const runtime::XexModule& xex = *module->xex_module();
  memory::Memory& memory = *runtime.memory();
  if (Expected<void> mapped = app::MapExecutable(memory, xex, image_); !mapped) return Fail(mapped.error());
  Expected<app::GuestStack> stack = app::AllocateMainStack(memory, xex.default_stack_size());
  if (!stack) return Fail(stack.error());
  // This callback is optional. It runs once the image is mapped and before any guest code starts.
  if (image_.register_modules != nullptr) image_.register_modules(runtime.kernel_state());
  OnPostSetup();

  const Expected<int> status = app::RunEntryPoint(memory.virtual_membase(), image_, xex.entry_point(), *stack);
  // Called whether or not the entry point could be run, since the status is looked at afterwards.
  // The earlier failure returns skip it.
  OnShutdown();
  return status ? *status : Fail(status.error());
}

}  // namespace zav
