#include <cstdint>
#include <memory>
#include <string>

#include "corvane/commands/commands.h"

namespace corvane::cli {
namespace {

struct InitArgs {
  std::string project_name;
  std::string project_root;
  std::string xex_path;
  std::string game_root;
  std::string template_dir;
  bool scan_dll = false;
};

struct InitModuleArgs {
  std::string project_root;
  std::string xex_path;
  std::string guest_path;
};

struct InitAchievementsArgs {
  std::string xex_path;
  std::string output_dir;
  int32_t language = 1;
};

void RegisterInitModule(CLI::App& init, PendingAction& pending_action) {
  CLI::App* command = init.add_subcommand("module", "Add a DLL module to an existing project");
  command->fallthrough();
  auto args = std::make_shared<InitModuleArgs>();
  command->add_option("--project-root", args->project_root, "Project root containing the manifest")
      ->type_name("PATH")
      ->required();
  command->add_option("--xex-path", args->xex_path, "Path to the DLL XEX")
      ->type_name("PATH")
      ->required();
  command->add_option("--guest-path", args->guest_path, "Guest path for XexLoadImage matching")
      ->type_name("PATH")
      ->required();
  command->callback([args, &pending_action] {
    pending_action = [args] { return NotAvailableYet("init module"); };
  });
}

void RegisterInitAchievements(CLI::App& init, PendingAction& pending_action) {
  CLI::App* command =
      init.add_subcommand("achievements", "Extract achievement metadata from XEX to TOML");
  command->fallthrough();
  auto args = std::make_shared<InitAchievementsArgs>();
  command->add_option("xex_path", args->xex_path, "Path to the XEX binary")->required();
  command->add_option("output_dir", args->output_dir,
                      "Output directory for achievements.toml (default: XEX directory)");
  command->add_option("--language", args->language,
                      "Language ID to extract strings for (1=English, 2=Japanese, 3=German, "
                      "4=French, 5=Spanish, 6=Italian, 7=Korean, 8=TChinese, 9=Portuguese, "
                      "10=SChinese, 11=Polish, 12=Russian; default: English)");
  command->callback([args, &pending_action] {
    pending_action = [args] { return NotAvailableYet("init achievements"); };
  });
}

}  // namespace

void RegisterInit(CLI::App& app, const CliContext& /*context*/, PendingAction& pending_action) {
  CLI::App* command = app.add_subcommand("init", "Initialize a new project");
  command->fallthrough();
  auto args = std::make_shared<InitArgs>();
  command
      ->add_option("--project-name", args->project_name,
                   "Project name (becomes [project].name in the manifest)")
      ->type_name("NAME")
      ->required();
  command
      ->add_option("--xex-path", args->xex_path, "Path to entrypoint XEX (e.g. assets/Default.xex)")
      ->type_name("PATH")
      ->required();
  command
      ->add_option("--game-root", args->game_root, "Game asset root for DLL guest-path derivation")
      ->type_name("PATH");
  command
      ->add_option("--project-root", args->project_root,
                   "Where to create the project (defaults to current directory)")
      ->type_name("PATH");
  command->add_flag("--scan-dll", args->scan_dll,
                    "Scan --game-root for .dll files and add each as a [[modules]] entry");
  command
      ->add_option("--template-dir", args->template_dir, "Custom template directory for overrides")
      ->type_name("PATH");
  RegisterInitModule(*command, pending_action);
  // A nested subcommand's callback runs first and stores its own work, which
  // this one then leaves in place.
  command->callback([args, &pending_action] {
    if (pending_action) return;
    pending_action = [args] { return NotAvailableYet("init"); };
  });
  RegisterInitAchievements(*command, pending_action);
}

}  // namespace corvane::cli
