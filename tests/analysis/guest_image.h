#pragma once

// Guest executables for the analysis tests: XEX2 files built from fixture
// descriptions, loaded the way the project recompiler loads them, with the
// system libraries' export names at hand.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/codegen_context.h"
#include "codegen/progress_reporter.h"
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

// The game title of tests/data/analysis/game.s with its imports and the
// exception flags of its two exception-handling functions; `extra` adds
// description lines.
std::string GameDescription(std::string_view extra = {});

}  // namespace zav::codegen::testing_support
