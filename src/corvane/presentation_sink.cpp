/*
 * Turns log messages and presentation text into bytes on std::cerr. The spdlog base class locks
 * the mutex before it calls the overrides, and OutputLock takes the same mutex for other text, so
 * nothing in here locks.
 */
#include "corvane/presentation_sink.h"

#include <iostream>

namespace corvane::ui {
namespace {

struct LevelPrefix {
  std::string_view letter;
  std::string_view style;
};

LevelPrefix PrefixFor(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return {"T", style::kDim};
    case spdlog::level::debug: return {"D", style::kCyan};
    case spdlog::level::info: return {"I", style::kGreen};
    case spdlog::level::warn: return {"W", style::kBoldYellow};
    case spdlog::level::err: return {"E", style::kBoldRed};
    case spdlog::level::critical: return {"C", style::kBoldRed};
    // Values that are not message levels, such as off, still give a visible letter.
    default: return {"?", ""};
  }
}

}  // namespace

PresentationSink::PresentationSink(bool interactive, bool color)
    : out_(&std::cerr), interactive_(interactive), color_(color) {}

void PresentationSink::Write(std::string_view text) {
  out_->write(text.data(), static_cast<std::streamsize>(text.size()));
}

void PresentationSink::WriteStyled(std::string_view style, std::string_view text) {
  if (!color_) {
    Write(text);
    return;
  }
  Write(style);
  Write(text);
  // The reset ends all styling, not just this one, so styles cannot be nested.
  Write(style::kReset);
}

void PresentationSink::Flush() { out_->flush(); }

void PresentationSink::sink_it_(const spdlog::details::log_msg& msg) {
  // Wipes the live line so that the message takes its place; the spinner draws itself again below
  // on its next tick. A warning "x" then reads "[W] x" on a terminal and "x" elsewhere.
  if (progress_active_ && interactive_) Write(style::kClearLine);
  if (interactive_) {
    const LevelPrefix prefix = PrefixFor(msg.level);
    Write("[");
    WriteStyled(prefix.style, prefix.letter);
    Write("] ");
  }
  Write(std::string_view(msg.payload.data(), msg.payload.size()));
  Write("\n");
}

void PresentationSink::flush_() { Flush(); }

}  // namespace corvane::ui
