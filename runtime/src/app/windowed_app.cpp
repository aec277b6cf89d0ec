/*
 * Provides the start-up shell of an application: it packs the process arguments into a context,
 * lets the factory build the app on it, and returns the app's result as the exit status. The
 * context is declared before the app because the app keeps a reference to it.
 */
#include <cstdio>
#include <exception>

#include "zav/zav_app.h"

namespace zav::ui {

WindowedAppContext::WindowedAppContext(int argc, char** argv, std::string program_name, std::string project_dir)
    : program_name_(std::move(program_name)), project_dir_(std::move(project_dir)) {
  for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
}

WindowedApp::WindowedApp(WindowedAppContext& context, std::string name) : context_(context), name_(std::move(name)) {}

WindowedApp::~WindowedApp() = default;

int RunWindowedApp(int argc, char** argv, const char* program_name, const char* project_dir,
                   WindowedAppFactory factory) {
  WindowedAppContext context(argc, argv, program_name, project_dir);
  try {
    const std::unique_ptr<WindowedApp> app = factory(context);
    return app ? app->Run() : 1;
  } catch (const std::exception& e) {
    // Writes to stderr directly, since the exception may come from before logging was started.
    std::fprintf(stderr, "%s: %s\n", program_name, e.what());
    return 1;
  }
}

}  // namespace zav::ui
