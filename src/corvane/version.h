#pragma once

namespace corvane {

// The short version (banner, summary, stamps) and the full version that
// every input fingerprint records.
inline constexpr const char* kVersion = "0.10.0";
inline constexpr const char* kFullVersion = "0.10.0-release";

}  // namespace corvane
