/*
 * Generates a PowerPC assembly program that runs snippets on prepared inputs, builds it with
 * external tools and runs it under qemu. ProgramText puts the data of each run into tables and
 * emits a straight-line driver that patches memory, loads the registers, calls the snippet, saves
 * the registers and writes a record. BuildGuestProgram assembles and links that text, then reads
 * the linked file back to learn where the snippets lie, which words they hold and which address
 * each run returns to. RunGuestProgram needs the ELF file that BuildGuestProgram has made. The
 * emitted routines share fixed registers (r31 as block pointer, r30 as scratch), so the order of
 * the emitted steps matters.
 */
#include "groundtruth/guest_program.h"

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "groundtruth/native/gt_layout.h"
#include "groundtruth/native/gt_wire.h"
#include "zav/error_codes.h"

namespace gt {
namespace {

using namespace std::chrono_literals;

// Bounds each single call of the assembler, linker, nm and objcopy, while the next limit covers
// one whole qemu process with all the runs of its mode.
constexpr auto kToolTimeout = 60s;
constexpr auto kRunTimeout = 20s;
// The output record's state block lies 16-byte aligned (stvx needs it) after
// 12 bytes of padding and the run index.
constexpr uint32_t kOutPadding = 12;

// Mnemonics and slot offsets of the mode: a 32-bit guest keeps the low word
// of each 8-byte slot.
struct Width {
  const char* load;
  const char* store;
  uint32_t low;
};

// The guest is big-endian, so the low word of an 8-byte slot starts 4 bytes in; a 64-bit guest
// moves the whole slot from offset 0.
Width WidthOf(Mode mode) { return mode == Mode::k64 ? Width{"ld", "std", 0} : Width{"lwz", "stw", 4}; }

// Packs the bytes big-endian into .long words and fills a short tail with zeros: 01 02 03 04 05
// becomes 0x01020304,0x05000000. Empty input emits nothing.
void EmitWords(std::ostringstream& s, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t word = 0;
    for (size_t b = 0; b < 4; ++b) word = word << 8 | (i + b < bytes.size() ? bytes[i + b] : 0);
    s << (i % 32 == 0 ? "\t.long " : ",") << fmt::format("0x{:08X}", word);
    // Eight words make a line: offset 28 is the eighth word of a 32-byte group, and the second
    // test ends a shorter last line.
    if (i % 32 == 28 || i + 4 >= bytes.size()) s << '\n';
  }
}

// addi sign-extends its low half, which @ha makes up for: 0x10018000 becomes lis 0x1002 and addi
// -0x8000. reg must not be 0, because addi reads r0 there as the constant zero.
void EmitAddress(std::ostringstream& s, int reg, const std::string& symbol) {
  s << fmt::format("\tlis r{0}, {1}@ha\n\taddi r{0}, r{0}, {1}@l\n", reg, symbol);
}

// gt_load_state (r31: input block) sets every register the block holds and
// r31 last; gt_save_state (r31: output block; the snippet's r31 and LR in the
// scratch area) stores them back.
void EmitStateRoutines(std::ostringstream& s, Width w) {
  using namespace wire;
  s << "gt_load_state:\n";
  // f0 only carries the FPSCR value here, so this comes before the loop that gives f0 its own
  // input.
  s << fmt::format("\tlfd f0, {}(r31)\n\tmtfsf 0xff, f0\n", kFpscrOffset);
  // VSCR: the non-Java bit (0x00010000) set, as translated vector code
  // flushes denormals; v0 and v1 are loaded after it.
  s << "\tvspltisw v0, 1\n\tvspltisw v1, -16\n\tvslw v0, v0, v1\n\tmtvscr v0\n";
  for (int i = 0; i < 32; ++i) s << fmt::format("\tlfd f{}, {}(r31)\n", i, kFprOffset + 8 * i);
  // lvx has no displacement form, so r30 holds the offset. It is free for that until the last loop
  // loads its real value.
  for (int i = 0; i < 32; ++i) {
    s << fmt::format("\tli r30, {}\n\tlvx v{}, r31, r30\n", kVrOffset + 16 * i, i);
  }
  s << fmt::format("\tlwz r30, {}(r31)\n\tmtcrf 0xff, r30\n", kCrOffset);
  s << fmt::format("\t{} r30, {}(r31)\n\tmtxer r30\n", w.load, kXerOffset + w.low);
  s << fmt::format("\t{} r30, {}(r31)\n\tmtctr r30\n", w.load, kCtrOffset + w.low);
  // The general registers come last because r30 was scratch until now. Ascending order makes r31,
  // the base of all these loads, the very last one.
  for (int i = 0; i < 32; ++i) s << fmt::format("\t{} r{}, {}(r31)\n", w.load, i, kGprOffset + 8 * i + w.low);
  s << "\tblr\n";

  s << "gt_save_state:\n";
  // r0 to r30 are stored first, which frees r30 as scratch for the rest. r31 holds the block
  // address here, so its snippet value is fetched from the scratch area further down.
  for (int i = 0; i < 31; ++i) s << fmt::format("\t{} r{}, {}(r31)\n", w.store, i, kGprOffset + 8 * i + w.low);
  s << fmt::format("\tmfcr r30\n\tstw r30, {}(r31)\n", kCrOffset);
  s << fmt::format("\tmfxer r30\n\t{} r30, {}(r31)\n", w.store, kXerOffset + w.low);
  s << fmt::format("\tmfctr r30\n\t{} r30, {}(r31)\n", w.store, kCtrOffset + w.low);
  for (int i = 0; i < 32; ++i) s << fmt::format("\tstfd f{}, {}(r31)\n", i, kFprOffset + 8 * i);
  // mffs overwrites f0, so it has to follow the loop that stores f0.
  s << fmt::format("\tmffs f0\n\tstfd f0, {}(r31)\n", kFpscrOffset);
  for (int i = 0; i < 32; ++i) {
    s << fmt::format("\tli r30, {}\n\tstvx v{}, r31, r30\n", kVrOffset + 16 * i, i);
  }
  // A base of (0) means the constant zero, not r0, so the scratch slots are reached by absolute
  // address without another register.
  s << fmt::format("\t{0} r30, {1}(0)\n\t{2} r30, {3}(r31)\n", w.load, kScratchBase + w.low, w.store,
                   kGprOffset + 8 * 31 + w.low);
  s << fmt::format("\t{0} r30, {1}(0)\n\t{2} r30, {3}(r31)\n", w.load, kScratchBase + 8 + w.low,
                   w.store, kLrOffset + w.low);
  s << "\tblr\n";
}

// gt_trap_handler, the handler of SIGTRAP (r5: its ucontext), counts the
// trap at kTrapCountAddress and resumes after the trapping instruction, whose
// address the saved NIP holds: in 32-bit mode through uc_regs (offset 48) at
// word 32 of the register block, in 64-bit mode through the sigcontext's regs
// (offset 224) at doubleword 32.
void EmitTrapHandler(std::ostringstream& s, Mode mode) {
  const bool wide = mode == Mode::k64;
  s << "gt_trap_handler:\n";
  // Adding 4 steps over the trap; otherwise the return from the handler would execute it again. r6
  // and r7 may be changed freely, since the interrupted registers are restored from the signal
  // frame.
  s << fmt::format("\t{0} r6, {1}(r5)\n\t{0} r7, {2}(r6)\n\taddi r7, r7, 4\n\t{3} r7, {2}(r6)\n",
                   wide ? "ld" : "lwz", wide ? 224 : 48, wide ? 256 : 128, wide ? "std" : "stw");
  s << fmt::format("\tlwz r7, {0}(0)\n\taddi r7, r7, 1\n\tstw r7, {0}(0)\n\tblr\n", kTrapCountAddress);
}

// rt_sigaction(SIGTRAP, gt_trap_action, 0, 8) with SA_SIGINFO.
void EmitTrapSetup(std::ostringstream& s, Mode mode) {
  EmitAddress(s, 4, "gt_trap_action");
  s << "\tli r0, 173\n\tli r3, 5\n\tli r5, 0\n\tli r6, 8\n\tsc\n";
  // .pushsection lets the structure go into the data section in the middle of _start, and
  // .popsection resumes the code there.
  s << "\t.pushsection .gtdata,\"aw\",@progbits\n\t.balign 8\ngt_trap_action:\n";
  // The fields are handler, flags (4 is SA_SIGINFO), restorer and an 8-byte mask. The mask takes
  // one doubleword in 64-bit mode but two words in 32-bit mode, hence four values against five.
  s << (mode == Mode::k64 ? "\t.quad gt_trap_handler, 4, 0, 0\n" : "\t.long gt_trap_handler, 4, 0, 0, 0\n");
  s << "\t.popsection\n";
}

// gt_apply_patches (r3: patch list) and gt_copy_watch (r3: watch list, r7:
// destination); both use r3 to r7 and CTR.
void EmitMemoryRoutines(std::ostringstream& s) {
  // An entry is address, length and data padded to four bytes; length 0 ends the list. That test
  // must precede mtctr, as bdnz would wrap a zero counter and go on copying. The last step rounds
  // r3 up: data ending at offset 13 continues at 16.
  s << "gt_apply_patches:\n"
       "1:\tlwz r4, 0(r3)\n\tlwz r5, 4(r3)\n\taddi r3, r3, 8\n\tcmpwi r5, 0\n\tbeqlr\n\tmtctr r5\n"
       "2:\tlbz r6, 0(r3)\n\tstb r6, 0(r4)\n\taddi r3, r3, 1\n\taddi r4, r4, 1\n\tbdnz 2b\n"
       "\taddi r3, r3, 3\n\trlwinm r3, r3, 0, 0, 29\n\tb 1b\n";
  // Watch entries carry no data, so r3 needs no rounding here. r7 runs on across entries, which
  // packs the watched bytes without gaps.
  s << "gt_copy_watch:\n"
       "1:\tlwz r4, 0(r3)\n\tlwz r5, 4(r3)\n\taddi r3, r3, 8\n\tcmpwi r5, 0\n\tbeqlr\n\tmtctr r5\n"
       "2:\tlbz r6, 0(r4)\n\tstb r6, 0(r7)\n\taddi r4, r4, 1\n\taddi r7, r7, 1\n\tbdnz 2b\n"
       "\tb 1b\n";
}

std::string ProgramText(Mode mode, const std::vector<std::string>& snippets,
                        const std::vector<Run>& runs) {
  using namespace wire;
  const Width w = WidthOf(mode);
  std::ostringstream s;
  // ELFv2 has no function descriptors, so gt_trap_action can hold the plain address of the
  // handler.
  if (mode == Mode::k64) s << "\t.abiversion 2\n";
  // Sections marked @nobits take address space but no file bytes, and start out zeroed.
  s << fmt::format("\t.section .gtlow,\"aw\",@nobits\n\t.space 0x{:X}\n", kScratchBase + 0x1000);
  s << fmt::format("\t.section .gtwin,\"aw\",@nobits\n\t.space 0x{:X}\n", kDataWindowSize);

  s << "\t.section .gtdata,\"aw\",@progbits\n";
  for (size_t k = 0; k < runs.size(); ++k) {
    const Run& run = runs[k];
    // lvx drops the low four address bits, so a block off a 16-byte boundary would load its
    // vectors from the wrong place.
    s << fmt::format("\t.balign 16\ngt_in_{}:\n", k);
    EmitWords(s, EncodeState(run.input));
    s << fmt::format("gt_patch_{}:\n", k);
    EmitWords(s, EncodePatchList(run.patches));
    s << fmt::format("gt_watch_{}:\n", k);
    EmitWords(s, EncodeWatchList(run.watches));
    // The record proper starts at the .long with the run index. RecordSize counts those four
    // bytes, so the space behind it is 4 less.
    s << fmt::format("\t.balign 16\ngt_out_{}:\n\t.space {}\n\t.long {}\n\t.space {}\n", k, kOutPadding, k,
                     RecordSize(run) - 4);
  }

  s << "\t.text\n\t.globl _start\n_start:\n";
  EmitTrapSetup(s, mode);
  // Records come out in the order of runs. Memory is not reset between runs: a run sees what
  // earlier ones left, apart from what its own patches overwrite.
  for (size_t k = 0; k < runs.size(); ++k) {
    // Patching comes before loading the state because it uses r3 to r7 and CTR.
    EmitAddress(s, 3, fmt::format("gt_patch_{}", k));
    s << "\tbl gt_apply_patches\n";
    EmitAddress(s, 31, fmt::format("gt_in_{}", k));
    s << "\tbl gt_load_state\n";
    // The bl leaves the address of gt_ret_k in LR, which is why that label follows it directly and
    // is later reported as the run's return address.
    s << fmt::format("\tbl gt_case_{}\ngt_ret_{}:\n", runs[k].case_index, k);
    // r31 is saved first so that it can then carry LR, and LR must be read before the next bl
    // replaces it. No other register is touched, as all still hold results.
    s << fmt::format("\t{} r31, {}(0)\n\tmflr r31\n\t{} r31, {}(0)\n", w.store, kScratchBase + w.low,
                     w.store, kScratchBase + 8 + w.low);
    EmitAddress(s, 31, fmt::format("gt_out_{}+{}", k, kOutPadding + 4));
    s << "\tbl gt_save_state\n";
    // Watches are copied only once the registers are saved, since the copy changes r3 to r7 and
    // CTR.
    EmitAddress(s, 3, fmt::format("gt_watch_{}", k));
    EmitAddress(s, 7, fmt::format("gt_out_{}+{}", k, kOutPadding + 4 + kStateSize));
    s << "\tbl gt_copy_watch\n";
    s << "\tli r0, 4\n\tli r3, 1\n";  // write(1, record, size)
    EmitAddress(s, 4, fmt::format("gt_out_{}+{}", k, kOutPadding));
    // ori does not sign-extend, so the plain halves are right here, unlike in EmitAddress: a size
    // of 0x18000 splits into 1 and 0x8000.
    s << fmt::format("\tlis r5, {}\n\tori r5, r5, {}\n\tsc\n", RecordSize(runs[k]) >> 16,
                     RecordSize(runs[k]) & 0xFFFF);
  }
  s << "\tli r0, 234\n\tli r3, 0\n\tsc\n";  // exit_group(0)
  EmitStateRoutines(s, w);
  EmitMemoryRoutines(s);
  EmitTrapHandler(s, mode);

  // A section of their own lets the linker place the snippets at kCodeBase and lets objcopy
  // extract them alone.
  s << "\t.section .gtcases,\"ax\",@progbits\n";
  // Every snippet is emitted, even one that no run of this mode calls, which keeps the addresses
  // equal in both modes. The end label stands before the next alignment padding, so padding is not
  // taken for code.
  for (size_t c = 0; c < snippets.size(); ++c) {
    s << fmt::format("\t.balign 16\ngt_case_{}:\n", c) << snippets[c];
    s << fmt::format("\ngt_case_{}_end:\n", c);
  }
  return s.str();
}

// Reads three fields at a time, so it relies on each nm line having an address, as in a fully
// linked program.
zav::Expected<std::map<std::string, uint64_t>> ReadSymbols(const Toolchain& tools,
                                                           const std::filesystem::path& elf) {
  auto result = RunProcess({tools.nm, elf.string()}, kToolTimeout);
  if (!result) return std::unexpected(result.error());
  if (!result->ok()) return zav::MakeError(zav::error_code::kInconsistentProject, "nm failed: {}", result->err);
  std::map<std::string, uint64_t> symbols;
  std::istringstream lines(result->out);
  std::string address, type, name;
  while (lines >> address >> type >> name) symbols[name] = std::stoull(address, nullptr, 16);
  return symbols;
}

zav::Expected<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return zav::MakeError(zav::error_code::kOperationFailed, "cannot read {}", path.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

zav::Expected<GuestProgram> BuildGuestProgram(const Toolchain& tools, Mode mode,
                                              const std::vector<std::string>& snippets,
                                              const std::vector<Run>& runs,
                                              const std::filesystem::path& dir) {
  const std::string stem = fmt::format("guest{}", ModeName(mode));
  const std::filesystem::path source = dir / (stem + ".s");
  const std::filesystem::path object = dir / (stem + ".o");
  GuestProgram program;
  program.mode = mode;
  program.elf = dir / (stem + ".elf");
  {
    // The stream lives in its own block so that the file is closed and flushed before the
    // assembler opens it.
    std::ofstream out(source, std::ios::binary);
    out << ProgramText(mode, snippets, runs);
    if (!out) return zav::MakeError(zav::error_code::kOperationFailed, "cannot write {}", source.string());
  }
  const bool wide = mode == Mode::k64;
  // -many accepts instructions of any PowerPC model, and -mregnames allows names such as r31 and
  // v0 that the emitted text uses.
  if (auto done = RunTool({tools.assembler, wide ? "-a64" : "-a32", "-many", "-mregnames", "-o",
                           object.string(), source.string()}, kToolTimeout);
      !done) {
    return std::unexpected(done.error());
  }
  if (auto done = RunTool({tools.linker, "-m", wide ? "elf64ppc" : "elf32ppc", "-static",
                           "--no-warn-rwx-segments", "-e", "_start",
                           fmt::format("--section-start=.gtlow=0x{:X}", kLowWindowBase),
                           fmt::format("--section-start=.gtdata=0x{:X}", kTableBase),
                           fmt::format("--section-start=.gtwin=0x{:X}", kDataWindowBase),
                           fmt::format("--section-start=.text=0x{:X}", kDriverBase),
                           fmt::format("--section-start=.gtcases=0x{:X}", kCodeBase), "-o",
                           program.elf.string(), object.string()}, kToolTimeout);
      !done) {
    return std::unexpected(done.error());
  }

  auto symbols = ReadSymbols(tools, program.elf);
  if (!symbols) return std::unexpected(symbols.error());
  const std::filesystem::path code = dir / (stem + ".code");
  if (auto done = RunTool({tools.objcopy, "-O", "binary", "--only-section=.gtcases",
                           program.elf.string(), code.string()}, kToolTimeout);
      !done) {
    return std::unexpected(done.error());
  }
  auto bytes = ReadFileBytes(code);
  if (!bytes) return std::unexpected(bytes.error());
  // The native driver fills its dispatch table only for addresses inside this window.
  if (bytes->size() > kCodeSize) return zav::MakeError(zav::error_code::kInconsistentProject, "the snippets take more than 0x{:X} bytes", kCodeSize);

  for (size_t c = 0; c < snippets.size(); ++c) {
    const uint64_t start = (*symbols)[fmt::format("gt_case_{}", c)];
    const uint64_t end = (*symbols)[fmt::format("gt_case_{}_end", c)];
    Snippet snippet;
    snippet.address = static_cast<uint32_t>(start);
    // Takes whole words only: a snippet from 0x82000010 to 0x8200001A gives the two words at
    // 0x82000010 and 0x82000014.
    for (uint64_t a = start; a + 4 <= end; a += 4) {
      // The extracted image begins at kCodeBase, so address 0x82000010 is byte 0x10 of the file.
      const uint8_t* p = bytes->data() + (a - kCodeBase);
      snippet.words.push_back(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
    }
    program.snippets.push_back(std::move(snippet));
  }
  for (size_t k = 0; k < runs.size(); ++k) {
    program.return_addresses.push_back((*symbols)[fmt::format("gt_ret_{}", k)]);
  }
  return program;
}

zav::Expected<ProcessResult> RunGuestProgram(const Toolchain& tools, const GuestProgram& program) {
  // A guest base above the low 4 GiB of the host lets the program map its low
  // window at guest address 0 whatever the host's lowest mappable address.
  const bool wide = program.mode == Mode::k64;
  // Both CPU models have the AltiVec unit that the state routines and vector snippets need.
  return RunProcess({wide ? tools.qemu64 : tools.qemu32, "-cpu", wide ? "970" : "7400", "-B",
                     "0x200000000", program.elf.string()},
                    kRunTimeout);
}

}  // namespace gt
