// The native side of the ground-truth harness: runs translated functions on
// the inputs of an input file and writes their results in the layout of
// gt_wire.h to standard output, one record per run, flushed at once so that a
// run that crashes leaves the records before it.
//
// Usage: driver INPUT-FILE

#include <sys/mman.h>

#include <cstdio>
#include <exception>
#include <vector>

#include <xmmintrin.h>

#include "gt_config.h"
#include "gt_functions.h"
#include "gt_wire.h"

namespace {

using namespace gt::wire;

// GT_TEN_REGS(r, 1) pastes the digits together to r10 up to r19. Two uses plus the twelve
// registers written out make 32.
#define GT_TEN_REGS(p, x) &PPCContext::p##x##0, &PPCContext::p##x##1, &PPCContext::p##x##2, \
  &PPCContext::p##x##3, &PPCContext::p##x##4, &PPCContext::p##x##5, &PPCContext::p##x##6,  \
  &PPCContext::p##x##7, &PPCContext::p##x##8, &PPCContext::p##x##9
// Pointers to members let the loops below reach a register by number, although the context has a
// separate named field for each.
PPCRegister PPCContext::* const kGprs[32] = {
    &PPCContext::r0, &PPCContext::r1, &PPCContext::r2, &PPCContext::r3, &PPCContext::r4,
    &PPCContext::r5, &PPCContext::r6, &PPCContext::r7, &PPCContext::r8, &PPCContext::r9,
    GT_TEN_REGS(r, 1), GT_TEN_REGS(r, 2), &PPCContext::r30, &PPCContext::r31};
PPCRegister PPCContext::* const kFprs[32] = {
    &PPCContext::f0, &PPCContext::f1, &PPCContext::f2, &PPCContext::f3, &PPCContext::f4,
    &PPCContext::f5, &PPCContext::f6, &PPCContext::f7, &PPCContext::f8, &PPCContext::f9,
    GT_TEN_REGS(f, 1), GT_TEN_REGS(f, 2), &PPCContext::f30, &PPCContext::f31};
PPCVRegister PPCContext::* const kVrs[32] = {
    &PPCContext::v0, &PPCContext::v1, &PPCContext::v2, &PPCContext::v3, &PPCContext::v4,
    &PPCContext::v5, &PPCContext::v6, &PPCContext::v7, &PPCContext::v8, &PPCContext::v9,
    GT_TEN_REGS(v, 1), GT_TEN_REGS(v, 2), &PPCContext::v30, &PPCContext::v31};
#undef GT_TEN_REGS
PPCCRRegister PPCContext::* const kCrs[8] = {&PPCContext::cr0, &PPCContext::cr1, &PPCContext::cr2,
                                             &PPCContext::cr3, &PPCContext::cr4, &PPCContext::cr5,
                                             &PPCContext::cr6, &PPCContext::cr7};

void LoadState(const uint8_t* block, PPCContext& ctx) {
  for (int i = 0; i < 32; ++i) {
    (ctx.*kGprs[i]).u64 = GetBe64(block + kGprOffset + 8 * i);
    (ctx.*kFprs[i]).u64 = GetBe64(block + kFprOffset + 8 * i);
    // The block has vector bytes in guest order, most significant first, while the context keeps
    // them reversed: block byte 0 goes to u8[15]. StoreState turns them back the same way.
    for (int j = 0; j < 16; ++j) (ctx.*kVrs[i]).u8[15 - j] = block[kVrOffset + 16 * i + j];
  }
  const uint32_t cr = GetBe32(block + kCrOffset);
  // Field 0 is the top nibble: 0x80000002 gives cr0 the value 8, cr7 the value 2 and the others 0.
  for (int i = 0; i < 8; ++i) (ctx.*kCrs[i]).set_raw((cr >> (28 - 4 * i)) & 0xF);
  // Only the three top bits are taken over: 0x20000000 sets ca and clears so and ov.
  const uint32_t xer = uint32_t(GetBe64(block + kXerOffset));
  ctx.xer.so = (xer >> 31) & 1;
  ctx.xer.ov = (xer >> 30) & 1;
  ctx.xer.ca = (xer >> 29) & 1;
  ctx.ctr.u64 = GetBe64(block + kCtrOffset);
  ctx.lr = GetBe64(block + kLrOffset);
  ctx.fpscr.storeFromGuest(uint32_t(GetBe64(block + kFpscrOffset)));
}

void StoreState(PPCContext& ctx, uint8_t* block) {
  for (int i = 0; i < 32; ++i) {
    PutBe64(block + kGprOffset + 8 * i, (ctx.*kGprs[i]).u64);
    PutBe64(block + kFprOffset + 8 * i, (ctx.*kFprs[i]).u64);
    for (int j = 0; j < 16; ++j) block[kVrOffset + 16 * i + j] = (ctx.*kVrs[i]).u8[15 - j];
  }
  uint32_t cr = 0;
  for (int i = 0; i < 8; ++i) cr |= (ctx.*kCrs[i]).raw() << (28 - 4 * i);
  PutBe32(block + kCrOffset, cr);
  PutBe64(block + kXerOffset, ctx.xer.so << 31 | ctx.xer.ov << 30 | ctx.xer.ca << 29);
  PutBe64(block + kCtrOffset, ctx.ctr.u64);
  PutBe64(block + kLrOffset, ctx.lr);
  PutBe64(block + kFpscrOffset, ctx.fpscr.loadFromHost());
}

// Writes the bytes of a patch list into guest memory.
void ApplyPatches(const uint8_t* list, uint8_t* base) {
  for (;;) {
    const uint32_t address = GetBe32(list);
    const uint32_t length = GetBe32(list + 4);
    list += 8;
    if (length == 0) return;
    // The cast wraps the address at 4 GiB, so offset 3 from 0xFFFFFFFE lands at address 1 and
    // never outside the mapping.
    for (uint32_t i = 0; i < length; ++i) base[uint32_t(address + i)] = list[i];
    // The data is padded to a multiple of four: a length of 5 moves on by 8.
    list += PadTo4(length);
  }
}

// A guest value of 0 marks an entry without a guest address, so a lookup of address 0 finds
// nothing.
const GtFunction* FindGuest(uint32_t guest) {
  for (size_t i = 0; i < gt_function_count; ++i) {
    if (gt_functions[i].guest != 0 && gt_functions[i].guest == guest) return &gt_functions[i];
  }
  return nullptr;
}

// A file that cannot be opened gives an empty result, which main catches with its size test.
std::vector<uint8_t> ReadFile(const char* path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  return bytes;
}

}  // namespace

