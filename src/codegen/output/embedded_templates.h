#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zav::codegen {

// One template compiled into the toolkit: its id and its text, both views
// of constant program data.
struct EmbeddedTemplate {
  std::string_view id;
  std::string_view text;
};

// Every file below src/codegen/output/templates, in id order; defined by the
// source that the build generates from those files (embed_templates.cmake).
std::span<const EmbeddedTemplate> EmbeddedTemplateTexts();

// The process-wide table from id to text, built once on first use.
const std::unordered_map<std::string, std::string_view>& EmbeddedTemplates();

}  // namespace zav::codegen
