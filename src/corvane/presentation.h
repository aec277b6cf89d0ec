#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "corvane/presentation_sink.h"

// The terminal presentation: while it is up, every line of console output,
// log lines included, passes one sink on std::cerr under one mutex.
namespace corvane::ui {

struct InitOptions {
  bool interactive = false;  // standard error is a terminal
  bool color = false;        // styles are written
};

struct SectionEntry {
  std::string_view key;
  std::string value;
};

struct Issue {
  std::string name;
  std::string text;
  std::string detail;  // may be empty
};

// Starts the presentation (ignored when it is up already) and makes its sink
// the console output of every logger.
void Init(const InitOptions& options);
// Ends it again (ignored when it is not up).
void Shutdown();

// Everything below throws std::logic_error while the presentation is not up.

// The text in bold, then an empty line.
void Banner(std::string_view text);
// An optional bold title, then "  key: value" lines with the values aligned,
// then an empty line.
void Section(std::string_view title, std::span<const SectionEntry> entries);
// An optional bold yellow title, then one line per issue (and an indented
// dim line for its detail), then an empty line.
void IssueList(std::string_view title, std::span<const Issue> issues);
// "Done in {:.1f}s." in bold green.
void Done(int64_t elapsed_ms);
// "Failed: {} (after {:.1f}s)" in bold red.
void Failed(std::string_view text, int64_t elapsed_ms);

bool IsInteractive();
// Tells the sink that a progress view may have a live line on screen, which
// each log line then clears first.
void SetProgressActive(bool active);

// Holds the presentation's mutex; the only way to write raw presentation text.
class OutputLock {
 public:
  OutputLock();
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

  void Write(std::string_view text);
  void WriteLine(std::string_view text);
  void WriteStyled(std::string_view style, std::string_view text);
  void Flush();

 private:
  PresentationSink& sink_;
  std::lock_guard<std::mutex> lock_;
};

}  // namespace corvane::ui
