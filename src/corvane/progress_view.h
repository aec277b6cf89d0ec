#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "codegen/progress_reporter.h"

namespace corvane::ui {

// Shows one project recompilation. On a terminal it keeps a live line (a
// spinner, the current step or project phase and the current phase) that a
// thread of its own redraws every 100 ms; finished steps become permanent
// lines. Otherwise it writes one plain line per event. Create it after
// ui::Init and destroy it before ui::Shutdown.
class ProgressView : public zav::codegen::ProgressReporter {
 public:
  explicit ProgressView(std::string_view title);
  ~ProgressView() override;
  ProgressView(const ProgressView&) = delete;
  ProgressView& operator=(const ProgressView&) = delete;

  void OnModuleInfo(const zav::codegen::ModuleInfo& info) override;
  void OnStepStart(std::string_view name, std::size_t index) override;
  void OnPhase(std::string_view name) override;
  void OnStepDone(std::int64_t elapsed_ms) override;
  void OnProjectPhaseStart(std::string_view name) override;
  void OnProjectPhaseDone() override;

 private:
  enum class LineMode { kNone = 0, kStep = 1, kProject = 2 };

  bool HasCurrentStep() const { return current_ < steps_.size(); }
  void Redraw();  // requires mutex_
  void SpinnerLoop();

  std::mutex mutex_;
  std::string title_;
  std::vector<std::string> steps_;
  std::size_t current_ = 0;
  std::string phase_;
  std::string project_phase_;
  std::int64_t spinner_ = 0;
  LineMode line_mode_ = LineMode::kNone;
  bool interactive_ = false;
  bool stop_ = false;
  std::condition_variable wake_;
  std::thread spinner_thread_;
};

}  // namespace corvane::ui
