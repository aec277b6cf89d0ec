#pragma once

// Clamp bounds of the 2-10-10-10 pack of vpkd3d128. The lanes carry integers
// biased as 3.0f + n * 2^-22; the pack keeps the low ten (two for w) bits of
// each clamped lane's bit pattern, so these bounds decide which integers can
// result. Defined with the vector pack helpers.
extern const float kPack2101010_Min10;
extern const float kPack2101010_Max10;
extern const float kPack2101010_Min2;
extern const float kPack2101010_Max2;