void ppc_trap(PPCContext& ctx, u8* base, u16 trap_type) {
  // The count is kept big-endian in guest memory at the address where the guest's own signal
  // handler counts. The macros need the parameter to be called base. Returning lets the
  // translation go on after the trap, as the guest does.
  ZAV_STORE_U32(gt::kTrapCountAddress, ZAV_LOAD_U32(gt::kTrapCountAddress) + 1);
  switch (trap_type) {
    case 20:
    case 26:
      ZAVCPU_DEBUG("(service trap) {}", ZAV_LOAD_STRING(ctx.r3.u32, ctx.r4.u16));
      break;
    case 0:
    case 22:
      ZAVCPU_WARN("tw/td trap hit (type {})", trap_type);
      break;
    case 25:
      break;
    default:
      ZAVCPU_WARN("Unknown trap type {}", trap_type);
      break;
  }
}

namespace zav::runtime {

// The harness program is the only module: an indirect call to a guest address
// that none of its functions stands for cannot go on.
PPCFunc* ResolveIndirectFunction(uint32_t guest_address) {
  // Reached when the table slot is empty or the target lies outside the table; the scan covers all
  // functions, including those outside the code window.
  if (const GtFunction* function = FindGuest(guest_address)) return function->host;
  std::fprintf(stderr, "indirect call to 0x%08X, which no function of the program stands for\n",
               guest_address);
  std::abort();
}

}  // namespace zav::runtime

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s INPUT-FILE\n", argv[0]);
    return 2;
  }
  const std::vector<uint8_t> input = ReadFile(argv[1]);
  if (input.size() < 4) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  // Any 32-bit guest address falls inside this mapping. Pages start zeroed and get memory only
  // when touched, and MAP_NORESERVE avoids reserving swap for all 4 GiB. Page alignment also meets
  // the 32-byte assumption of ZAV_FUNC_PROLOGUE.
  void* memory = mmap(nullptr, ZAV_MEMORY_SIZE, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) {
    std::perror("mmap of guest memory");
    return 2;
  }
  uint8_t* base = static_cast<uint8_t*>(memory);
  for (size_t i = 0; i < gt_function_count; ++i) {
    // One unsigned comparison checks both bounds: an address below kCodeBase, such as 0, wraps to
    // a large number and gets no slot.
    if (gt_functions[i].guest - gt::kCodeBase < gt::kCodeSize) {
      ZAV_LOOKUP_FUNC(base, gt_functions[i].guest) = gt_functions[i].host;
    }
  }

  const uint8_t* cursor = input.data();
  const uint32_t runs = GetBe32(cursor);
  cursor += 4;
  // Each run is a function index, a state block, the byte size of the patch list, the patches and
  // a watch list closed by a zero length. Guest memory carries over from run to run.
  for (uint32_t run = 0; run < runs; ++run) {
    const uint32_t function = GetBe32(cursor);
    const uint8_t* state = cursor + 4;
    const uint32_t patch_size = GetBe32(state + kStateSize);
    const uint8_t* patches = state + kStateSize + 4;
    const uint8_t* watches = patches + patch_size;
    uint32_t watch_count = 0;
    while (GetBe32(watches + 8 * watch_count + 4) != 0) ++watch_count;
    // The cursor moves past the closing entry before the function is called, so the continue after
    // an exception already finds the next run.
    cursor = watches + 8 * (watch_count + 1);

    ApplyPatches(patches, base);
    PPCContext ctx{};
    // Restores the default MXCSR, so that no rounding or flush mode left by the previous run
    // carries over. LoadState then applies this run's own FPSCR.
    _mm_setcsr(0x1F80);
    LoadState(state, ctx);
    // ZAV_UNIMPLEMENTED throws, for instance. Such a run leaves no record, but the runs after it
    // still take place.
    try {
      gt_functions[function].host(ctx, base);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "run %u: %s\n", run, e.what());
      continue;
    }

    std::vector<uint8_t> record(4 + kStateSize);
    PutBe32(record.data(), run);
    StoreState(ctx, record.data() + 4);
    // Watched bytes are read after the call and appended without gaps, in the order in which
    // gt_copy_watch packs them.
    for (uint32_t w = 0; w < watch_count; ++w) {
      const uint32_t address = GetBe32(watches + 8 * w);
      const uint32_t length = GetBe32(watches + 8 * w + 4);
      for (uint32_t i = 0; i < length; ++i) record.push_back(base[uint32_t(address + i)]);
    }
    // New bytes from resize are zero, so the padding has a fixed value.
    record.resize(PadTo4(uint32_t(record.size())));
    std::fwrite(record.data(), 1, record.size(), stdout);
    std::fflush(stdout);
  }
  return 0;
}
