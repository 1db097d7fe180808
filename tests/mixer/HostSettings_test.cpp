/*
 * Checks how raw host state becomes a sample rate and block size: each table row is written into a
 * zeroed state, read through HostSettings::read and compared with the expected pair.
 */
#include "mixer/HostSettings.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

struct StateCase {
    const char* what;
    uint32_t structsize, samplerate, dspbuffersize, hostapiversion;
    int sampleRate, blockSize;
};

// The state as hosts of several ages fill it; fields beyond a host's
// structsize hold whatever the memory held, which is never read.
TEST(HostSettingsTest, ReadsOnlyWhatTheHostFilled)
{
    const uint32_t full = sizeof(UnityAudioEffectState);
    // Ends right after the internal pointer, so dspbuffersize lies outside the size this host
    // reports.
    const auto older = static_cast<uint32_t>(offsetof(UnityAudioEffectState, internal) + sizeof(void*));
    // The offset of hostapiversion equals the size of a state holding everything before it, the
    // buffer size included but no version to vouch for it.
    const auto withoutVersion = static_cast<uint32_t>(offsetof(UnityAudioEffectState, hostapiversion));
    // The stale size is 7 because small sizes are accepted (one frame stays 1), so a wrong read
    // would give 7, not 1024.
    const StateCase cases[] = {
        {"current host", full, 44100, 512, 0x010402, 44100, 512},
        {"older host, stale buffer size beyond its state", older, 48000, 7, 0x010402, 48000, 1024},
        {"state ending before hostapiversion", withoutVersion, 48000, 7, 0x010402, 48000, 1024},
        {"host version before buffer sizes", full, 48000, 7, 0x010200, 48000, 1024},
        {"no buffer size", full, 48000, 0, 0x010402, 48000, 1024},
        {"buffer size above the largest block", full, 48000, 100000, 0x010402, 48000, 4096},
        {"one frame", full, 96000, 1, 0x010402, 96000, 1},
        {"no sample rate", full, 0, 256, 0x010402, 48000, 256},
    };
    for (const StateCase& c : cases) {
        UnityAudioEffectState state{};
        state.structsize = c.structsize;
        state.samplerate = c.samplerate;
        state.dspbuffersize = c.dspbuffersize;
        state.hostapiversion = c.hostapiversion;
        const HostSettings settings = HostSettings::read(&state);
        EXPECT_EQ(settings.sampleRate, c.sampleRate) << c.what;
        EXPECT_EQ(settings.blockSize, c.blockSize) << c.what;
    }
}

}  // namespace
