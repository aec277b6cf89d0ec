/*
 * Renders templates by ID from texts built into the program, with override files able to replace
 * them. A render looks among the overrides, then the parsed templates, then the embedded texts,
 * which are parsed on first use. Failures while rendering become TemplateErrors that name the
 * template and where its text came from. The digest of the embedded texts stands apart and ignores
 * overrides.
 */
#include "codegen/output/template_registry.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "codegen/output/embedded_templates.h"
#include "codegen/log_categories.h"
#include "template/environment.h"
#include "zav/hash.h"

namespace zav::codegen {

namespace tmpl = corvane::tmpl;
using tmpl::Template;

namespace {

using Json = nlohmann::json;

constexpr std::string_view kInjaExtension = ".inja";
constexpr std::string_view kEmbedded = "embedded";

// The argument "X" gives "${X}"; one that is not a string makes the JSON library throw.
Json CmakeVar(tmpl::Arguments& args) { return "${" + args[0]->get<std::string>() + "}"; }

// Negative numbers show their two's complement bits: -1 gives 0xFFFFFFFFFFFFFFFF, while 255 gives
// 0xFF.
Json Hex(tmpl::Arguments& args) {
  const Json& value = *args[0];
  uint64_t bits = 0;
  // Tested first because is_number_integer is true for unsigned values as well.
  if (value.is_number_unsigned()) {
    bits = value.get<uint64_t>();
  } else if (value.is_number_integer()) {
    bits = static_cast<uint64_t>(value.get<int64_t>());
  } else if (value.is_number_float()) {
    // Truncated toward zero, then taken as its 64 bits like an integer.
    const double whole = std::trunc(value.get<double>());
    // Written as a negation so that NaN, which fails both comparisons, is refused too.
    if (!(whole >= -0x1p63 && whole < 0x1p64)) {
      throw Json::out_of_range::create(406, "number out of range for hex", &value);
    }
    // Converting a negative double straight to an unsigned type is undefined, so it goes through
    // int64_t: -1.5 becomes -1 and then all ones.
    bits = whole < 0 ? static_cast<uint64_t>(static_cast<int64_t>(whole)) : static_cast<uint64_t>(whole);
  } else {
    throw Json::type_error::create(
        302, "type must be number, but is " + std::string(value.type_name()), &value);
  }
  return fmt::format("0x{:X}", bits);
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  // The length test guards the subtraction, which would wrap for a text shorter than the suffix.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Reads a whole file in text mode; CR LF line ends become LF. An unreadable
// file reads as empty.
std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A CR is dropped only directly before an LF; a lone one stays, also at the end of the text,
    // where the middle test keeps the index in range.
    if (raw[i] != '\r' || i + 1 == raw.size() || raw[i + 1] != '\n') text += raw[i];
  }
  return text;
}

// Runs `work`, turning every failure other than a TemplateError into one for
// `id` from `source`; JSON library errors get the "JSON parse error: " mark.
template <typename Work>
auto WrapErrors(const std::string& id, std::string_view source, Work&& work) {
  // The handlers go from special to general. TemplateError and the JSON errors both derive from
  // std::exception, so putting that handler first would wrap finished errors again and lose the
  // JSON mark.
  try {
    return work();
  } catch (const TemplateError&) {
    throw;
  } catch (const Json::exception& e) {
    throw TemplateError(id, std::string("JSON parse error: ") + e.what(), std::string(source));
  } catch (const std::exception& e) {
    throw TemplateError(id, e.what(), std::string(source));
  }
}

bool IsAscii(std::string_view text) {
  unsigned char seen = 0;
  // Gathers the bits of all bytes; the top bit stays clear only if no byte has it. An empty text
  // passes.
  for (const char c : text) seen |= static_cast<unsigned char>(c);
  return seen < 0x80;
}

// Whether parsing the JSON text of `value` gives a value that every template
// reads as `value` itself: nulls, booleans, integers (the parser gives
// non-negative ones the unsigned type, which templates do not tell apart),
// ASCII texts and keys, and arrays and objects of those. Floating-point
// numbers, binary values and texts beyond ASCII (whose encoding the
// serialiser checks) are not.
bool ReadsBackUnchanged(const Json& value) {
  // One unsuitable value at any depth makes the whole document unsuitable, as render chooses one
  // route for all of its data.
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return true;
    case Json::value_t::string:
      return IsAscii(*value.get_ptr<const Json::string_t*>());
    case Json::value_t::array:
      for (const Json& item : *value.get_ptr<const Json::array_t*>()) {
        if (!ReadsBackUnchanged(item)) return false;
      }
      return true;
    case Json::value_t::object:
      for (const auto& [key, item] : *value.get_ptr<const Json::object_t*>()) {
        if (!IsAscii(key) || !ReadsBackUnchanged(item)) return false;
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

// The base class is initialised before the members, so the message is built before `id` and
// `source` are moved from.
TemplateError::TemplateError(std::string id, const std::string& detail, std::string source)
    : std::runtime_error("[" + source + "] template '" + id + "': " + detail),
      id_(std::move(id)),
      source_(std::move(source)) {}

// Owns the template engine and the three maps. The include callback captures `this`, so an Impl
// must stay at its address; moving a registry hands over only the pointer and keeps the callback
// valid.
class TemplateRegistry::Impl {
 public:
  Impl() : embedded(EmbeddedTemplates()) {
    environment.add_callback("cmake_var", 1, CmakeVar);
    environment.add_callback("hex", 1, Hex);
    environment.set_include_callback(
        [this](const std::filesystem::path&, const std::string& name) { return resolveInclude(name); });
  }

  std::string renderTemplate(const std::string& id, const Json& data) {
    // Asked before the cache, so an override loaded after a template's first render still takes
    // effect.
    if (auto it = overrides.find(id); it != overrides.end()) return environment.render(it->second, data);
    auto cached = cache.find(id);
    if (cached == cache.end()) {
      auto text = embedded.find(id);
      if (text == embedded.end()) {
        throw TemplateError(id, "no template registered with this ID", std::string(kEmbedded));
      }
      // Parsing finishes before the entry is made; a failure leaves nothing in the cache and the
      // next render tries again.
      cached = cache.emplace(id, environment.parse(std::string(text->second))).first;
    }
    return environment.render(cached->second, data);
  }

  // Includes use the embedded texts alone: an override replaces a template rendered by its ID, not
  // the same template included by another. The extension is optional, so "a/b.inja" and "a/b" find
  // the same text. Each call parses anew.
  Template resolveInclude(const std::string& name) {
    std::string id = name;
    if (id.size() > kInjaExtension.size() && EndsWith(id, kInjaExtension)) {
      id.resize(id.size() - kInjaExtension.size());
    }
    auto text = embedded.find(id);
    if (text == embedded.end()) {
      throw TemplateError(name, "include not found in embedded registry", std::string(kEmbedded));
    }
    return environment.parse(std::string(text->second));
  }

  void loadOverride(const std::filesystem::path& dir, const std::filesystem::path& file) {
    // Both paths are resolved first, so links or ".." in the folder's path do not end up in the
    // ID. The file "codegen/x.inja" below `dir` gets the ID "codegen/x".
    std::string id = std::filesystem::relative(std::filesystem::weakly_canonical(file),
                                               std::filesystem::weakly_canonical(dir))
                         .string();
    std::replace(id.begin(), id.end(), '\\', '/');
    // Relies on the caller having checked that the name ends in the extension.
    id.resize(id.size() - kInjaExtension.size());
    if (!embedded.contains(id)) {
      CG_LOG_WARN("Override file does not match a known template ID: {} (from {})", id, file.string());
      return;
    }
    try {
      // A later file for the same ID replaces the earlier one. As parsing comes first, a broken
      // file leaves the earlier override in force.
      overrides.insert_or_assign(id, environment.parse(ReadTextFile(file)));
    } catch (const std::exception& e) {
      throw TemplateError(id, e.what(), file.string());
    }
    CG_LOG_TRACE("Loaded template override: {} -> {}", id, file.string());
  }

  tmpl::Environment environment;
  std::unordered_map<std::string, std::string_view> embedded;
  std::unordered_map<std::string, Template> overrides;
  std::unordered_map<std::string, Template> cache;
};

TemplateRegistry::TemplateRegistry() : impl_(std::make_unique<Impl>()) {}
// Defaulted here because the unique_ptr needs the complete Impl to delete it. A registry that was
// moved from holds no Impl and can only be destroyed or assigned to.
TemplateRegistry::~TemplateRegistry() = default;
TemplateRegistry::TemplateRegistry(TemplateRegistry&& other) noexcept = default;
TemplateRegistry& TemplateRegistry::operator=(TemplateRegistry&& other) noexcept = default;

void TemplateRegistry::loadOverrides(const std::filesystem::path& dir) {
  std::error_code error;
  const bool present = std::filesystem::exists(dir, error);
  // A failed query throws, whereas a folder known to be absent only warns.
  if (error) throw std::filesystem::filesystem_error("exists", dir, error);
  if (!present) {
    CG_LOG_WARN("Override directory does not exist: {}", dir.string());
    return;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // The comparison is exact, so ".INJA" is skipped. A file called just ".inja" has no extension
    // in std::filesystem's terms and is skipped too.
    if (!entry.is_regular_file() || entry.path().extension() != kInjaExtension) continue;
    impl_->loadOverride(dir, entry.path());
  }
}

std::string TemplateRegistry::render(const std::string& id, const nlohmann::json& data) {
  // Data that reads back from its JSON text exactly as it is needs no trip
  // through the text; the rest takes it, so that data that is not valid
  // UTF-8 fails here with the JSON library's own error.
  if (ReadsBackUnchanged(data)) return WrapErrors(id, kEmbedded, [&] { return impl_->renderTemplate(id, data); });
  // dump() runs outside WrapErrors, so its exception reaches the caller without becoming a
  // TemplateError.
  return renderFromJsonText(id, data.dump());
}

std::string TemplateRegistry::renderFromJsonText(const std::string& id, const std::string& json_text) {
  // Parsing inside the lambda gives malformed text the JSON mark and the template's ID.
  return WrapErrors(id, kEmbedded, [&] { return impl_->renderTemplate(id, Json::parse(json_text)); });
}

std::string TemplateRegistry::renderString(const std::string& template_text, const std::string& json_text) {
  const std::string id = "<inline>";
  try {
    return WrapErrors(id, "string", [&] {
      const Json data = Json::parse(json_text);
      return impl_->environment.render(impl_->environment.parse(template_text), data);
    });
  } catch (const TemplateError& e) {
    // An error from an include carries the source "embedded" and passes WrapErrors as it is. It is
    // wrapped once more here, its full message as the detail, so callers see "<inline>" and
    // "string" for every failure.
    if (e.source() == "string") throw;
    throw TemplateError(id, e.what(), "string");
  }
}

// The IDs come in the hash map's order, which is unspecified; overrides add none, since they must
// match an embedded ID.
std::vector<std::string> TemplateRegistry::templateIds() const {
  std::vector<std::string> ids;
  ids.reserve(impl_->embedded.size());
  for (const auto& [id, text] : impl_->embedded) ids.push_back(id);
  return ids;
}

std::string EmbeddedTemplatesHash() {
  // Computed on the first call and kept, as the embedded texts are constant while the program
  // runs.
  static const std::string digest = [] {
    std::vector<EmbeddedTemplate> entries(EmbeddedTemplateTexts().begin(), EmbeddedTemplateTexts().end());
    // Sorting a copy by ID makes the digest independent of the order in the embedded table.
    std::sort(entries.begin(), entries.end(),
              [](const EmbeddedTemplate& a, const EmbeddedTemplate& b) { return a.id < b.id; });
    std::string input;
    for (const EmbeddedTemplate& entry : entries) {
      input.append(entry.id).append("\n").append(entry.text).append("\n");
    }
    return zav::hash_bytes(input);
  }();
  return digest;
}

}  // namespace zav::codegen
