#pragma once
// A band-limited sawtooth and square from one phase in cycles. Each is the
// plain waveform with its jumps smoothed: every jump of height h gets
// h x the residual of a band-limited step added on the two frames before
// and the two after it, the step being the integral of the cubic B-spline
// (a four-frame low-pass kernel whose images fall by 24 dB an octave).
// Where a jump falls is known from the phase and its step, so nothing is
// delayed. Steps up to 1/4 cycle keep each jump's four frames apart; larger
// ones (notes above a quarter of the rate) overlap them, still finite.

struct BlepOscillator {
    float phase = 0.0f;  // in cycles, [0, 1)

    // The step's residual u frames from its jump, for u >= 0: the part of
    // the band-limited step still missing u frames after it, and (by the
    // kernel's symmetry) already present u frames before it.
    static float residual(float u)
    {
        if (u < 1.0f) {
            const float u2 = u * u;
            return 0.5f - (4.0f * u - 2.0f * u2 * u + 0.75f * u2 * u2) * (1.0f / 6.0f);
        }
        if (u < 2.0f) {
            const float v = 2.0f - u;
            const float v2 = v * v;
            return v2 * v2 * (1.0f / 24.0f);
        }
        return 0.0f;
    }

    // The smoothing of a fall of 1 at phase 0, seen at phase p with
    // `framesPerCycle` = 1 / step.
    static float fallSmoothing(float p, float framesPerCycle)
    {
        return residual(p * framesPerCycle) - residual((1.0f - p) * framesPerCycle);
    }

    // The sawtooth (rising from -1 to 1, falling by 2 at phase 0) and the
    // square (1 in the first half cycle, -1 in the second) at the current
    // phase; then the phase moves on by `step` (0 ... 1/2).
    void next(float step, float framesPerCycle, float& saw, float& square)
    {
        const float p = phase;
        float half = p + 0.5f;
        if (half >= 1.0f) half -= 1.0f;
        // Both fall at phase 0; the square rises again at half a cycle.
        const float fall = fallSmoothing(p, framesPerCycle);
        saw = (2.0f * p - 1.0f) + 2.0f * fall;
        square = (p < 0.5f ? 1.0f : -1.0f) - 2.0f * fall + 2.0f * fallSmoothing(half, framesPerCycle);
        float moved = p + step;
        if (moved >= 1.0f) moved -= 1.0f;
        phase = moved;
    }
};
