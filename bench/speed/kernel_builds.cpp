/*
 * Turns one kernel source into two programs, one for the guest and one for the host. The guest
 * path is a chain of files in one folder: kernels.c becomes kernels.s, then default.xex, then the
 * loaded image.bin, and at last guest.elf around that image. Two numbers travel beside the files,
 * the entry address and the image base, and the final link needs both. The host path is
 * independent and shares just the source and the command-line helper. The first failure ends a
 * build and is returned to the caller.
 */
#include "kernel_builds.h"

#include <string>
#include <vector>

#include "assembler.h"
#include "builder.h"
#include "process.h"
#include "programs/kernels.h"
#include "zav/error_codes.h"
#include "zav/runtime/xex_module.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using zav::fixture::WriteBytes;
using zav::fixture::WriteText;

// The kernels as guest code, compiled like the end-to-end corpus: a 32-bit
// processor that qemu-ppc runs (no vector unit), absolute addresses, no small
// data, no C library, no lmw/stmw; -O2 as a title is built. Contraction of
// multiply-add is off so that the guest, the translation and the native
// build compute the same doubles.
const std::vector<std::string> kGuestFlags = {"-O2",
                                              "-fno-pic",
                                              "-fno-pie",
                                              "-msdata=none",
                                              "-mcpu=7400",
                                              "-mno-altivec",
                                              "-mabi=altivec",
                                              "-mno-vrsave",
                                              "-ffreestanding",
                                              "-fno-tree-loop-distribute-patterns",
                                              "-mno-multiple",
                                              "-fno-asynchronous-unwind-tables",
                                              "-fno-stack-protector",
                                              "-ffp-contract=off",
                                              "-Wall",
                                              "-Werror"};

// The host build: the compiler, optimisation level and instruction set of
// generated code (the SDK's settings), the same freestanding kernels.
const std::vector<std::string> kNativeFlags = {"-O2",   "-msse4.1", "-ffreestanding", "-ffp-contract=off",
                                               "-Wall", "-Werror"};

// Takes a by value, so appending leaves the shared flag lists unchanged. Order is kept, b after a:
// the nested calls put the program and its output first, then the flags, then the source.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The executable from the kernels' assembly; its entry point, bench_run,
// in *entry.
zav::Expected<void> BuildExecutable(const Tools& tools, const fs::path& dir, const fs::path& xex, uint32_t* entry) {
  const fs::path assembly = dir / "kernels.s";
  // -S stops at assembly, the form in which the fixture builder is given the kernels.
  if (auto compiled = RunTool(Concat({tools.guest_gcc, "-S", "-o", assembly.string()},
                                     Concat(kGuestFlags, {(tools.programs_dir / "kernels.c").string()})));
      !compiled) {
    return std::unexpected(compiled.error());
  }
  // The project text names kernels.s without a folder, so the compile step above must have written
  // it to dir first.
  auto built = zav::fixture::BuildXexIn("asm_file kernels.s\nentry bench_run\n", dir, dir / "fixture");
  if (!built) return std::unexpected(built.error());
  if (auto written = WriteBytes(xex, built->bytes); !written) return written;
  // A missing symbol is no error here: *entry just keeps the caller's value. BuildGuest relies on
  // that by starting it at 0 and testing it afterwards.
  if (const zav::fixture::ElfSymbol* run = built->linked.FindSymbol("bench_run")) *entry = run->value;
  return {};
}

// The image as the runtime's loader maps it; its base in *base.
zav::Expected<void> ExtractImage(const fs::path& xex, const fs::path& image, uint32_t* base) {
  // Reads the written file back through the loader, so image.bin holds the memory layout and not
  // the executable's container format.
  auto module = zav::runtime::XexModule::LoadFile(xex, "default.xex");
  if (!module) return zav::MakeError(zav::error_code::kOperationFailed, "cannot load {}: {}", xex.string(), module.error().message);
  const auto bytes = (*module)->image();
  *base = (*module)->base_address();
  return WriteBytes(image, bytes);
}

