/*
 * Turns the loads, stores, calls and locks of translated code into native operations. The macros
 * expect two names at the place of use: ctx with the registers and base, the host address of guest
 * address 0. Memory macros swap bytes between the big-endian guest and a little-endian host, and
 * the MM forms first send device addresses to the MMIO handler. Indirect calls go through a
 * pointer table inside guest memory, which must be filled beforehand, and fall back to
 * ResolveIndirectFunction. Jump buffers belong to one thread, while the global lock count is
 * shared by all.
 */
#pragma once

// The configuration header that translated functions compile against in the
// ground-truth harness: the runtime headers and the memory, call, trap and
// lock macros that a generated project's configuration header defines, with
// the image layout of the harness's guest programs.

#ifndef ZAV_CONFIG_H_INCLUDED
#define ZAV_CONFIG_H_INCLUDED

#include <zav/chrono/clock.h>
#include <zav/image_info.h>
#include <zav/logging.h>
#include <zav/perf/counter.h>
#include <zav/ppc.h>
#include <zav/system/mmio_handler.h>
#include <zav/thread/mutex.h>

#include <atomic>
#include <cassert>
#include <csetjmp>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "gt_layout.h"

#define ZAV_IMAGE_BASE 0x82000000ull
#define ZAV_IMAGE_SIZE 0x100000ull
#define ZAV_CODE_BASE 0x82000000ull
#define ZAV_CODE_SIZE 0x100000ull
// The macros below compute with the literals and the driver with the gt constants, so a difference
// would put table entries where no call looks for them.
static_assert(ZAV_CODE_BASE == gt::kCodeBase && ZAV_CODE_SIZE == gt::kCodeSize);

#endif  // ZAV_CONFIG_H_INCLUDED

// Widens the address range for which an indirect call reads the table. A slot there that was never
// filled is null and leads to ResolveIndirectFunction.
#define ZAV_THUNK_RESERVE_SIZE 0x10000ull

#ifndef ZAV_FUNC_PROLOGUE
#if defined(__clang__)
// A promise to the optimizer, not a check: with a base that is not a multiple of 32 the behavior
// is undefined.
#define ZAV_FUNC_PROLOGUE() __builtin_assume(((size_t)base & 0x1F) == 0)
#elif defined(__GNUC__)
// States the same promise through a branch declared unreachable.
#define ZAV_FUNC_PROLOGUE()                                 \
  do {                                                      \
    if (((size_t)base & 0x1F) != 0) __builtin_unreachable(); \
  } while (0)
#else
#define ZAV_FUNC_PROLOGUE() ((void)0)
#endif
#endif

