/*
 * Splits texts into lines, detects and converts their line ends, and writes the unified diff that
 * apply_patch reads back. unified_diff is the outer entry: if the two texts use different line
 * ends, it converts the old one first and records that in a leading "# eol" line, so the hunks
 * show real changes instead of the whole file. write_unified_diff then gets the ops from
 * line_diff, groups nearby changes into hunks and counts added and removed lines.
 */
#include <algorithm>

#include "diff/diff.h"

namespace installer {

namespace {

constexpr std::string_view kNoNewline = "\\ No newline at end of file\n";

std::string header(std::string_view path) {
  return "--- a/" + std::string(path) + "\n+++ b/" + std::string(path) + "\n";
}

std::vector<size_t> changed_op_indices(const std::vector<DiffOp>& ops) {
  std::vector<size_t> out;
  for (size_t i = 0; i < ops.size(); ++i) {
    if (ops[i] != DiffOp::Same) out.push_back(i);
  }
  return out;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t feed = text.find('\n', start);
    // Each line keeps its feed, so joining the pieces gives back the text. "a\nb" becomes "a\n"
    // and "b"; a final feed starts no extra empty line, and an empty text has no lines.
    const size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

LineEnds line_end_style(std::string_view text) {
  size_t feeds = 0;
  size_t crlf = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    ++feeds;
    if (i > 0 && text[i - 1] == '\r') ++crlf;
  }
  if (feeds == 0) return LineEnds::none;
  // CRLF needs a strict majority: 2 of 3 feeds make crlf, 1 of 2 makes lf.
  return 2 * crlf > feeds ? LineEnds::crlf : LineEnds::lf;
}

std::string convert_line_ends(std::string_view text, LineEnds style) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops the CR of a pair, as the feed that follows writes the whole line end. A CR without a
    // feed after it is kept as content.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') {
      out += style == LineEnds::crlf ? "\r\n" : "\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

UnifiedDiff write_unified_diff(std::string_view old_text, std::string_view new_text, std::string_view path,
                               size_t context) {
  const std::vector<std::string_view> old_lines = split_lines(old_text);
  const std::vector<std::string_view> new_lines = split_lines(new_text);
  std::vector<DiffOp> ops;
  ops.reserve(std::max(old_lines.size(), new_lines.size()));
  line_diff(old_lines, new_lines, ops);

  // How many old and new lines precede each op.
  std::vector<size_t> old_before(ops.size() + 1, 0);
  std::vector<size_t> new_before(ops.size() + 1, 0);
  for (size_t i = 0; i < ops.size(); ++i) {
    old_before[i + 1] = old_before[i] + (ops[i] != DiffOp::Added ? 1 : 0);
    new_before[i + 1] = new_before[i] + (ops[i] != DiffOp::Removed ? 1 : 0);
  }
  const std::vector<size_t> changes = changed_op_indices(ops);
  UnifiedDiff out;
  if (changes.empty()) return out;
  out.text = header(path);

  size_t first = 0;
  while (first < changes.size()) {
    // Changes share a hunk when at most 2 * context unchanged lines lie between them. With context
    // 3, ops 10 and 17 join; ops 10 and 18 give hunks ending at 13 and starting at 15, so hunks
    // never overlap.
    size_t last = first;
    while (last + 1 < changes.size() && changes[last + 1] - changes[last] <= 2 * context + 1) ++last;
    const size_t low = changes[first] >= context ? changes[first] - context : 0;
    const size_t high = std::min(changes[last] + context, ops.size() - 1);
    const size_t old_count = old_before[high + 1] - old_before[low];
    const size_t new_count = new_before[high + 1] - new_before[low];
    // Line numbers start at 1, but an empty side names the line before it: adding two lines to an
    // empty text gives "-0,0 +1,2". apply_patch relies on this.
    const size_t old_start = old_before[low] + (old_count != 0 ? 1 : 0);
    const size_t new_start = new_before[low] + (new_count != 0 ? 1 : 0);
    out.text += "@@ -" + std::to_string(old_start) + "," + std::to_string(old_count) + " +" +
                std::to_string(new_start) + "," + std::to_string(new_count) + " @@\n";
    for (size_t i = low; i <= high; ++i) {
      const bool added = ops[i] == DiffOp::Added;
      // The totals before an op are also the index of its line.
      const std::string_view line = added ? new_lines[new_before[i]] : old_lines[old_before[i]];
      out.text += ops[i] == DiffOp::Same ? ' ' : added ? '+' : '-';
      out.text += line;
      if (!line.ends_with('\n')) {
        out.text += '\n';
        out.text += kNoNewline;
      }
      if (added) {
        ++out.added;
        out.added_bytes += line.size();
      } else if (ops[i] == DiffOp::Removed) {
        ++out.removed;
      }
    }
    ++out.hunks;
    first = last + 1;
  }
  return out;
}

UnifiedDiff unified_diff(std::string_view old_text, std::string_view new_text, std::string_view path,
                         size_t context) {
  if (old_text == new_text) return write_unified_diff(old_text, new_text, path, context);
  const LineEnds old_style = line_end_style(old_text);
  const LineEnds new_style = line_end_style(new_text);
  if (old_style == LineEnds::none || new_style == LineEnds::none || old_style == new_style) {
    return write_unified_diff(old_text, new_text, path, context);
  }
  UnifiedDiff out = write_unified_diff(convert_line_ends(old_text, new_style), new_text, path, context);
  // If only the line ends differ there are no hunks, yet the patch still needs its header and "#
  // eol" line to carry the conversion.
  const std::string body = out.text.empty() ? header(path) : std::move(out.text);
  out.text = (new_style == LineEnds::crlf ? "# eol crlf\n" : "# eol lf\n") + body;
  return out;
}

}  // namespace installer
