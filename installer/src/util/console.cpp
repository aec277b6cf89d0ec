/*
 * Writes text to the two output streams and reads answers from the user. Both streams share one
 * lock, so a message on one does not cut into a message on the other.
 */
#include "util/console.h"

#include <mutex>

#include "platform/platform.h"
#include "util/text.h"

namespace installer {

namespace {

// Each text goes out whole, also when two threads print at once.
std::mutex& console_lock() {
  // Created on first use, which C++ makes safe between threads.
  static std::mutex lock;
  return lock;
}

}  // namespace

void print(std::string_view text) {
  const std::lock_guard hold(console_lock());
  platform::write_stdout(text);
}

void print_error(std::string_view text) {
  const std::lock_guard hold(console_lock());
  platform::write_stderr(text);
}

std::string ask_line(std::string_view prompt) {
  print(prompt);
  // End of input counts as an empty answer.
  return clean_answer(platform::read_stdin_line().value_or(""));
}

// Blanks go first, so that quotes around a pasted path stand at the ends and can be removed.
std::string clean_answer(std::string_view line) {
  std::string_view text = trim_unicode(line);
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return std::string(text);
}

void print_heading(std::string_view title) {
  print("\n");
  print("==> " + std::string(title) + "\n");
}

}  // namespace installer
