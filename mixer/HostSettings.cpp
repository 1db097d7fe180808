#include "mixer/HostSettings.h"

#include <algorithm>
#include <cstddef>

namespace {

// Whether the host's state reaches to the end of the field at `offset`.
bool covers(const UnityAudioEffectState& state, size_t offset, size_t size)
{
    return state.structsize >= offset + size;
}

}  // namespace

HostSettings HostSettings::read(const UnityAudioEffectState& state)
{
    HostSettings settings;
    if (state.samplerate > 0) settings.sampleRate = static_cast<int>(std::min<uint32_t>(state.samplerate, 1u << 30));
    // Older hosts end the state at `internal`; dspbuffersize means nothing
    // before the version that introduced it, even in a larger struct.
    const bool hasBufferSize =
        covers(state, offsetof(UnityAudioEffectState, hostapiversion), sizeof(state.hostapiversion)) &&
        state.hostapiversion >= mixer_interface::kBufferSizeApiVersion && state.dspbuffersize > 0;
    if (hasBufferSize) {
        settings.blockSize = static_cast<int>(std::min<uint32_t>(state.dspbuffersize, kMaxBlockSize));
    }
    return settings;
}
