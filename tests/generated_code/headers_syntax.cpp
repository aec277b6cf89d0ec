// Compiled with clang++ -fsyntax-only under the flags of generated code: every
// runtime header a generated source or a generated project's own sources
// include, and statements in the shapes that function emission and the
// builders write over the names the headers provide (the configuration
// header's macros aside).

#include <zav/chrono/clock.h>
#include <zav/image_info.h>
#include <zav/logging.h>
#include <zav/metadata.h>
#include <zav/perf/counter.h>
#include <zav/ppc.h>
#include <zav/system/function_dispatcher.h>
#include <zav/system/kernel_state.h>
#include <zav/system/mmio_handler.h>
#include <zav/thread/mutex.h>
#include <zav/zav_app.h>

// Followed by a semicolon the macro declares a function, and followed by a body it defines one, so
// both uses must compile.
ZAV_EXTERN(sub_82000000);
ZAV_EXTERN(sub_82000100);

// The zero entry ends the table; the image description below points at it without giving a count.
PPCFuncMapping PPCFuncMappings[] = {
    {0x82000000, sub_82000000},
    {0, nullptr},
};

// A const object at namespace scope has internal linkage by default. This earlier extern
// declaration gives the definition external linkage.
extern const zav::PPCImageInfo PPCImageConfig;
// Designated initialisers must follow the order of the members' declaration, so reordering or
// renaming a field in the header breaks this compile.
const zav::PPCImageInfo PPCImageConfig = {
    .code_base = 0x82000000ull,
    .code_size = 0x1000ull,
    .image_base = 0x82000000ull,
    .image_size = 0x2000ull,
    .func_mappings = PPCFuncMappings,
    .zavcrt_heap = 0,
    .codegen_flags = {
        .skip_lr = false,
        .ctr_as_local = true,
        .xer_as_local = false,
        .reserved_as_local = false,
        .skip_msr = false,
        .cr_as_local = true,
        .non_argument_as_local = false,
        .non_volatile_as_local = true,
    },
};

