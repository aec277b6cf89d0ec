#pragma once

#include <cstdint>

namespace zav {

// 32-bit status results of the runtime, in the guest kernel's convention:
// 0 is success and every failure has the top bits set (0xC0000000), so a
// caller may also test "below 0x40000000 means success".
using Status = uint32_t;

inline constexpr Status kStatusSuccess = 0x00000000;
inline constexpr Status kStatusFileNotFound = 0xC000000F;       // no such file
inline constexpr Status kStatusInvalidPath = 0xC000003B;        // path syntax bad, or leaves its root
inline constexpr Status kStatusNotXex2 = 0xC000007B;            // not an XEX2 file
inline constexpr Status kStatusMalformedHeaders = 0xC0000102;   // XEX2 headers damaged
inline constexpr Status kStatusMalformedImage = 0xC000012F;     // the PE image inside is damaged
inline constexpr Status kStatusUnsupportedCompression = 0xC00000BB;
inline constexpr Status kStatusDecryptionFailed = 0xC0000428;   // no key decrypts the image
inline constexpr Status kStatusNotSupported = 0xC0000002;       // a request this runtime cannot serve
inline constexpr Status kStatusIoError = 0xC0000185;
inline constexpr Status kStatusInvalidState = 0xC0000184;       // e.g. loading before Setup
inline constexpr Status kStatusNoMemory = 0xC0000017;           // the host refused memory

inline constexpr bool IsSuccess(Status status) { return status < 0x40000000; }

}  // namespace zav
