/*
 * Flattens a XEX loaded by the runtime's module loader into one byte vector, indexed by guest
 * address minus image base.
 */
#include "e2e/guest_image.h"

#include <algorithm>

#include "codegen/image/binary_view.h"
#include "zav/error_codes.h"
#include "zav/runtime/xex_module.h"

namespace e2e {

zav::Expected<LoadedImage> LoadImage(const std::filesystem::path& xex) {
  auto module = zav::runtime::XexModule::LoadFile(xex, "default.xex");
  if (!module) return zav::MakeError(zav::error_code::kOperationFailed, "cannot load {}: {}", xex.string(), module.error().message);
  const auto view = zav::codegen::BinaryView::fromModule(**module);
  LoadedImage image;
  image.base = view.base;
  // Zero fill comes first, so gaps that no section covers read as zero.
  image.bytes.assign(view.image_size, 0);
  for (const auto& section : view.sections) {
    // With base 0x82000000, a section at 0x82010000 lands at offset 0x10000.
    std::copy_n(section.data, section.size, image.bytes.begin() + (section.address - view.base));
    if (section.name == ".data") image.writable.push_back({section.address, section.size});
  }
  return image;
}

}  // namespace e2e
