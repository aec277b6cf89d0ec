/*
 * Turns progress events into a live terminal line or into plain lines. Events store their state
 * under mutex_ and draw at once, while a spinner thread redraws the same state between events.
 * Where both locks are needed, mutex_ is taken before the OutputLock; the reverse order could
 * deadlock. line_mode_ decides whether there is a live line to redraw.
 */
#include "corvane/progress_view.h"

#include <array>
#include <chrono>
#include <ctime>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "corvane/presentation.h"

namespace corvane::ui {
namespace {

constexpr std::array<std::string_view, 10> kSpinnerFrames = {"\u280B", "\u2819", "\u2839", "\u2838",
                                                             "\u283C", "\u2834", "\u2826", "\u2827",
                                                             "\u2807", "\u280F"};
constexpr std::string_view kCheckMark = "\u2713";
constexpr auto kTick = std::chrono::milliseconds(100);

double Seconds(std::int64_t elapsed_ms) { return static_cast<double>(elapsed_ms) / 1000.0; }

std::string FileTime(uint32_t time_stamp) {
  // Zero counts as no time stamp. Other values are seconds since 1970, so 86400 gives "1970-01-02
  // 00:00:00 UTC".
  if (time_stamp == 0) return "(none)";
  return fmt::format("{:%Y-%m-%d %H:%M:%S} UTC", fmt::gmtime(static_cast<std::time_t>(time_stamp)));
}

// "\r\033[K  ✓ " in front of a finished step or phase.
void WriteFinishedMark(OutputLock& out) {
  out.Write(style::kClearLine);
  out.Write("  ");
  out.WriteStyled(style::kGreen, kCheckMark);
  out.Write(" ");
}

}  // namespace

// The inner block ends the OutputLock before SetProgressActive locks the same mutex. The thread
// starts last, once interactive_ has its final value, which is why that field can be read without
// a lock afterwards.
ProgressView::ProgressView(std::string_view title) : title_(title) {
  {
    OutputLock out;
    out.WriteStyled(style::kBold, title_);
    out.Write("\n");
    interactive_ = IsInteractive();
  }
  if (interactive_) {
    SetProgressActive(true);
    spinner_thread_ = std::thread([this] { SpinnerLoop(); });
  }
}

ProgressView::~ProgressView() {
  if (interactive_) {
    {
      // Setting the flag under the mutex keeps the spinner from missing the wake-up between its
      // check and its wait. The lock must be gone again before the join, because the loop needs it
      // to finish.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    spinner_thread_.join();
    SetProgressActive(false);
  }
  std::lock_guard lock(mutex_);
  // A step or phase that never reported its end has left a live line, which is erased here.
  if (line_mode_ != LineMode::kNone) {
    OutputLock out;
    out.Write(style::kClearLine);
    line_mode_ = LineMode::kNone;
  }
}

void ProgressView::SpinnerLoop() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (line_mode_ != LineMode::kNone) Redraw();
    // Waiting releases mutex_, so events get in between ticks; the predicate ends the wait early
    // on shutdown.
    wake_.wait_for(lock, kTick, [this] { return stop_; });
  }
}

// Draws over the current line and writes no newline, so the next redraw can replace it. The frame
// moves on with each call, from 9 back to 0, so events advance the spinner as well as ticks.
void ProgressView::Redraw() {
  OutputLock out;
  out.Write(style::kClearLine);
  spinner_ = (spinner_ + 1) % static_cast<std::int64_t>(kSpinnerFrames.size());
  out.WriteStyled(style::kCyan, kSpinnerFrames[static_cast<std::size_t>(spinner_)]);
  out.Write(" ");
  if (line_mode_ == LineMode::kProject) {
    out.WriteStyled(style::kBold, fmt::format("project::{}", project_phase_));
  } else {
    // Guards the index into steps_; kStep is set only when a current step exists.
    if (!HasCurrentStep()) return;
    out.WriteStyled(style::kBold, steps_[current_]);
    out.Write(" [");
    out.WriteStyled(style::kDim,
                    phase_.empty() ? std::string_view("start") : std::string_view(phase_));
    out.Write("]");
  }
  out.Flush();
}

// Uses none of the view's own state and so takes no mutex_; Section locks the output itself.
void ProgressView::OnModuleInfo(const zav::codegen::ModuleInfo& info) {
  const std::array<SectionEntry, 4> entries = {
      SectionEntry{"Title ID", fmt::format("{:08X}", info.title_id)},
      SectionEntry{"Media ID", fmt::format("{:08X}", info.media_id)},
      SectionEntry{"Version", fmt::format("{}.{}.{}.{}", info.version_major, info.version_minor,
                                          info.version_build, info.version_qfe)},
      SectionEntry{"Filetime", FileTime(info.time_stamp)},
  };
  Section(info.name, entries);
}

void ProgressView::OnStepStart(std::string_view name, std::size_t index) {
  std::lock_guard lock(mutex_);
  current_ = index;
  // The index may skip ahead: with one step known, index 3 grows the list to four and leaves the
  // names between empty.
  if (index >= steps_.size()) steps_.resize(index + 1);
  steps_[index] = name;
  // Drops the previous step's phase, so the live line shows "start" until a new one is reported.
  phase_.clear();
  if (interactive_) {
    line_mode_ = LineMode::kStep;
    Redraw();
  } else {
    OutputLock().WriteLine(fmt::format("  start  {}", name));
  }
}

void ProgressView::OnPhase(std::string_view name) {
  std::lock_guard lock(mutex_);
  // A phase reported before the first step has nothing to belong to and is ignored.
  if (!HasCurrentStep()) return;
  phase_ = name;
  if (interactive_) {
    line_mode_ = LineMode::kStep;
    Redraw();
  } else {
    OutputLock().WriteLine(fmt::format("  phase  {}: {}", steps_[current_], phase_));
  }
}

void ProgressView::OnStepDone(std::int64_t elapsed_ms) {
  std::lock_guard lock(mutex_);
  if (!HasCurrentStep()) return;
  OutputLock out;
  if (!interactive_) {
    out.WriteLine(fmt::format("  done   {} ({:.1f}s)", steps_[current_], Seconds(elapsed_ms)));
    return;
  }
  WriteFinishedMark(out);
  out.Write(steps_[current_]);
  out.Write(" ");
  out.WriteStyled(style::kDim, fmt::format("({:.1f}s)", Seconds(elapsed_ms)));
  out.Write("\n");
  // The newline has made the line permanent; without this reset the spinner would go on drawing
  // the finished step beneath it.
  line_mode_ = LineMode::kNone;
}

void ProgressView::OnProjectPhaseStart(std::string_view name) {
  std::lock_guard lock(mutex_);
  project_phase_ = name;
  if (interactive_) {
    // The project phase takes over the live line, but the step state stays; the next step or phase
    // event switches back.
    line_mode_ = LineMode::kProject;
    Redraw();
  } else {
    OutputLock().WriteLine(fmt::format("  start  project::{}", name));
  }
}

void ProgressView::OnProjectPhaseDone() {
  std::lock_guard lock(mutex_);
  OutputLock out;
  if (!interactive_) {
    out.WriteLine("  done   project phase");
    return;
  }
  WriteFinishedMark(out);
  out.Write(fmt::format("project::{}\n", project_phase_));
  line_mode_ = LineMode::kNone;
}

}  // namespace corvane::ui
