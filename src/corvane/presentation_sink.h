#pragma once

#include <mutex>
#include <ostream>
#include <string_view>

#include <spdlog/sinks/base_sink.h>

namespace corvane::ui {

// The escape sequences of the terminal presentation.
namespace style {
inline constexpr std::string_view kReset = "\033[0m";
inline constexpr std::string_view kBold = "\033[1m";
inline constexpr std::string_view kDim = "\033[2m";
inline constexpr std::string_view kCyan = "\033[36m";
inline constexpr std::string_view kGreen = "\033[32m";
inline constexpr std::string_view kBoldYellow = "\033[1;33m";
inline constexpr std::string_view kBoldRed = "\033[1;31m";
inline constexpr std::string_view kBoldGreen = "\033[1;32m";
inline constexpr std::string_view kClearLine = "\r\033[K";
}  // namespace style

// The console output of every logger while the presentation is up, and the
// writer of all presentation text, on std::cerr under one mutex. Log lines
// get a one-letter level prefix on a terminal and are their bare payload
// otherwise; spdlog's pattern and formatter are ignored.
class PresentationSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  PresentationSink(bool interactive, bool color);

  bool interactive() const { return interactive_; }
  std::mutex& mutex() { return mutex_; }

  // The members below require mutex() to be held.
  void set_progress_active(bool active) { progress_active_ = active; }
  void Write(std::string_view text);
  // The text in the style when colour is on, the plain text otherwise.
  void WriteStyled(std::string_view style, std::string_view text);
  void Flush();

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

 private:
  std::ostream* out_;
  bool interactive_;
  bool color_;
  bool progress_active_ = false;
};

}  // namespace corvane::ui
