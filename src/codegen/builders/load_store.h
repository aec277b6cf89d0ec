#pragma once

#include <span>
#include <string_view>

#include "codegen/builders/builder_row.h"

namespace zav::codegen {

// The update forms: the effective address goes into ea, the access uses it,
// and RA (operand 2 of D-form, operand 1 of X-form) receives it last. They
// never use the device macros, except the indexed store, which takes
// `device_macro` when the access tests as a device access.
void emitLoadWithUpdate(BuilderContext& c, std::string_view macro);
void emitLoadWithUpdateIndexed(BuilderContext& c, std::string_view macro);
void emitStoreWithUpdate(BuilderContext& c, std::string_view macro, std::string_view view);
void emitStoreWithUpdateIndexed(BuilderContext& c, std::string_view macro, std::string_view device_macro,
                                std::string_view view);

// Sign-extending loads: the loaded value cast to `cast_type` ("int16_t",
// "int32_t") into the whole register.
void emitLoadSignExtended(BuilderContext& c, std::string_view cast_type, std::string_view macro);
void emitLoadSignExtendedIndexed(BuilderContext& c, std::string_view cast_type, std::string_view macro);

// The scalar load and store builders, load immediate and store multiple.
std::span<const BuilderRow> LoadStoreBuilders();

}  // namespace zav::codegen