// Registers appear both as locals and as members of ctx, so both forms of access are checked
// against the same types.
ZAV_EXTERN(sub_82000000) {
  PPCRegister ctr{};
  PPCXERRegister xer{};
  PPCRegister reserved{};
  PPCCRRegister cr0{};
  PPCCRRegister cr6{};
  PPCRegister r14{};
  PPCRegister f0{};
  PPCVRegister v64{};
  PPCContext env{};
  PPCRegister temp{};
  PPCVRegister vTemp{};
  uint32_t ea{};
  try {
    cr0.compare<int32_t>(ctx.r3.s32, -1, xer);
    cr0.compare<uint64_t>(r14.u64, 65535, xer);
    ctx.cr7.compare(ctx.f1.f64, f0.f64);
    // An unsigned sum that wraps is smaller than its operand: 0xFFFFFFFF + 2 gives 1, so the carry
    // is set.
    xer.ca = ctx.r4.u32 + ctx.r5.u32 < ctx.r4.u32;
    // The second test catches a wrap caused by the carry itself: 0xFFFFFFFF + 0 + 1 gives 0, which
    // is below 1. The result waits in temp because the next sum still needs the old carry.
    temp.u8 = (ctx.r4.u32 + ctx.r5.u32 < ctx.r4.u32) | (ctx.r4.u32 + ctx.r5.u32 + xer.ca < xer.ca);
    ctx.r3.u64 = ctx.r4.u64 + ctx.r5.u64 + xer.ca;
    ctx.r3.u64 = (xer.so << 31) | (xer.ov << 30) | (xer.ca << 29);
    ctx.r3.u64 = (cr6.lt << 7) | (cr6.gt << 6) | (cr6.eq << 5) | (cr6.so << 4);
    ctx.cr1.eq = cr0.lt & !(cr0.gt);
    cr0 = ctx.cr1;
    ctx.r3.s64 = static_cast<int64_t>((static_cast<__int128>(ctx.r4.s64) * static_cast<__int128>(ctx.r5.s64)) >> 64);
    // Division by zero and INT32_MIN / -1 are undefined in C++, so both yield 0 without dividing.
    ctx.r3.u64 = uint32_t((ctx.r5.s32 && !(ctx.r4.s32 == INT32_MIN && ctx.r5.s32 == -1)) ? ctx.r4.s32 / ctx.r5.s32 : 0);
    ctx.fpscr.disableFlushMode();
    f0.f64 = std::fma(ctx.f1.f64, ctx.f2.f64, -ctx.f3.f64);
    f0.s64 = std::isnan(ctx.f1.f64) ? int64_t(0x8000000000000000ULL) : (ctx.f1.f64 > double(LLONG_MAX)) ? LLONG_MAX : simde_mm_cvtsd_si64(simde_mm_load_sd(&ctx.f1.f64));
    f0.u64 = ctx.fpscr.loadFromHost();
    ctx.fpscr.storeFromGuest((ctx.fpscr.loadFromHost() & 0xFFFFFFF0) | (f0.u32 & 0x0000000F));
    ctx.fpscr.enableFlushModeUnconditional();
    simde_mm_store_ps(v64.f32, simde_mm_add_ps(simde_mm_load_ps(ctx.v1.f32), simde_mm_load_ps(ctx.v2.f32)));
    // The low four bits pick one of sixteen 16-byte rows: 0x13 selects row 3, at byte 48.
    simde_mm_store_si128((simde__m128i*)ctx.v3.u8, simde_mm_shuffle_epi8(simde_mm_load_si128((simde__m128i*)base), simde_mm_load_si128((simde__m128i*)&VectorMaskL[(temp.u32 & 0xF) * 16])));
    simde_mm_store_si128((simde__m128i*)ctx.v4.u8, simde_mm_load_si128((simde__m128i*)&VectorShiftTableR[(temp.u32 & 0xF) * 16]));
    // Without the mask a count of 32 or more would clear the lane; with it, 33 shifts by 1.
    simde_mm_store_si128((simde__m128i*)ctx.v5.u8, simde_mm_sllv_epi32(simde_mm_load_si128((simde__m128i*)ctx.v6.u8), simde_mm_and_si128(simde_mm_load_si128((simde__m128i*)ctx.v7.u8), simde_mm_set1_epi32(0x1F))));
    // Control 147 moves lane 3 to lane 0 and the others up by one; blend mask 15 then takes all
    // four lanes from that result.
    simde_mm_store_ps(ctx.v8.f32, simde_mm_blend_ps(simde_mm_load_ps(ctx.v8.f32), simde_mm_permute_ps(simde_mm_load_ps(ctx.v9.f32), 147), 15));
    cr6.setFromMask(simde_mm_load_ps(ctx.v3.f32), 0xF);
    cr6.setFromMask(simde_mm_load_si128((simde__m128i*)ctx.v3.u16), 0xFFFF);
    vTemp = v64;
    ctx.v10 = vTemp;
    ctr.u64 = ctx.r3.u64;
    --ctr.u64;
    ctx.lr = 0x82000010;
    ctx.r3.u64 = ctx.lr;
    reserved.u32 = ctx.r3.u32;
    ctx.reserved = reserved;
    ctx.msr = (ctx.r13.u32 & 0x8020) | (ctx.msr & ~0x8020);
    ctx.last_indirect_target = ctx.r3.u32;
    // Rounds down to a 32-byte boundary, so 0x1234 becomes 0x1220 and the memset clears that whole
    // block.
    ea = (ctx.r3.u32 + ctx.r4.u32) & ~31;
    memset((void*)(base + ea), 0, 32);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Copies the whole context and restores it on a nonzero temp, so the type must stay
    // copy-assignable.
    env = ctx;
    if (temp.s64 != 0) ctx = env;
    if (ctx.r3.u32 == 0) ZAV_FATAL("Unresolved call from 0x82000010 to 0x82000100");
    sub_82000100(ctx, base);
  } catch (...) {
    ZAVLOG_WARN("SEH exception caught in sub_82000000");
    ctx.r12.s64 = ctx.r31.s64 + 96;
    throw;
  }
}

ZAV_EXTERN(sub_82000100) {
  SEH_TRY {
    ctx.r3.u64 = zav::chrono::Clock::QueryGuestTickCount();
  } SEH_CATCH_ALL {
    ZAVCPU_WARN("tw/td trap hit (type {})", 0);
    SEH_RETHROW;
  } SEH_END
  uint32_t value = 0;
  zav::runtime::MMIOHandler::global_handler()->CheckLoad(ctx.r3.u32, &value);
  auto guard = zav::thread::global_critical_region::AcquireDirect();
  PROFILE_FUNCTION_DISPATCHED();
  ctx.fpscr.enableFlushMode();
  (void)base;
  // A null result skips the call.
  if (PPCFunc* next = zav::runtime::ResolveIndirectFunction(value)) next(ctx, base);
}
