#pragma once
// An attack-decay-sustain-release envelope of straight segments, from 0 to
// 1 and back. Each segment time is that of a full-scale segment: the attack
// rises by 1 in `attack` seconds, the decay falls by 1 in `decay` seconds
// (so from 1 to the sustain level in (1 - sustain) x decay), the release
// falls by 1 in `release` seconds (from level L to 0 in L x release). A new
// attack starts from the level where the envelope is, and a sustain level
// that changes is followed at the decay's rate: the envelope never jumps.
//
// A segment's level is start + frames x slope, one rounding from its start,
// not a running sum, so that a segment of millions of frames ends on the
// frame its time gives. The envelope rebases (a new start, frames 0) when a
// segment begins or its slope or end changes.
struct Adsr {
    enum Stage { kIdle, kAttack, kDecay, kRelease };

    // The slopes, per frame, and the sustain level, set before each block.
    struct Rates {
        float attack, decay, release, sustain;
    };

    Stage stage = kIdle;
    float level = 0.0f;  // the level of the frame last computed
    float start = 0.0f;  // the segment's level at frame 0
    float slope = 0.0f;  // per frame, signed
    float end = 0.0f;    // where the segment stops
    int frames = 0;      // frames since the segment's start

    void open(const Rates& rates) { begin(kAttack, rates); }
    void close(const Rates& rates) { begin(kRelease, rates); }

    // For a block: the slopes the stage has now, rebased when they changed.
    void follow(const Rates& rates)
    {
        const Segment now = segmentOf(stage, rates);
        if (now.slope != slope || now.end != end) begin(stage, rates);
    }

    // The level of the next frame; the attack turns into the decay on the
    // frame after it reaches 1.
    float next(const Rates& rates)
    {
        float value = start + static_cast<float>(frames) * slope;
        const bool reached = slope >= 0.0f ? value >= end : value <= end;
        if (reached) {
            value = end;
        } else {
            ++frames;
        }
        level = value;
        if (reached && stage == kAttack) begin(kDecay, rates);
        return value;
    }

private:
    struct Segment {
        float slope, end;
    };

    void begin(Stage newStage, const Rates& rates)
    {
        stage = newStage;
        start = level;
        frames = 0;
        const Segment segment = segmentOf(stage, rates);
        slope = segment.slope;
        end = segment.end;
    }

    // The decay heads for the sustain level from either side.
    Segment segmentOf(Stage of, const Rates& rates) const
    {
        switch (of) {
            case kAttack: return {rates.attack, 1.0f};
            case kDecay: return {level > rates.sustain ? -rates.decay : rates.decay, rates.sustain};
            case kRelease: return {-rates.release, 0.0f};
            case kIdle: break;
        }
        return {0.0f, 0.0f};
    }
};
