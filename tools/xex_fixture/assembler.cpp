/*
 * Turns a fixture's assembly text into a linked ELF image by running the PowerPC cross tools. The
 * import slots and thunks are generated as assembly and appended to the fixture's own code, and a
 * generated linker script fixes where the sections land. Source, script, object, linked file and
 * log share one work folder under fixed names, so concurrent builds need separate folders.
 */
#include "assembler.h"

#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "process.h"

namespace zav::fixture {
namespace {

constexpr uint32_t kThunkMtctr = 0x7D6903A6;
constexpr uint32_t kThunkBctr = 0x4E800420;

std::string ImportAssembly(const FixtureSpec& spec) {
  std::string text = "\n\t.section .xexfix_thunks,\"ax\",@progbits\n\t.balign 16\n";
  std::string slots = "\n\t.section .xexfix_slots,\"aw\",@progbits\n\t.balign 4\n";
  for (size_t library = 0; library < spec.libraries.size(); ++library) {
    for (const ImportSpec& import : spec.libraries[library].imports) {
      // Library index in the upper half, ordinal in the lower: ordinal 0x190 of library 1 gives
      // 0x00010190, and its thunk starts with 0x01010190. The index is the library's position in
      // the description.
      const uint32_t record = (static_cast<uint32_t>(library) << 16) | import.ordinal;
      slots += fmt::format("{}:\n\t.long 0x{:08X}\n", SlotLabel(import), record);
      // A variable import gets a slot alone. A function import also gets a thunk of four words, 16
      // bytes, under its own label.
      if (import.is_function) {
        text += fmt::format("{}:\n\t.long 0x{:08X}, 0, 0x{:08X}, 0x{:08X}\n", import.label,
                            0x01000000 | record, kThunkMtctr, kThunkBctr);
      }
    }
  }
  return text + slots;
}

// Braces are doubled because fmt treats single ones as placeholders. The .bss input goes into
// .data, so zeroed variables become part of that section. With base 0x82000000 and 64 KiB pages,
// .text starts at 0x82010000.
std::string LinkerScript(const FixtureSpec& spec) {
  return fmt::format(
      "SECTIONS {{\n"
      "  .text 0x{0:X} : {{ *(.text) *(.text.*) *(.xexfix_thunks) }}\n"
      "  .rdata ALIGN(0x{1:X}) : {{ *(.rdata) *(.rdata.*) *(.rodata) *(.rodata.*) }}\n"
      "  .data ALIGN(0x{1:X}) : {{ *(.data) *(.data.*) *(.sdata) *(.sdata.*) *(.xexfix_slots)"
      " *(.bss) *(.bss.*) *(.sbss) *(COMMON) }}\n"
      "  /DISCARD/ : {{ *(.comment) *(.note*) *(.gnu.attributes) *(.PPC.EMB.apuinfo) }}\n"
      "}}\n",
      uint64_t{spec.base} + spec.page_size, spec.page_size);
}

}  // namespace

std::string SlotLabel(const ImportSpec& import) { return "__imp_" + import.label; }

Expected<void> WriteText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  // A failed open, write or flush leaves the stream in a failed state, so the one check after
  // closing covers all three.
  file.close();
  if (!file) return MakeError(zav::error_code::kOperationFailed, "cannot write {}", path.string());
  return {};
}

Expected<void> WriteBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  return WriteText(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string AssemblerQuoted(const std::filesystem::path& path) {
  std::string text = "\"";
  for (const char c : path.string()) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + "\"";
}

Expected<ElfImage> AssembleAndLink(const FixtureSpec& spec, const std::filesystem::path& work) {
  const std::filesystem::path source = work / "fixture.s";
  const std::filesystem::path object = work / "fixture.o";
  const std::filesystem::path script = work / "fixture.ld";
  const std::filesystem::path linked = work / "fixture.elf";
  const std::filesystem::path log = work / "tool.log";
  // The generated text begins with a newline, so it cannot run into a last source line that lacks
  // one.
  if (auto ok = WriteText(source, spec.assembly + ImportAssembly(spec)); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = WriteText(script, LinkerScript(spec)); !ok) return std::unexpected(ok.error());
  if (auto ok = RunProgram({"powerpc-linux-gnu-as", "-a32", "-mbig", "-many", "-mregnames", "-o",
                            object.string(), source.string()},
                           log);
      !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = RunProgram({"powerpc-linux-gnu-ld", "-N", "--no-warn-rwx-segments", "-T",
                            script.string(), "-o", linked.string(), object.string()},
                           log);
      !ok) {
    return std::unexpected(ok.error());
  }
  // A file that cannot be opened yields no bytes, which leaves the outcome to ReadElf.
  std::ifstream file(linked, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  return ReadElf(bytes);
}

}  // namespace zav::fixture
