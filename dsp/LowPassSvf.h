#pragma once
// A resonant two-pole low-pass, the state-variable filter in its
// trapezoidal-integrator (topology-preserving) form: two integrators whose
// states are updated from the frame's own solution, so that the filter is
// stable for every positive `g` (tan(pi x cutoff / rate)) and damping `k`
// (2 / Q), however fast either moves. Its response at 0 Hz is exactly 1.
struct LowPassSvf {
    // Added to every input: a constant far below any sample's last bit,
    // so that on a silent input the states settle on about 1e-18 instead of
    // decaying through the subnormal numbers.
    static constexpr float kFloor = 1e-18f;

    float s1 = 0.0f;  // the band-pass integrator's state
    float s2 = 0.0f;  // the low-pass integrator's state

    float next(float input, float g, float k)
    {
        const float a1 = 1.0f / (1.0f + g * (g + k));
        const float a2 = g * a1;
        const float a3 = g * a2;
        const float v3 = (input + kFloor) - s2;
        const float v1 = a1 * s1 + a2 * v3;
        const float v2 = s2 + a2 * s1 + a3 * v3;
        s1 = 2.0f * v1 - s1;
        s2 = 2.0f * v2 - s2;
        return v2;
    }
};
