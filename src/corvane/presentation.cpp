/*
 * Owns the one sink that console output passes through and offers the text blocks written to it.
 * Init creates the sink and hands it to the loggers, Shutdown takes it away, and the calls in
 * between reach it through Sink(). Each block holds one OutputLock from start to end, so log lines
 * from other threads cannot land in its middle.
 */
#include "corvane/presentation.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>

#include "zav/logging.h"
#include "zav/platform/console.h"

namespace corvane::ui {
namespace {

// The owner keeps the sink alive; the raw pointer doubles as the mark that the presentation is up.
// No mutex guards either, so Init and Shutdown must not overlap with output from other threads.
std::shared_ptr<PresentationSink> g_owner;
PresentationSink* g_sink = nullptr;

PresentationSink& Sink() {
  if (g_sink == nullptr) throw std::logic_error("corvane::ui not initialised; call ui::Init first");
  return *g_sink;
}

double Seconds(int64_t elapsed_ms) { return static_cast<double>(elapsed_ms) / 1000.0; }

// A block's title line; an empty title gives none.
void WriteTitle(OutputLock& out, std::string_view style, std::string_view title) {
  if (title.empty()) return;
  out.WriteStyled(style, title);
  out.Write("\n");
}

}  // namespace

void Init(const InitOptions& options) {
  if (g_sink != nullptr) return;
  g_owner = std::make_shared<PresentationSink>(options.interactive, options.color);
  g_sink = g_owner.get();
  zav::ReplaceConsoleSink(g_owner);
  if (options.interactive) {
    zav::platform::console::set_utf8_output_codepage();
    if (options.color) zav::platform::console::enable_ansi_escapes(stderr);
  }
}

void Shutdown() {
  if (g_sink == nullptr) return;
  // The loggers let go of the sink before it is released here. An OutputLock holds a plain
  // reference to it, so none may still be alive.
  zav::ReplaceConsoleSink(nullptr);
  g_sink = nullptr;
  g_owner.reset();
}

void Banner(std::string_view text) {
  OutputLock out;
  out.WriteStyled(style::kBold, text);
  out.Write("\n\n");
}

void Section(std::string_view title, std::span<const SectionEntry> entries) {
  OutputLock out;
  WriteTitle(out, style::kBold, title);
  // Keys are measured in bytes. With "Title ID" (8) and "Version" (7) the width is 8, so one space
  // follows the first colon and two the second.
  size_t width = 0;
  for (const SectionEntry& entry : entries) width = std::max(width, entry.key.size());
  for (const SectionEntry& entry : entries) {
    out.Write("  ");
    out.WriteStyled(style::kCyan, entry.key);
    out.Write(":");
    out.Write(std::string(width - entry.key.size() + 1, ' '));
    out.WriteLine(entry.value);
  }
  out.Write("\n");
}

void IssueList(std::string_view title, std::span<const Issue> issues) {
  OutputLock out;
  WriteTitle(out, style::kBoldYellow, title);
  for (const Issue& issue : issues) {
    out.Write("  ");
    out.WriteStyled(style::kCyan, issue.name);
    out.Write("  ");
    out.WriteLine(issue.text);
    if (!issue.detail.empty()) {
      out.Write("    ");
      out.WriteStyled(style::kDim, issue.detail);
      out.Write("\n");
    }
  }
  out.Write("\n");
}

void Done(int64_t elapsed_ms) {
  OutputLock out;
  out.WriteStyled(style::kBoldGreen, fmt::format("Done in {:.1f}s.", Seconds(elapsed_ms)));
  out.Write("\n");
  out.Flush();
}

void Failed(std::string_view text, int64_t elapsed_ms) {
  OutputLock out;
  out.WriteStyled(style::kBoldRed,
                  fmt::format("Failed: {} (after {:.1f}s)", text, Seconds(elapsed_ms)));
  out.Write("\n");
  out.Flush();
}

// Takes no lock, so it may be called while an OutputLock is held.
bool IsInteractive() { return Sink().interactive(); }

void SetProgressActive(bool active) {
  PresentationSink& sink = Sink();
  // The logging path reads the flag under this same mutex. It is not recursive, so a caller
  // holding an OutputLock would deadlock here.
  std::lock_guard lock(sink.mutex());
  sink.set_progress_active(active);
}

// sink_ is declared before lock_ and so is bound first, which the mutex lookup needs. While the
// object lives, its thread must neither create a second one nor log to the console, as both would
// wait for the same mutex.
OutputLock::OutputLock() : sink_(Sink()), lock_(sink_.mutex()) {}

void OutputLock::Write(std::string_view text) { sink_.Write(text); }

void OutputLock::WriteLine(std::string_view text) {
  sink_.Write(text);
  sink_.Write("\n");
}

void OutputLock::WriteStyled(std::string_view style, std::string_view text) {
  sink_.WriteStyled(style, text);
}

void OutputLock::Flush() { sink_.Flush(); }

}  // namespace corvane::ui
