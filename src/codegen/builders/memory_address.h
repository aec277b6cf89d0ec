#pragma once

#include <string>
#include <string_view>

#include "codegen/builders/context.h"

// The address texts of the scalar loads and stores.
namespace zav::codegen {

// A D-form address: "base.u32 + D", or the displacement alone when the base
// register (operand 2) is 0. D is printed signed ("ctx.r1.u32 + -8").
std::string DisplacementAddress(const BuilderContext& c);
void AppendDisplacementAddress(std::string& out, const BuilderContext& c);

// An X-form address: "ra.u32 + rb.u32", or "rb.u32" when RA (operand 1) is 0.
std::string IndexedAddress(const BuilderContext& c);
void AppendIndexedAddress(std::string& out, const BuilderContext& c);

// The effective address of an update form, which writes it back into RA:
// "D + ra.u32" (RA in operand 2) or "ra.u32 + rb.u32" (RA in operand 1).
std::string DisplacementUpdateAddress(const BuilderContext& c);
std::string IndexedUpdateAddress(const BuilderContext& c);

// One of the address texts as an argument of an emitted line, written
// straight into the line.
struct AddressText {
  const BuilderContext* context;
  void (*append)(std::string& out, const BuilderContext& c);

  void appendTo(std::string& out) const { append(out, *context); }
};

// The device form of a memory macro: "ZAV_LOAD_..." becomes "ZAV_MM_LOAD_...",
// "ZAV_STORE_..." becomes "ZAV_MM_STORE_..."; other names stay.
std::string DeviceMacro(std::string_view macro);

}  // namespace zav::codegen
