#pragma once
// The allocator's mixing: voices' blocks summed into its outputs, each
// voice's peak measured in the same pass, by the mix rule (dsp/MixRule.h),
// which a DSP adding its instances itself follows too.
namespace voice_mix {

// Voices one call adds at most.
constexpr int kMaxVoices = 4;

// For f < count, output[f] becomes (((start + voice[0][f]) + voice[1][f])
// + …), the `voices` (1 … kMaxVoices) arrays added in order, where start is
// output[f] itself, or 0 when `fromSilence` (so -0 comes out as +0, as
// adding to cleared outputs gives). peaks[i] becomes the larger of itself
// and every |voice[i][f]|: a NaN sample reaches the output but never the
// peak, as with std::max(peak, |x|) frame by frame. Allocates nothing.
void addVoices(int voices, const float* const* voice, float* output, int count, bool fromSilence, float* peaks);

}  // namespace voice_mix
