// Prints the first samples of the "osc" DSP after init(48000), with both
// inputs held at 1.0: the smallest possible look at the signal path.
#include <cstdio>

#include "dsp/mydsp.h"

int main()
{
    constexpr int kFrames = 8;
    float in0[kFrames], in1[kFrames], out0[kFrames], out1[kFrames];
    for (int k = 0; k < kFrames; ++k) in0[k] = in1[k] = 1.0f;
    float* inputs[] = {in0, in1};
    float* outputs[] = {out0, out1};

    mydsp osc;
    osc.init(48000);
    osc.compute(kFrames, inputs, outputs);

    std::printf("osc at 48000 Hz, freq 1000 Hz, volume -24 dB, inputs 1.0\n");
    for (int k = 0; k < kFrames; ++k) std::printf("%d  %.9g  %.9g\n", k, out0[k], out1[k]);
    return 0;
}
