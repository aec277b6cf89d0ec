#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// How the build runner reads one stream of a build's output: cut into
// lines, each line judged as a progress line, an error line or neither.
namespace installer {

// A line longer than this is cut into pieces of at most this many bytes
// (at a UTF-8 boundary), so that output without line ends cannot grow
// the reader's memory without bound.
inline constexpr size_t kMaxBuildLineBytes = 64 * 1024;

// Cuts a stream into lines without their "\n"; the last piece counts as a
// line even without one.
class LineSplitter {
 public:
  using Sink = std::function<void(std::string_view)>;
  void feed(std::string_view bytes, const Sink& on_line);
  // Hands on what is left after the last "\n".
  void finish(const Sink& on_line);

 private:
  std::string pending_;
};

enum class BuildLineKind { plain, progress, error, lnk1104_error };

// Judges one line (its bytes without the "\n"): appends it to `log` as
// UTF-8 without trailing white space and with a "\n", and appends what the
// console shows for it to `console`. A progress line "[12/345] text" shows
// as "\r    [12/345] text" with the text cut to 70 characters and padded
// to 75; an error line shows on a line of its own ("LNK1104" marks one
// whose linker could not open its output).
BuildLineKind scan_build_line(std::string_view bytes, std::string& log, std::string& console);

}  // namespace installer
