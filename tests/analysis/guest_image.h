#pragma once

// Guest executables for the analysis tests: XEX2 files built from fixture
// descriptions, loaded the way the project recompiler loads them, with the
// system libraries' export names at hand.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/graph/codegen_context.h"
#include "codegen/progress_reporter.h"
#include "zav/logging.h"
#include "zav/runtime/export_resolver.h"
#include "zav/runtime/xex_module.h"

namespace zav::codegen::testing_support {

// Where the fixture builder puts the sections of a title with the default
// base and page size (when .text stays below 64 KiB).
inline constexpr uint32_t kText = 0x82010000;
inline constexpr uint32_t kRdata = 0x82020000;

class GuestImage {
 public:
  // The image of the description; fails the test and returns null when it
  // cannot be built or loaded.
  static std::unique_ptr<GuestImage> Build(std::string_view description);

  CodegenContext& context() { return context_; }
  FunctionGraph& graph() { return context_.graph; }

  // The words at the start of .data up to the first 0: the functions the
  // fixture defines.
  std::vector<uint32_t> expectedFunctions() const;
  // Word `index` after that list's terminator.
  uint32_t fact(size_t index) const;

  // Overwrites a guest word of the view (before analysis).
  void poke(uint32_t address, uint32_t value);
  // Cuts the named section of the view to `size` bytes.
  void truncate(std::string_view section, uint32_t size);

 private:
  GuestImage() = default;
  std::vector<uint32_t> dataWords() const;

  std::unique_ptr<runtime::XexModule> module_;
  runtime::ExportResolver resolver_;
  CodegenContext context_;
};

// Turns logging off for the life of the object (for runs whose error
// reports are expected), then back to the default level.
class QuietLog {
 public:
  QuietLog() { InitLogging(BuildLogConfig(nullptr, "off", {})); }
  ~QuietLog() { InitLogging(BuildLogConfig(nullptr, "info", {})); }
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;
};

// The phases announced to the reporter, in order.
class PhaseRecorder : public ProgressReporter {
 public:
  void OnModuleInfo(const ModuleInfo&) override {}
  void OnStepStart(std::string_view, std::size_t) override {}
  void OnPhase(std::string_view name) override { phases.emplace_back(name); }
  void OnStepDone(std::int64_t) override {}
  void OnProjectPhaseStart(std::string_view) override {}
  void OnProjectPhaseDone() override {}

  std::vector<std::string> phases;
};

namespace game {

// Positions in the game's list of functions (tests/data/analysis/game.s).
enum GameFunction : size_t {
  kStart, kMain, kDispatchAbsolute, kDispatchComputed, kDispatchByte, kDispatchHalf,
  kSehFunction, kSehFilter, kSehFinally, kMayThrow, kCxxFunction, kCxxUnwind, kCxxCatch,
  kCxxFrameHandler, kMakeWidget, kWidgetDestroy, kWidgetDraw, kWidgetUpdate, kButtonDraw,
  kTailCaller, kWidgetHelper, kOrphan, kDeclaredThing, kDispatchConfigured, kSaveGprLr14,
  kSaveGprLr31, kRestGprLr14, kRestGprLr31, kSaveFpr14, kRestFpr14, kSaveVmx14, kRestVmx14,
  kSaveVmx64, kRestVmx64,
};

// Positions of the addresses that follow the list.
enum GameFact : size_t {
  kDeclaredAddress, kConfiguredBctr, kConfiguredCase0, kConfiguredCase1, kRestGprLr29, kSehTry,
  kSehTryEnd, kSehExcept, kWidgetTable, kButtonTable, kSpecificHandler, kOrphanAddress,
};

}  // namespace game

// The game title of tests/data/analysis/game.s with its imports and the
// exception flags of its two exception-handling functions; `extra` adds
// description lines.
std::string GameDescription(std::string_view extra = {});

}  // namespace zav::codegen::testing_support
