/*
 * Applies a unified diff to a text held in memory. The patch is first parsed completely into
 * hunks, then the hunks are replayed in order over the old lines, copying the untouched lines
 * between them. Context and removed lines must match the old text exactly at the stated position;
 * there is no search for a nearby match. An error returns a message instead of text, so a caller
 * never receives a half-patched result.
 */
#include "diff/diff.h"
#include "util/text.h"

namespace installer {

namespace {

// Compared with a whole line, feed included, because split_lines keeps line feeds.
constexpr std::string_view kNoNewline = "\\ No newline at end of file\n";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim(std::string_view text) {
  text = trim_end(text);
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return text;
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// Lines that carry nothing outside a hunk: spaces, tabs, form feeds,
// carriage returns and line feeds only.
bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t\f\r\n") == std::string_view::npos;
}

// For "@@ -3,7 +3,8 @@" the second and third words give the ranges. The new start must parse but
// is not kept, since apply_patch places hunks by old lines; the new count goes back separately, as
// it only serves to find the end of the body.
std::optional<PatchHunk> parse_hunk_header(std::string_view line, uint64_t& new_count) {
  const std::vector<std::string_view> words = split_words(line);
  if (words.size() < 4 || !words[1].starts_with('-') || !words[2].starts_with('+')) return std::nullopt;
  const auto old_range = parse_hunk_range(words[1].substr(1));
  const auto new_range = parse_hunk_range(words[2].substr(1));
  if (!old_range || !new_range) return std::nullopt;
  new_count = new_range->count;
  return PatchHunk{old_range->start, old_range->count, {}};
}

// Every hunk of the patch, read before anything is applied.
Result<std::vector<PatchHunk>> read_hunks(const std::vector<std::string_view>& lines) {
  std::vector<PatchHunk> hunks;
  size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = lines[i++];
    if (line.starts_with("--- ") || line.starts_with("+++ ") || line.starts_with("# ") || is_blank_line(line)) {
      continue;
    }
    if (!line.starts_with("@@ ")) {
      return std::unexpected("unexpected line in patch: " + std::string(trim_end(line)));
    }
    uint64_t new_count = 0;
    auto hunk = parse_hunk_header(line, new_count);
    if (!hunk) return std::unexpected("bad hunk header: " + std::string(trim(line)));
    const std::string at = std::to_string(hunk->old_start);
    uint64_t old_seen = 0;
    uint64_t new_seen = 0;
    // The counts, not the look of a line, decide where the body ends. A removed line whose text
    // starts with "-- " reads as "--- " in the patch and would otherwise pass for a file header.
    while (i < lines.size() && !(old_seen >= hunk->old_count && new_seen >= new_count)) {
      const std::string_view body = lines[i++];
      const char kind = body.front();
      if (kind != ' ' && kind != '-' && kind != '+') return std::unexpected("bad line in hunk at -" + at);
      std::string_view text = body.substr(1);
      // The feed before the marker belongs to the patch format, not to the text, so it is taken
      // off again. As another line follows, this one surely ends in a feed.
      if (i < lines.size() && lines[i] == kNoNewline) {
        text.remove_suffix(1);
        ++i;
      }
      old_seen += kind != '+' ? 1 : 0;
      new_seen += kind != '-' ? 1 : 0;
      hunk->lines.push_back({kind, text});
    }
    // Catches a patch that ends early as well as a body with too many lines of one kind while the
    // other count was still open.
    if (old_seen != hunk->old_count || new_seen != new_count) return std::unexpected("truncated hunk at -" + at);
    hunks.push_back(std::move(*hunk));
  }
  return hunks;
}

}  // namespace

std::optional<HunkRange> parse_hunk_range(std::string_view text) {
  const size_t comma = text.find(',');
  const auto start = parse_unsigned(text.substr(0, comma));
  if (!start) return std::nullopt;
  if (comma == std::string_view::npos) return HunkRange{*start, 1};
  const auto count = parse_unsigned(text.substr(comma + 1));
  if (!count) return std::nullopt;
  return HunkRange{*start, *count};
}

Result<std::string> apply_patch(std::string_view old_text, std::string_view patch) {
  // Owns the converted text that old_text and old_lines then point into, so it has to live until
  // the end of the function.
  std::string converted;
  if (patch.starts_with("# eol lf\n")) {
    converted = convert_line_ends(old_text, LineEnds::lf);
    old_text = converted;
  } else if (patch.starts_with("# eol crlf\n")) {
    converted = convert_line_ends(old_text, LineEnds::crlf);
    old_text = converted;
  }
  const std::vector<std::string_view> old_lines = split_lines(old_text);
  auto hunks = read_hunks(split_lines(patch));
  if (!hunks) return std::unexpected(std::move(hunks.error()));

  std::string out;
  out.reserve(old_text.size() + patch.size());
  // The number of old lines already copied or dropped, which is also the index of the next one. It
  // never moves back.
  size_t position = 0;
  for (const PatchHunk& hunk : *hunks) {
    const std::string at = std::to_string(hunk.old_start);
    // A hunk without old lines names the line after which it inserts.
    const bool inserts_only = hunk.old_count == 0;
    const bool before_start = !inserts_only && hunk.old_start == 0;
    // The number of old lines that come before the hunk: "-5,3" gives 4, while "-5,0" gives 5. For
    // a start of 0 with old lines the subtraction wraps around, which is why before_start is
    // tested first.
    const uint64_t first = inserts_only ? hunk.old_start : hunk.old_start - 1;
    if (before_start || first < position || first > old_lines.size()) {
      return std::unexpected("hunk at line " + at + " is out of order or past the end");
    }
    for (; position < first; ++position) out += old_lines[position];
    for (const PatchLine& line : hunk.lines) {
      if (line.kind == '+') {
        out += line.text;
        continue;
      }
      // The lines include their endings, so a missing final feed or a different line end counts as
      // a mismatch.
      if (position >= old_lines.size() || old_lines[position] != line.text) {
        return std::unexpected("context mismatch at line " + std::to_string(position + 1) + " (hunk at " + at + ")");
      }
      if (line.kind == ' ') out += line.text;
      ++position;
    }
  }
  for (; position < old_lines.size(); ++position) out += old_lines[position];
  return out;
}

}  // namespace installer
