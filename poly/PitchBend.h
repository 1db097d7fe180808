#pragma once

// The pitch wheel's arithmetic: how far a wheel position bends a note,
// with the same bits on every platform. No library exponential is called
// (their last bits differ between C libraries); 2^x is built from
// additions and multiplications in double precision in a fixed order.
namespace pitch_bend {

constexpr int kLowest = 0;
constexpr int kCentre = 8192;  // no bend
constexpr int kHighest = 16383;
// The widest bend range, in semitones either way: eight octaves.
constexpr float kWidestRange = 96.0f;

// 2^x for |x| <= 8 (beyond taken as +-8), within one unit in the last
// place of a double; exactly 2^k for whole k, and never smaller for a
// larger x.
double exp2(double x);

// The frequency ratio of the wheel at `wheel` (taken into kLowest ..
// kHighest) for a range of `semitones` (0 .. kWidestRange): 2^(bend x
// semitones / 12) with bend = (wheel - 8192) / 8192. Exactly 1 at the
// centre or for a range of 0.
double ratio(int wheel, float semitones);

}  // namespace pitch_bend
