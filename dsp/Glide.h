#pragma once
// A control's glide toward its target: each frame the value moves by a
// fixed fraction of the distance left (a one-pole low-pass of time constant
// kSeconds), so that a jump of the control becomes a curve some 5 ms long.
// The fraction is 1 / (1 + kSeconds x rate), the backward-difference form
// of the one-pole, which needs no exponential.
struct Glide {
    static constexpr float kSeconds = 0.005f;

    static float fractionAt(float rate) { return 1.0f / (1.0f + kSeconds * rate); }

    float value = 0.0f;

    float next(float target, float fraction) { return value = value + fraction * (target - value); }

    // Once a frame loop is over: a value within 1e-20 of its target is the
    // target, so that a glide toward 0 ends at 0 instead of running on
    // through the subnormal numbers.
    void settle(float target)
    {
        const float distance = target - value;
        if (distance < 1e-20f && distance > -1e-20f) value = target;
    }
};
