#pragma once

// The application of a recompiled title: the program entry that
// ZAV_DEFINE_APP defines, and the class zav::ZavApp whose hooks a project
// overrides. This runtime runs the title headless: it parses the command
// line, sets up the runtime, loads the title's executable, maps its image
// into guest memory, runs the recompiled entry point on the main thread and
// exits with the low byte of r3. There is no window, no graphics and no
// audio, so the dialog hooks are never called.
//
// Compiled with the compiler of generated code, so it names only headers of
// that language level.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zav/image_info.h"
#include "zav/runtime_config.h"

namespace zav {

// The host folders of the guest's devices; an empty folder leaves its
// device unmounted.
struct PathConfig {
  std::filesystem::path game_root;  // "game:", the title's folder
  std::filesystem::path update_root;
  std::filesystem::path cache_root;
  std::filesystem::path hdd_root;
  std::filesystem::path content_root;
};

namespace ui {

// The drawing surface of the dialogs; a headless run has none.
class ImGuiDrawer;

class ImGuiDialog {
 public:
  virtual ~ImGuiDialog() = default;
};

class AchievementNotificationDialog : public ImGuiDialog {};

// What the program entry hands to the application: its command line, the
// name ZAV_DEFINE_APP was given and the project folder the program was built
// from (empty when unknown).
class WindowedAppContext {
 public:
  WindowedAppContext(int argc, char** argv, std::string program_name, std::string project_dir);

  const std::vector<std::string>& arguments() const { return arguments_; }  // argv without argv[0]
  const std::string& program_name() const { return program_name_; }
  const std::string& project_dir() const { return project_dir_; }

 private:
  std::vector<std::string> arguments_;
  std::string program_name_;
  std::string project_dir_;
};

class WindowedApp {
 public:
  WindowedApp(WindowedAppContext& context, std::string name);
  WindowedApp(const WindowedApp&) = delete;
  WindowedApp& operator=(const WindowedApp&) = delete;
  virtual ~WindowedApp();

  WindowedAppContext& context() const { return context_; }
  const std::string& name() const { return name_; }

  // Runs the application; the result is the program's exit status.
  virtual int Run() = 0;

 private:
  WindowedAppContext& context_;
  std::string name_;
};

using WindowedAppFactory = std::unique_ptr<WindowedApp> (*)(WindowedAppContext& context);

// The program entry: creates the context and the application and runs it.
int RunWindowedApp(int argc, char** argv, const char* program_name, const char* project_dir,
                   WindowedAppFactory factory);

}  // namespace ui

class ZavApp : public ui::WindowedApp {
 public:
  // `name` is the project's name, which also names its manifest
  // (<name>_manifest.toml in the project folder); `image` is the generated
  // PPCImageConfig of the title's executable.
  ZavApp(ui::WindowedAppContext& context, std::string name, const PPCImageInfo& image);
  ~ZavApp() override;

  // Start-up, the run of the entry point and shut-down. The hooks are called
  // in this order: OnPostInitLogging, OnConfigurePaths, OnPreSetup,
  // OnLoadXexImage, OnPostLoadXexImage, OnPostSetup, then the entry point
  // runs, then OnShutdown. The result is the low byte of r3 when the entry
  // point returns, and 1 when start-up fails or guest code stops.
  int Run() final;

  // The hooks a project may override; the dialog hooks have no use headless.
  virtual void OnPostInitLogging() {}
  virtual void OnPreSetup(RuntimeConfig& config) { (void)config; }
  virtual void OnLoadXexImage(std::string& xex_image) { (void)xex_image; }
  virtual void OnPostLoadXexImage() {}
  virtual void OnPostSetup() {}
  virtual void OnCreateDialogs(ui::ImGuiDrawer* drawer) { (void)drawer; }
  virtual std::unique_ptr<ui::ImGuiDialog> CreateAchievementsOverlay() { return nullptr; }
  virtual std::unique_ptr<ui::AchievementNotificationDialog> CreateAchievementNotificationDialog() {
    return nullptr;
  }
  virtual void OnShutdown() {}
  // Before the runtime is created; the game folder comes from the command
  // line or the project's manifest, the other folders are empty.
  virtual void OnConfigurePaths(PathConfig& paths) { (void)paths; }

  const PPCImageInfo& image_info() const { return image_; }

 private:
  const PPCImageInfo& image_;
};

}  // namespace zav

// The project folder, which the SDK's corvane_configure_target passes to the
// program's sources.
#ifndef ZAV_APP_PROJECT_DIR
#define ZAV_APP_PROJECT_DIR ""
#endif

// Defines main() for the application that `factory` creates.
#define ZAV_DEFINE_APP(name, factory)                                                     \
  int main(int argc, char** argv) {                                                       \
    return ::zav::ui::RunWindowedApp(argc, argv, #name, ZAV_APP_PROJECT_DIR, factory);    \
  }
