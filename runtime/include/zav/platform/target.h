#pragma once

// The host the generated code is built for, each macro 1 or 0 so that it can
// be tested in #if expressions.

#if defined(_WIN32)
#define ZAV_PLATFORM_WIN32 1
#else
#define ZAV_PLATFORM_WIN32 0
#endif

#if defined(__APPLE__)
#define ZAV_PLATFORM_MAC 1
#else
#define ZAV_PLATFORM_MAC 0
#endif

#if defined(__aarch64__) || defined(_M_ARM64)
#define ZAV_ARCH_ARM64 1
#else
#define ZAV_ARCH_ARM64 0
#endif
