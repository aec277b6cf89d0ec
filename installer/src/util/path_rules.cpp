/*
 * Decides questions about paths from their text alone, without asking the file system. For
 * absolute and relative paths, the text is cut into a prefix, a root and names, with the Windows
 * prefix brought into one spelling so that plain equality can compare it. The check of outside
 * paths does not use that parser: it goes through the "/"-separated pieces itself and stops at the
 * first reason to refuse. Results that are string views point into the caller's text, which must
 * outlive them.
 */
#include "util/path_rules.h"

#include <array>
#include <vector>

#include "util/text.h"

namespace installer {

namespace {

// The kind takes part in the comparison, so a root never equals a name. For a prefix the text is
// the normalised key, not the spelling in the path.
struct Component {
  enum class Kind { prefix, root, current, parent, name };
  Kind kind;
  std::string text;
  bool operator==(const Component&) const = default;
};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_separator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

// The length of the next component starting at `pos` (up to a separator).
size_t component_end(std::string_view p, size_t pos, PathStyle style) {
  while (pos < p.size() && !is_separator(p[pos], style)) ++pos;
  return pos;
}

// A Windows prefix ("C:", "\\server\share", "\\?\...", "\\.\...") as a key
// that compares equal for equal prefixes (drive letters in upper case).
// Sets `pos` after it.
std::optional<Component> windows_prefix(std::string_view p, size_t& pos) {
  const auto sep = [](char c) { return is_separator(c, PathStyle::windows); };
  // Takes the component that starts at `from` and leaves `pos` on the separator after it, or at
  // the end of the text.
  const auto take = [&](size_t from) {
    const size_t end = component_end(p, from, PathStyle::windows);
    pos = end;
    return std::string(p.substr(from, end - from));
  };
  if (p.size() >= 2 && sep(p[0]) && sep(p[1])) {
    if (p.size() >= 4 && (p[2] == '?' || p[2] == '.') && sep(p[3])) {
      std::string key = p[2] == '?' ? "\\\\?\\" : "\\\\.\\";
      const std::string_view rest = p.substr(4);
      if (p[2] == '?' && rest.size() >= 4 && rest.starts_with("UNC") && sep(rest[3])) {
        // Index 8 is just past "\\?\UNC\". For "\\?\UNC\srv\data\x" the server is "srv" and the
        // share "data", and `pos` stops before "\x". Without a share the key ends in an empty one.
        std::string server = take(8);
        std::string share = pos < p.size() ? take(pos + 1) : std::string();
        return Component{Component::Kind::prefix, key + "UNC\\" + server + "\\" + share};
      }
      if (p[2] == '?' && rest.size() >= 2 && is_letter(rest[0]) && rest[1] == ':') {
        pos = 6;
        // Clearing bit 0x20 turns a lower-case ASCII letter into upper case: 'c' (0x63) becomes
        // 'C' (0x43). This holds for letters alone, hence the is_letter test first.
        return Component{Component::Kind::prefix, key + static_cast<char>(rest[0] & ~0x20) + ":"};
      }
      return Component{Component::Kind::prefix, key + take(4)};
    }
    std::string server = take(2);
    std::string share = pos < p.size() ? take(pos + 1) : std::string();
    return Component{Component::Kind::prefix, "\\\\" + server + "\\" + share};
  }
  if (p.size() >= 2 && is_letter(p[0]) && p[1] == ':') {
    pos = 2;
    return Component{Component::Kind::prefix, std::string(1, static_cast<char>(p[0] & ~0x20)) + ":"};
  }
  return std::nullopt;
}

std::vector<Component> components(std::string_view p, PathStyle style) {
  std::vector<Component> out;
  size_t pos = 0;
  if (style == PathStyle::windows) {
    if (auto prefix = windows_prefix(p, pos)) out.push_back(std::move(*prefix));
  }
  // The root is a component of its own, which keeps "C:\x" (prefix, root, name) apart from the
  // drive-relative "C:x" (prefix, name).
  if (pos < p.size() && is_separator(p[pos], style)) {
    out.push_back({Component::Kind::root, ""});
  }
  // A "." is kept only as the very first component: "./a" gives "." and "a", while "a/./b" gives
  // "a" and "b". A ".." is kept wherever it stands, because resolving it by text would be wrong
  // across links.
  bool first = out.empty();
  while (pos < p.size()) {
    while (pos < p.size() && is_separator(p[pos], style)) ++pos;
    if (pos >= p.size()) break;
    const size_t end = component_end(p, pos, style);
    const std::string_view piece = p.substr(pos, end - pos);
    pos = end;
    if (piece == ".") {
      if (first) out.push_back({Component::Kind::current, "."});
    } else if (piece == "..") {
      out.push_back({Component::Kind::parent, ".."});
    } else {
      out.push_back({Component::Kind::name, std::string(piece)});
    }
    first = false;
  }
  return out;
}

bool is_device_name(std::string_view piece) {
  // Windows opens a device for these names, also with an extension and
  // with trailing spaces before it.
  std::string_view base = piece.substr(0, piece.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 7> kPlain = {"CON",    "PRN",     "AUX",   "NUL",
                                                              "CONIN$", "CONOUT$", "CLOCK$"};
  for (const std::string_view name : kPlain) {
    if (ascii_iequals(base, name)) return true;
  }
  // Exactly one number must follow the three letters: "com1.txt" is a device name, "COM" and
  // "COM10" are not. The superscript digits are compared as two UTF-8 bytes.
  if (base.size() < 4 || !(ascii_iequals(base.substr(0, 3), "COM") || ascii_iequals(base.substr(0, 3), "LPT"))) {
    return false;
  }
  // COM0 to COM9 and LPT0 to LPT9, also with a superscript 1, 2 or 3.
  const std::string_view number = base.substr(3);
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

bool is_absolute_text(std::string_view path, PathStyle style) {
  if (style == PathStyle::posix) return path.starts_with('/');
  size_t pos = 0;
  const auto prefix = windows_prefix(path, pos);
  // Without a prefix a Windows path such as "\x" still depends on the current drive, and "C:x"
  // depends on that drive's current folder, so neither is absolute.
  if (!prefix) return false;
  if (prefix->text.starts_with("\\\\")) return true;  // UNC, verbatim, device
  return pos < path.size() && is_separator(path[pos], PathStyle::windows);
}

std::string strip_verbatim_prefix(std::string_view path) {
  // The UNC form must be tested first: the shorter prefix matches it too and would leave
  // "UNC\server\x".
  if (path.starts_with("\\\\?\\UNC\\")) return "\\\\" + std::string(path.substr(8));
  if (path.starts_with("\\\\?\\")) return std::string(path.substr(4));
  return std::string(path);
}

std::optional<std::string> relative_path_text(std::string_view folder, std::string_view path,
                                              PathStyle style) {
  const std::vector<Component> lead = components(folder, style);
  const std::vector<Component> all = components(path, style);
  if (lead.size() > all.size()) return std::nullopt;
  // Whole components are compared, so "/a/b" does not lead "/a/bc". With Windows rules, "C:\Games"
  // and "c:/Games/data/x" share prefix, root and "Games", which leaves "data/x". Names are
  // compared with regard to case.
  for (size_t i = 0; i < lead.size(); ++i) {
    if (!(lead[i] == all[i])) return std::nullopt;
  }
  std::string out;
  for (size_t i = lead.size(); i < all.size(); ++i) {
    // A ".." in the rest could lead out of the folder again, so the path counts as not below it.
    if (all[i].kind != Component::Kind::name) return std::nullopt;
    if (!out.empty()) out += '/';
    out += all[i].text;
  }
  return out;
}

std::vector<std::string_view> path_list_folders(std::string_view value, char separator) {
  std::vector<std::string_view> out;
  while (true) {
    const size_t end = value.find(separator);
    std::string_view folder = value.substr(0, end);
    while (folder.starts_with('"')) folder.remove_prefix(1);
    while (folder.ends_with('"')) folder.remove_suffix(1);
    if (!folder.empty()) out.push_back(folder);
    if (end == std::string_view::npos) return out;
    value.remove_prefix(end + 1);
  }
}

std::optional<std::string> unsafe_relative_path_reason(std::string_view rel) {
  size_t start = 0;
  while (true) {
    const size_t slash = rel.find('/', start);
    const std::string_view piece = rel.substr(start, slash == std::string_view::npos ? rel.npos : slash - start);
    // This also refuses an empty text, a leading "/", a trailing "/" and a doubled one, since each
    // of them yields an empty piece.
    if (piece.empty()) return "empty component";
    if (piece == "." || piece == "..") return "'" + std::string(piece) + "' component";
    for (const char c : piece) {
      // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
      // characters without the cast.
      const auto byte = static_cast<unsigned char>(c);
      if (c == '\\') return "backslash";
      if (c == ':') return "colon or drive prefix";
      if (byte < 0x20 || byte == 0x7F) return "control character";
    }
    if (is_device_name(piece)) return "Windows device name '" + std::string(piece) + "'";
    if (slash == std::string_view::npos) return std::nullopt;
    start = slash + 1;
  }
}

}  // namespace installer
