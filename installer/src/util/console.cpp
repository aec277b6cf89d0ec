#include "util/console.h"

#include "platform/platform.h"
#include "util/text.h"

namespace installer {

void print(std::string_view text) { platform::write_stdout(text); }
void print_error(std::string_view text) { platform::write_stderr(text); }

std::string ask_line(std::string_view prompt) {
  print(prompt);
  return clean_answer(platform::read_stdin_line().value_or(""));
}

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