#ifndef DECLARE_ZAV_FUNC
#define DECLARE_ZAV_FUNC(name) \
  ZAV_EXTERN(name);            \
  ZAV_EXTERN(__imp__##name)
#endif

#ifndef DEFINE_ZAV_FUNC
// The plain name is a weak alias of the __imp__ name. A strong definition elsewhere replaces it at
// link time and can still call the default body by its __imp__ name; noinline keeps callers going
// through the symbol.
#define DEFINE_ZAV_FUNC(name)                                                                  \
  extern "C" __attribute__((weak, noinline)) ZAV_FUNC(name) __attribute__((alias("__imp__" #name))); \
  ZAV_EXTERN(__imp__##name)
#endif

// Guest memory: big-endian, guest address 0 at the host pointer base.
#if ZAV_PLATFORM_WIN32 || (ZAV_PLATFORM_MAC && ZAV_ARCH_ARM64)
#define ZAV_PHYS_HOST_OFFSET(addr) (((u32)(addr) >= 0xE0000000u) ? 0x1000u : 0u)
#else
#define ZAV_PHYS_HOST_OFFSET(addr) 0u
#endif
// The cast cuts the address to 32 bits, so 0x100000010 reaches guest address 0x10. x is pasted in
// twice and should have no side effects.
#define ZAV_RAW_ADDR(x) (base + (u32)(x) + ZAV_PHYS_HOST_OFFSET(x))
#define ZAV_LOAD_U8(x) (*(volatile u8*)ZAV_RAW_ADDR(x))
// Guest bytes 12 34 read as 0x3412 on a little-endian host and become 0x1234 after the swap.
// volatile keeps the compiler from dropping or merging accesses.
#define ZAV_LOAD_U16(x) __builtin_bswap16(*(volatile u16*)ZAV_RAW_ADDR(x))
#define ZAV_LOAD_U32(x) __builtin_bswap32(*(volatile u32*)ZAV_RAW_ADDR(x))
#define ZAV_LOAD_U64(x) __builtin_bswap64(*(volatile u64*)ZAV_RAW_ADDR(x))
// The view points into guest memory without a copy, so it changes with later stores. It needs no
// terminating zero.
#define ZAV_LOAD_STRING(x, len) std::string_view((const char*)ZAV_RAW_ADDR(x), len)
#define ZAV_STORE_U8(x, y) (*(volatile u8*)ZAV_RAW_ADDR(x) = (u8)(y))
#define ZAV_STORE_U16(x, y) (*(volatile u16*)ZAV_RAW_ADDR(x) = __builtin_bswap16((u16)(y)))
#define ZAV_STORE_U32(x, y) (*(volatile u32*)ZAV_RAW_ADDR(x) = __builtin_bswap32((u32)(y)))
#define ZAV_STORE_U64(x, y) (*(volatile u64*)ZAV_RAW_ADDR(x) = __builtin_bswap64((u64)(y)))
#define ZAV_MEMORY_SIZE 0x100000000ull

// Device registers.
#define ZAV_IS_MMIO_ADDR(addr) ((addr) >= 0x7F000000u && (addr) < 0x80000000u)
#define ZAV_MM_HANDLER() ::zav::runtime::MMIOHandler::global_handler()
// Copying the address into a local evaluates the argument once, though it is both tested and used.
// The device path passes the value as 32 bits whatever the width.
#define ZAV_MM_STORE_NARROW(width, addr, val)                                \
  do {                                                                       \
    const u32 zav_mm_addr_ = (u32)(addr);                                    \
    if (ZAV_IS_MMIO_ADDR(zav_mm_addr_))                                      \
      ZAV_MM_HANDLER()->CheckStore(zav_mm_addr_, (u32)(val));                \
    else                                                                     \
      ZAV_STORE_U##width(zav_mm_addr_, val);                                 \
  } while (0)
#define ZAV_MM_STORE_U8(addr, val) ZAV_MM_STORE_NARROW(8, addr, val)
#define ZAV_MM_STORE_U16(addr, val) ZAV_MM_STORE_NARROW(16, addr, val)
#define ZAV_MM_STORE_U32(addr, val) ZAV_MM_STORE_NARROW(32, addr, val)
// A device gets two 32-bit stores, high word at the lower address as in big-endian memory:
// 0x1122334455667788 sends 0x11223344 to addr, then 0x55667788 to addr + 4.
#define ZAV_MM_STORE_U64(addr, val)                                          \
  do {                                                                       \
    const u32 zav_mm_addr_ = (u32)(addr);                                    \
    const u64 zav_mm_val_ = (u64)(val);                                      \
    if (ZAV_IS_MMIO_ADDR(zav_mm_addr_)) {                                    \
      ZAV_MM_HANDLER()->CheckStore(zav_mm_addr_, (u32)(zav_mm_val_ >> 32));  \
      ZAV_MM_HANDLER()->CheckStore(zav_mm_addr_ + 4, (u32)zav_mm_val_);      \
    } else {                                                                 \
      ZAV_STORE_U64(zav_mm_addr_, zav_mm_val_);                              \
    }                                                                        \
  } while (0)
// A statement expression, so that a load with a device test can be used as a value. The device
// value is read as 32 bits and then cut to the requested type.
#define ZAV_MM_LOAD_NARROW(type, width, addr)                                              \
  ({                                                                                       \
    const u32 zav_mm_addr_ = (u32)(addr);                                                  \
    u32 zav_mm_val_ = 0;                                                                   \
    ZAV_IS_MMIO_ADDR(zav_mm_addr_)                                                         \
        ? (ZAV_MM_HANDLER()->CheckLoad(zav_mm_addr_, &zav_mm_val_), (type)zav_mm_val_)     \
        : (type)ZAV_LOAD_U##width(zav_mm_addr_);                                           \
  })
#define ZAV_MM_LOAD_U8(addr) ZAV_MM_LOAD_NARROW(u8, 8, addr)
#define ZAV_MM_LOAD_U16(addr) ZAV_MM_LOAD_NARROW(u16, 16, addr)
#define ZAV_MM_LOAD_U32(addr) ZAV_MM_LOAD_NARROW(u32, 32, addr)
// Mirrors the 64-bit store: the word at addr becomes the high half and the one at addr + 4 the low
// half.
#define ZAV_MM_LOAD_U64(addr)                                                         \
  ({                                                                                  \
    const u32 zav_mm_addr_ = (u32)(addr);                                             \
    u32 zav_mm_hi_ = 0;                                                               \
    u32 zav_mm_lo_ = 0;                                                               \
    ZAV_IS_MMIO_ADDR(zav_mm_addr_)                                                    \
        ? (ZAV_MM_HANDLER()->CheckLoad(zav_mm_addr_, &zav_mm_hi_),                    \
           ZAV_MM_HANDLER()->CheckLoad(zav_mm_addr_ + 4, &zav_mm_lo_),                \
           ((u64)zav_mm_hi_ << 32) | zav_mm_lo_)                                      \
        : (u64)ZAV_LOAD_U64(zav_mm_addr_);                                            \
  })

// Calls. The dispatch table of the harness program lies after the guest
// image, one host pointer per code word.
#define ZAV_CALL_FUNC(x) x(ctx, base)
#define ZAV_PROFILE_INDIRECT_DISPATCH()
// Each 4-byte code word has an 8-byte pointer, hence the factor 2: 0x82000010 has its slot at
// 0x82100000 + 0x20. Slots hold host pointers in host byte order. With the reserve, the table ends
// at 0x82320000, and guest data must stay out of that range.
#define ZAV_LOOKUP_FUNC(x, y) \
  (*(PPCFunc**)(x + ZAV_IMAGE_BASE + ZAV_IMAGE_SIZE + (u64(u32(y) - ZAV_CODE_BASE) * 2)))
// The unsigned subtraction also rejects targets below the code base, which wrap to large numbers.
// Those keep the null pointer and go to ResolveIndirectFunction like an empty slot, after the
// target is noted in the context.
#define ZAV_CALL_INDIRECT_FUNC(x)                                                          \
  do {                                                                                     \
    ZAV_PROFILE_INDIRECT_DISPATCH();                                                       \
    const uint32_t zav_indirect_target_ = (uint32_t)(x);                                   \
    PPCFunc* zav_indirect_func_ = nullptr;                                                 \
    if (__builtin_expect((uint32_t)(zav_indirect_target_ - ZAV_CODE_BASE) <                \
                             ZAV_CODE_SIZE + ZAV_THUNK_RESERVE_SIZE,                       \
                         1))                                                               \
      zav_indirect_func_ = ZAV_LOOKUP_FUNC(base, zav_indirect_target_);                    \
    if (__builtin_expect(zav_indirect_func_ == nullptr, 0)) {                              \
      ctx.last_indirect_target = zav_indirect_target_;                                     \
      zav_indirect_func_ = ::zav::runtime::ResolveIndirectFunction(zav_indirect_target_);  \
    }                                                                                      \
    zav_indirect_func_(ctx, base);                                                         \
  } while (0)

#define ZAV_SET_FLUSH_MODE(enable)          \
  do {                                      \
    if (enable)                             \
      ctx.fpscr.enableFlushMode();          \
    else                                    \
      ctx.fpscr.disableFlushMode();         \
  } while (0)

// opcode has to be a string literal, because it is joined to the message at compile time.
#define ZAV_UNIMPLEMENTED(addr, opcode) \
  throw std::runtime_error("Unimplemented PPC instruction: " opcode)
#define ZAV_QUERY_TIMEBASE() ::zav::chrono::Clock::QueryGuestTickCount()

// setjmp and longjmp of the guest, keyed by the guest's jmp_buf address.
inline std::unordered_map<u32, jmp_buf>& get_jmp_buf_map() {
  // One map per thread, as longjmp may only return to a setjmp of its own thread. Elements of an
  // unordered_map stay in place when it grows, so stored buffers remain valid.
  thread_local std::unordered_map<u32, jmp_buf> map;
  return map;
}
// Must be a macro: setjmp has to run in the frame that longjmp returns to, and a wrapper
// function's frame would be gone by then. A second setjmp on the same guest address overwrites the
// first.
#define ppc_setjmp(guest_buf_addr) (setjmp(::get_jmp_buf_map()[(guest_buf_addr)]))
[[noreturn]] inline void ppc_longjmp(u32 guest_buf_addr, int val) {
  auto& map = ::get_jmp_buf_map();
  // find instead of operator[] makes an address that was never set abort, rather than jump through
  // a new empty buffer. A val of 0 arrives at setjmp as 1.
  auto it = map.find(guest_buf_addr);
  if (it == map.end()) std::abort();
  longjmp(it->second, val);
}

// A trap of the guest: counted at gt::kTrapCountAddress, then logged by its
// code. Defined by the driver, so that translations do not compile it.
void ppc_trap(PPCContext& ctx, u8* base, u16 trap_type);

// The global lock that mtmsrd takes and releases.
inline std::atomic<i32>& ppc_global_lock_count_() {
  // A static inside an inline function is one object for the whole program, so all translation
  // units share the count.
  static std::atomic<i32> count{0};
  return count;
}
// Gives 0 while the lock is counted as held and 0x8000 otherwise. The guard keeps the region
// during the read and releases it when the lambda returns.
#define ZAV_CHECK_GLOBAL_LOCK()                                              \
  ([]() -> u64 {                                                             \
    auto zav_guard_ = ::zav::thread::global_critical_region::AcquireDirect(); \
    return ppc_global_lock_count_().load() != 0 ? 0 : 0x8000;                \
  }())
// The mutex is taken before the count goes up and released after it goes down, so the count
// changes only under the mutex.
#define ZAV_ENTER_GLOBAL_LOCK()                               \
  do {                                                        \
    ::zav::thread::global_critical_region::mutex().lock();    \
    ppc_global_lock_count_().fetch_add(1);                    \
  } while (0)
// fetch_sub returns the count before the decrement, so a matched call sees at least 1. The cast to
// void avoids an unused variable warning where NDEBUG removes the assert.
#define ZAV_LEAVE_GLOBAL_LOCK()                                                         \
  do {                                                                                  \
    const i32 zav_lock_before_ = ppc_global_lock_count_().fetch_sub(1);                 \
    assert(zav_lock_before_ >= 1 && "LeaveGlobalLock called without matching EnterGlobalLock"); \
    (void)zav_lock_before_;                                                             \
    ::zav::thread::global_critical_region::mutex().unlock();                            \
  } while (0)
