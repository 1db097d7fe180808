#include "mixer/HostSettings.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Every host's state reaches this far; older ones end here.
constexpr size_t kEveryHostGives = offsetof(UnityAudioEffectState, internal) + sizeof(void*);

// The state's bytes as the host declared them, the rest zero.
UnityAudioEffectState declaredPart(const UnityAudioEffectState* state)
{
    UnityAudioEffectState copy{};  // every field 0 until copied
    uint32_t declared;
    std::memcpy(&declared, state, sizeof declared);
    std::memcpy(&copy, state, std::clamp<size_t>(declared, kEveryHostGives, sizeof copy));
    return copy;
}

}  // namespace

HostSettings HostSettings::read(const UnityAudioEffectState* state)
{
    const UnityAudioEffectState declared = declaredPart(state);
    HostSettings settings;
    if (declared.samplerate > 0) {
        settings.sampleRate = static_cast<int>(std::min<uint32_t>(declared.samplerate, 1u << 30));
    }
    // dspbuffersize means nothing before the version that introduced it,
    // even in a larger struct; a state too short for either reads 0 there.
    if (declared.hostapiversion >= mixer_interface::kBufferSizeApiVersion && declared.dspbuffersize > 0) {
        settings.blockSize = static_cast<int>(std::min<uint32_t>(declared.dspbuffersize, kMaxBlockSize));
    }
    return settings;
}
