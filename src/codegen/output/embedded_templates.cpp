/*
 * Copies the ids into map keys on the first call while the texts stay views; if an id repeats,
 * emplace keeps the first entry.
 */
#include "codegen/output/embedded_templates.h"

namespace zav::codegen {

const std::unordered_map<std::string, std::string_view>& EmbeddedTemplates() {
  static const std::unordered_map<std::string, std::string_view> table = [] {
    std::unordered_map<std::string, std::string_view> entries;
    for (const EmbeddedTemplate& entry : EmbeddedTemplateTexts()) {
      entries.emplace(std::string(entry.id), entry.text);
    }
    return entries;
  }();
  return table;
}

}  // namespace zav::codegen
