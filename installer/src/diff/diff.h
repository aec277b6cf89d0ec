#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error_context.h"

// The patch format of the port's patch set: a unified diff with a
// "--- a/" / "+++ b/" header, hunks, the "\ No newline at end of file"
// marker and an optional first line "# eol crlf" or "# eol lf" that
// changes the old text's line ends before patching. Everything works on
// bytes; a line is compared whole, its line end included.
namespace installer {

enum class DiffOp : uint8_t { Same = 0, Removed = 1, Added = 2 };

enum class LineEnds { none, lf, crlf };

struct UnifiedDiff {
  std::string text;
  uint64_t hunks = 0;
  uint64_t added = 0;
  uint64_t removed = 0;
  uint64_t added_bytes = 0;
};

struct PatchLine {
  char kind;  // ' ', '-' or '+'
  std::string_view text;
};

struct PatchHunk {
  uint64_t old_start = 0;
  uint64_t old_count = 0;
  std::vector<PatchLine> lines;
};

struct HunkRange {
  uint64_t start = 0;
  uint64_t count = 1;
};

// Lines with their line feeds; a last line without one is kept when it is
// not empty.
std::vector<std::string_view> split_lines(std::string_view text);

// Appends the edit script that turns `old_lines` into `new_lines`: common
// prefix and suffix, then unique lines as anchors (patience), then a
// bounded Myers search, and removing and re-adding what remains.
void line_diff(std::span<const std::string_view> old_lines, std::span<const std::string_view> new_lines,
               std::vector<DiffOp>& ops);

// CR LF when more than half of the line feeds follow a carriage return.
LineEnds line_end_style(std::string_view text);
std::string convert_line_ends(std::string_view text, LineEnds style);

UnifiedDiff write_unified_diff(std::string_view old_text, std::string_view new_text, std::string_view path,
                               size_t context);
// write_unified_diff, with the "# eol" line when the two texts' line-end
// styles differ.
UnifiedDiff unified_diff(std::string_view old_text, std::string_view new_text, std::string_view path,
                         size_t context);

// "start" or "start,count".
std::optional<HunkRange> parse_hunk_range(std::string_view text);

// The new text, or the first fault of the patch; hunks apply exactly at
// their stated lines.
Result<std::string> apply_patch(std::string_view old_text, std::string_view patch);

}  // namespace installer
