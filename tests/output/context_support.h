#pragma once

// Codegen contexts built in memory for the writer and template tests.

#include <cstdint>
#include <string>
#include <vector>

#include "codegen/graph/codegen_context.h"

namespace zav::codegen::testing_support {

struct SectionSpec {
  uint32_t address;
  uint32_t size;
  bool executable;
};

// A context over a view with these sections (no bytes), the image at base
// 0x82000000 of size 0x10000 and the given entry point.
inline CodegenContext MakeContext(const std::vector<SectionSpec>& sections, uint32_t entry,
                                  std::string project = "game") {
  BinaryView view;
  view.base = 0x82000000;
  view.image_size = 0x10000;
  view.entry_point = entry;
  for (const SectionSpec& spec : sections) {
    BinaryView::Section section;
    section.address = spec.address;
    section.size = spec.size;
    section.executable = spec.executable;
    view.sections.push_back(section);
  }
  CodegenConfig config;
  config.project_name = std::move(project);
  CodegenContext context(std::move(view), std::move(config));
  context.image = {"xex", context.view.base, entry, context.view.image_size};
  return context;
}

}  // namespace zav::codegen::testing_support
