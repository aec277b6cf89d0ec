/*
 * Turns raw build output into log text and console text. LineSplitter joins chunks that arrive at
 * arbitrary boundaries into lines, and scan_build_line then judges one line at a time and appends
 * to both strings. Progress lines overwrite each other on the console through a carriage return,
 * error lines get a line of their own, and all others reach the log only.
 */
#include "pipeline/build_output.h"

#include "util/text.h"

namespace installer {

namespace {

constexpr size_t kDescriptionChars = 70;
constexpr size_t kDescriptionField = 75;

// In UTF-8 each byte of the form 10xxxxxx continues a character, so counting the other bytes
// counts characters.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Trimming takes both ends, so the leading part is put back by pointer distance. For "  ab  " the
// kept "ab" starts at 2 and is 2 long, which gives the first 4 bytes, "  ab".
std::string_view trim_end(std::string_view text) {
  const std::string_view kept = trim_unicode(text);
  if (kept.empty()) return text.substr(0, 0);
  return text.substr(0, static_cast<size_t>(kept.data() - text.data()) + kept.size());
}

size_t char_count(std::string_view text) {
  size_t count = 0;
  for (const char c : text) count += is_continuation(c) ? 0 : 1;
  return count;
}

// The first `chars` characters of valid UTF-8 text.
std::string_view first_chars(std::string_view text, size_t chars) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    // Cuts at the lead byte of the first character too many, so no character is split.
    if (seen == chars) return text.substr(0, i);
    ++seen;
  }
  return text;
}

// "[12/345] Building x" -> "\r    [12/345] Building x" padded.
void append_progress(std::string_view line, std::string& console) {
  // The caller has checked with is_progress_line that a ']' exists.
  const size_t close = line.find(']');
  const std::string_view description = trim_unicode(line.substr(close + 1));
  const std::string_view shown = first_chars(description, kDescriptionChars);
  console += "\r    ";
  console += line.substr(0, close + 1);
  console += ' ';
  console += shown;
  size_t chars = char_count(shown);
  // "..." marks a cut description; 70 bytes alone also earn it, as they
  // always have.
  if (shown.size() == kDescriptionChars || shown.size() < description.size()) {
    console += "...";
    chars += 3;
  }
  // The padding wipes the rest of a longer line shown before. At most 70 + 3 = 73 characters are
  // in use, so at least two spaces follow.
  if (chars < kDescriptionField) console.append(kDescriptionField - chars, ' ');
}

bool is_ascii(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p != end && static_cast<unsigned char>(*p) < 0x80) ++p;
  return p == end;
}

bool is_progress_line(std::string_view line) {
  return line.starts_with('[') && line.find('/') != std::string_view::npos &&
         line.find(']') != std::string_view::npos;
}

bool is_error_line(std::string_view line) {
  const auto holds = [&](std::string_view word) { return line.find(word) != std::string_view::npos; };
  return holds("error:") || (line.size() >= 7 && line.starts_with("FAILED:")) || holds("LNK1") ||
         holds("fatal error");
}

}  // namespace

void LineSplitter::feed(std::string_view bytes, const Sink& on_line) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      pending_ += bytes;
      break;
    }
    if (pending_.empty()) {
      // The view points into the caller's chunk, or below into pending_, which is then cleared; a
      // sink must not keep it after the call.
      on_line(bytes.substr(0, end));
    } else {
      pending_ += bytes.substr(0, end);
      on_line(pending_);
      pending_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
  while (pending_.size() > kMaxBuildLineBytes) {
    // Cut before a sequence that would straddle the limit.
    size_t cut = kMaxBuildLineBytes;
    for (size_t back = 0; back < 3 && cut > 0 && is_continuation(pending_[cut]); ++back) --cut;
    // Three steps back without a lead byte means this is not valid UTF-8, so the cut returns to
    // the limit.
    if (is_continuation(pending_[cut])) cut = kMaxBuildLineBytes;
    on_line(std::string_view(pending_).substr(0, cut));
    pending_.erase(0, cut);
  }
}

void LineSplitter::finish(const Sink& on_line) {
  if (!pending_.empty()) on_line(pending_);
  pending_.clear();
}

BuildLineKind scan_build_line(std::string_view bytes, std::string& log, std::string& console) {
  // Build output is nearly always ASCII, which needs no decoding.
  std::string decoded;
  if (!is_ascii(bytes)) {
    // The view now refers to the decoded string, which therefore has to live until the function
    // ends.
    decoded = utf8_lossy(bytes);
    bytes = decoded;
  }
  const std::string_view line = trim_unicode(trim_end(bytes));
  log += trim_end(bytes);
  log += '\n';
  if (is_progress_line(line)) {
    append_progress(line, console);
    return BuildLineKind::progress;
  }
  if (!is_error_line(line)) return BuildLineKind::plain;
  console += "\n    ";
  console += line;
  console += '\n';
  // Every LNK1104 line has passed is_error_line already, because that looks for the prefix "LNK1".
  return line.find("LNK1104") != std::string_view::npos ? BuildLineKind::lnk1104_error : BuildLineKind::error;
}

}  // namespace installer