// The image at its base, the work area and the guest stack above it, and a
// start-up that calls bench_run at the entry point's address.
zav::Expected<void> LinkQemuProgram(const Tools& tools, const fs::path& dir, const fs::path& image, uint32_t base,
                                    uint32_t entry, const fs::path& program) {
  const fs::path data = dir / "guest_data.s";
  // The image section is writable and executable because code and data sit in it together. The
  // work section is nobits and takes no room in the file. Its size is 0x40800000 - 0x40000000 =
  // 0x800000 bytes, 8 MB: the kernels' 4 MB work area and another 4 MB above it for the stack.
  if (auto written = WriteText(data, fmt::format("\t.section .benchimage,\"awx\",@progbits\n\t.incbin {}\n"
                                                 "\t.section .benchwork,\"aw\",@nobits\n\t.space 0x{:X}\n"
                                                 "\t.section .note.GNU-stack,\"\",@progbits\n",
                                                 zav::fixture::AssemblerQuoted(image),
                                                 BENCH_GUEST_STACK_TOP - BENCH_GUEST_WORK));
      !written) {
    return written;
  }
  // These flags affect the start-up code alone. The kernels arrive as finished bytes in the image
  // and keep the code that kGuestFlags gave them.
  const std::vector<std::string> flags = {"-O2",
                                          "-fno-pic",
                                          "-fno-pie",
                                          "-msdata=none",
                                          "-mcpu=7400",
                                          "-ffreestanding",
                                          "-fno-stack-protector",
                                          "-Wall",
                                          "-Werror",
                                          "-I" + tools.programs_dir.string()};
  std::vector<std::string> objects;
  for (const fs::path& source : {tools.programs_dir / "guest_main.c", tools.programs_dir / "guest_start.S", data}) {
    // filename() drops the source's folder, so objects land in dir and not beside the sources:
    // guest_main.c gives dir/guest_main.o.
    objects.push_back((dir / source.filename()).replace_extension(".o").string());
    if (auto compiled =
            RunTool(Concat({tools.guest_gcc, "-c", "-o", objects.back()}, Concat(flags, {source.string()})));
        !compiled) {
      return compiled;
    }
  }
  // guest_main.c calls bench_run without defining it, and --defsym gives that name the entry
  // address. The kernels use absolute addresses, so the image has to sit exactly at its base: with
  // base 0x82000000 and entry 0x82010000, the call reaches byte 0x10000 of image.bin. The work
  // section must likewise start at BENCH_GUEST_WORK, the pointer that guest_main passes.
  return RunTool(
      Concat({tools.guest_ld, "-m", "elf32ppc", "-static", "-e", "_start", "--section-start=.text=0x81000000",
              fmt::format("--section-start=.benchwork=0x{:X}", BENCH_GUEST_WORK),
              fmt::format("--section-start=.benchimage=0x{:X}", base), fmt::format("--defsym=bench_run=0x{:X}", entry),
              "-o", program.string()},
             objects));
}

}  // namespace

zav::Expected<GuestBuild> BuildGuest(const Tools& tools, const fs::path& dir) {
  GuestBuild build{dir / "default.xex", dir / "image.bin", dir / "guest.elf"};
  // An entry of 0 means that the symbol was not found.
  uint32_t entry = 0, base = 0;
  if (auto built = BuildExecutable(tools, dir, build.xex, &entry); !built) return std::unexpected(built.error());
  // Tested before linking, because the linker would accept a bench_run defined as 0 and the
  // program would then call address 0.
  if (entry == 0) return zav::MakeError(zav::error_code::kInconsistentProject, "the kernels define no bench_run");
  if (auto extracted = ExtractImage(build.xex, build.image, &base); !extracted) {
    return std::unexpected(extracted.error());
  }
  if (auto linked = LinkQemuProgram(tools, dir, build.image, base, entry, build.qemu_program); !linked) {
    return std::unexpected(linked.error());
  }
  return build;
}

zav::Expected<fs::path> BuildNative(const Tools& tools, const fs::path& dir) {
  const fs::path kernels = dir / "kernels_native.o";
  const fs::path program = dir / "native";
  // Compiled apart from the main program so that -ffreestanding covers just the kernels;
  // native_main.c needs the C library. As no link-time optimisation is requested, the separate
  // object also keeps bench_run from being inlined into main.
  if (auto compiled = RunTool(Concat({tools.clang, "-c", "-o", kernels.string()},
                                     Concat(kNativeFlags, {(tools.programs_dir / "kernels.c").string()})));
      !compiled) {
    return std::unexpected(compiled.error());
  }
  if (auto linked = RunTool({tools.clang, "-O2", "-Wall", "-Werror", "-o", program.string(),
                             (tools.programs_dir / "native_main.c").string(), kernels.string()});
      !linked) {
    return std::unexpected(linked.error());
  }
  return program;
}

}  // namespace bench
