// The JSON description reader on arbitrary bytes: construct, replay into a
// recording receiver, reset, replay again, destroy; the same text also
// feeds the receivers the library replays descriptions into (the parameter
// registry, the path map) and a proxy DSP.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dsp/proxy_dsp.h"
#include "fuzz/FuzzSupport.h"
#include "gui/APIUI.h"
#include "gui/MapUI.h"
#include "support/RecordingUI.h"
#include "json/JSONUIDecoder.h"

using fuzz_support::require;

namespace {

bool within(const float* zone, float* first, int count)
{
    return count > 0 && zone >= first && zone < first + count;
}

// Every zone the decoder hands out is one of its own cells.
void checkZones(JSONUIDecoder& decoder, const RecordingUI& ui)
{
    for (float* zone : ui.zones) {
        if (!zone) continue;
        require(within(zone, decoder.inputZones(), decoder.numInputItems()) ||
                    within(zone, decoder.outputZones(), decoder.numOutputItems()),
                "a replayed zone lies outside the decoder's zones");
    }
}

// Exercises what a registry builds from the description's metadata.
void useRegistry(APIUI& registry)
{
    for (int i = -1; i <= registry.getParamsCount(); ++i) {
        registry.setParamRatio(i, registry.getParamRatio(i));
        (void)registry.getMetadata(i, "unit");
        (void)registry.getParamIndex(registry.getParamAddress(i));
    }
    for (int axis = -1; axis < 4; ++axis) {
        registry.propagateAcc(axis, 1.5);
        registry.propagateGyr(axis, -3.0);
    }
    (void)registry.getScreenColor();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::silenceLibraryStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto decoder = std::make_unique<JSONUIDecoder>(text);
    require(decoder->json() == text, "the decoder keeps its text");

    RecordingUI first;
    decoder->buildUserInterface(&first);
    checkZones(*decoder, first);
    decoder->resetUserInterface();
    RecordingUI second;
    decoder->buildUserInterface(&second);
    require(second.calls == first.calls, "a second replay makes the same calls");
    require(second.zones == first.zones, "a second replay hands out the same zones");

    APIUI registry;
    decoder->buildUserInterface(&registry);
    useRegistry(registry);
    MapUI map;
    decoder->buildUserInterface(&map);
    for (const auto& entry : decoder->inputPathTable()) map.setParamValue(entry.first, 0.5f);
    decoder.reset();

    proxy_dsp proxy(text);
    proxy.init(48000);
    RecordingUI meta;
    proxy.metadata(&meta);
    std::unique_ptr<dsp> copy(proxy.clone());
    copy->instanceResetUserInterface();
    require(copy->getNumInputs() == proxy.getNumInputs(), "a clone reads the same channel counts");
    return 0;
}
