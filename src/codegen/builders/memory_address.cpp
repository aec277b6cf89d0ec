/*
 * Builds the C++ text of a guest effective address from an instruction's operands. The plain forms
 * append to the caller's string, each with a wrapper that returns a new one, and leave out a base
 * register numbered 0; the update forms print the base whatever its number.
 */
#include "codegen/builders/memory_address.h"

namespace zav::codegen {
namespace {

// The name tables hold GPRs 0 to 31, so a larger number goes through r instead of a view.
void AppendGpr(std::string& out, const BuilderContext& c, uint32_t n) {
  if (n < 32) {
    out += c.rView(n);
  } else {
    out += c.r(n);
  }
}

}  // namespace

void AppendDisplacementAddress(std::string& out, const BuilderContext& c) {
  const uint32_t base = c.operand(2);
  if (base != 0) {
    AppendGpr(out, c, base);
    out += std::string_view(".u32 + ");
  }
  // The cast makes a negative displacement print signed: 0xFFFFFFF8 becomes -8.
  AppendPiece(out, static_cast<int32_t>(c.operand(1)));
}

std::string DisplacementAddress(const BuilderContext& c) {
  std::string text;
  AppendDisplacementAddress(text, c);
  return text;
}

void AppendIndexedAddress(std::string& out, const BuilderContext& c) {
  const uint32_t ra = c.operand(1);
  if (ra != 0) {
    AppendGpr(out, c, ra);
    out += std::string_view(".u32 + ");
  }
  AppendGpr(out, c, c.operand(2));
  out += std::string_view(".u32");
}

std::string IndexedAddress(const BuilderContext& c) {
  std::string text;
  AppendIndexedAddress(text, c);
  return text;
}

std::string DisplacementUpdateAddress(const BuilderContext& c) {
  std::string text;
  AppendPiece(text, static_cast<int32_t>(c.operand(1)));
  text += " + ";
  text += c.r(c.operand(2));
  text += ".u32";
  return text;
}

std::string IndexedUpdateAddress(const BuilderContext& c) {
  std::string text = c.r(c.operand(1));
  text += ".u32 + ";
  text += c.r(c.operand(2));
  text += ".u32";
  return text;
}

// A name that already starts with ZAV_MM_ matches neither prefix, so a second call changes
// nothing.
std::string DeviceMacro(std::string_view macro) {
  for (std::string_view kind : {std::string_view("LOAD_"), std::string_view("STORE_")}) {
    const std::string prefix = "ZAV_" + std::string(kind);
    if (macro.starts_with(prefix)) return "ZAV_MM_" + std::string(macro.substr(4));
  }
  return std::string(macro);
}

}  // namespace zav::codegen
