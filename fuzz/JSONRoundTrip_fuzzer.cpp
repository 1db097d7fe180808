// Writer, reader, writer: a control tree generated from the fuzzer's bytes
// (every group and control kind, item and global metadata, labels with
// spaces, slashes and odd bytes, any float) is written as JSON, read back,
// and the reader's replay written again. The two texts must be equal.
//
// The generator keeps to what the format can carry: no '"' or NUL inside
// texts (nothing is escaped), no empty group (an empty "items" list ends
// the reading), one root item, and global metadata keys that are unique,
// in ascending order and none of those the reader lifts into fields.
#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "json/JSONUI.h"
#include "json/JSONUIDecoder.h"

namespace {

using TextList = std::vector<std::string>;

// Keys the reader keeps apart from the metadata map.
bool isReservedKey(const std::string& key)
{
    static const char* const kReserved[] = {"name",    "filename", "version", "compile_options", "size", "inputs",
                                            "outputs", "sha_key",  "code"};
    for (const char* reserved : kReserved) {
        if (key == reserved) return true;
    }
    return false;
}

class TreeGenerator {
public:
    explicit TreeGenerator(FuzzedDataProvider& in) : fIn(in) {}

    // Any byte but '"' and NUL, with the characters that matter to paths
    // and to the format's layout made likely.
    std::string text(size_t maxLength = 12)
    {
        static const char kLikely[] = " /_\\\t\n{}[],:.-0123456789eE";
        std::string result;
        const size_t length = fIn.ConsumeIntegralInRange<size_t>(0, maxLength);
        for (size_t i = 0; i < length && fIn.remaining_bytes() > 0; ++i) {
            char c = fIn.ConsumeBool() ? kLikely[fIn.ConsumeIntegralInRange<size_t>(0, sizeof kLikely - 2)]
                                       : static_cast<char>(fIn.ConsumeIntegral<uint8_t>());
            if (c == '"' || c == '\0') c = '\'';
            result += c;
        }
        return result;
    }

    float number()
    {
        static const float kSpecial[] = {0.0f,         -0.0f,   1.0f,     -24.0f,   0.1f,      1e-30f, FLT_MIN,
                                         FLT_TRUE_MIN, FLT_MAX, -FLT_MAX, INFINITY, -INFINITY, NAN,    123456.7f};
        if (fIn.ConsumeBool()) return kSpecial[fIn.ConsumeIntegralInRange<size_t>(0, std::size(kSpecial) - 1)];
        return fIn.ConsumeFloatingPoint<float>();
    }

    void itemMetadata(UI& ui, float* zone)
    {
        const int count = fIn.ConsumeIntegralInRange(0, 3);
        for (int i = 0; i < count; ++i) {
            const std::string key = text(8), value = text(16);
            ui.declare(zone, key.c_str(), value.c_str());
        }
    }

    void control(UI& ui)
    {
        float* zone = &fZone;
        itemMetadata(ui, zone);
        const std::string label = text();
        const char* l = label.c_str();
        const int kind = fIn.ConsumeIntegralInRange(0, 7);
        // Drawn in a fixed order, so an input means the same tree whatever
        // order a compiler evaluates arguments in.
        const float init = number(), min = number(), max = number(), step = number();
        switch (kind) {
            case 0: ui.addButton(l, zone); break;
            case 1: ui.addCheckButton(l, zone); break;
            case 2: ui.addVerticalSlider(l, zone, init, min, max, step); break;
            case 3: ui.addHorizontalSlider(l, zone, init, min, max, step); break;
            case 4: ui.addNumEntry(l, zone, init, min, max, step); break;
            case 5: ui.addHorizontalBargraph(l, zone, min, max); break;
            case 6: ui.addVerticalBargraph(l, zone, min, max); break;
            default: {
                const std::string url = text(20);
                ui.addSoundfile(l, url.c_str(), &fSoundfile);
                break;
            }
        }
    }

    void group(UI& ui, int depth)
    {
        itemMetadata(ui, nullptr);
        const std::string label = text();
        switch (fIn.ConsumeIntegralInRange(0, 2)) {
            case 0: ui.openTabBox(label.c_str()); break;
            case 1: ui.openHorizontalBox(label.c_str()); break;
            default: ui.openVerticalBox(label.c_str()); break;
        }
        const int children = fIn.ConsumeIntegralInRange(1, 4);
        for (int i = 0; i < children; ++i) {
            if (depth < 6 && fIn.ConsumeIntegralInRange(0, 3) == 0) {
                group(ui, depth + 1);
            } else {
                control(ui);
            }
        }
        ui.closeBox();
    }

    void root(UI& ui)
    {
        switch (fIn.ConsumeIntegralInRange(0, 4)) {
            case 0: break;  // no control at all
            case 1: control(ui); break;
            default: group(ui, 0); break;
        }
    }

private:
    FuzzedDataProvider& fIn;
    float fZone = 0.0f;
    Soundfile* fSoundfile = nullptr;
};

// The top-level members, given to the writer either through init or, for
// the name and file name, as global metadata.
struct Header {
    std::string name, filename, version, compileOptions, size, shaKey, code;
    TextList libraries, includes;
    int inputs = 0, outputs = 0;
    bool namesAsMetadata = false;
    std::map<std::string, std::string> metadata;  // emitted in key order

    void writeInto(JSONUI& writer) const
    {
        writer.init(namesAsMetadata ? "" : name, namesAsMetadata ? "" : filename, inputs, outputs, shaKey, code,
                    version, compileOptions, libraries, includes, size, {});
        std::map<std::string, std::string> declared = metadata;
        if (namesAsMetadata) {
            if (!name.empty()) declared["name"] = name;
            if (!filename.empty()) declared["filename"] = filename;
        }
        for (const auto& entry : declared) writer.declare(entry.first.c_str(), entry.second.c_str());
    }
};

Header generateHeader(TreeGenerator& gen, FuzzedDataProvider& in)
{
    Header h;
    h.namesAsMetadata = in.ConsumeBool();
    h.name = gen.text();
    h.filename = gen.text();
    if (in.ConsumeBool()) h.version = gen.text();
    if (in.ConsumeBool()) h.compileOptions = gen.text();
    if (in.ConsumeBool()) h.size = std::to_string(in.ConsumeIntegralInRange(0, INT32_MAX));
    if (in.ConsumeBool()) h.shaKey = gen.text();
    if (in.ConsumeBool()) h.code = gen.text();
    for (int i = in.ConsumeIntegralInRange(0, 2); i > 0; --i) h.libraries.push_back(gen.text());
    for (int i = in.ConsumeIntegralInRange(0, 2); i > 0; --i) h.includes.push_back(gen.text());
    h.inputs = in.ConsumeIntegral<int>();
    h.outputs = in.ConsumeIntegral<int>();
    for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i) {
        const std::string key = gen.text(8);
        if (!isReservedKey(key)) h.metadata[key] = gen.text(16);
    }
    return h;
}

// The header as the reader gives it back.
Header headerOf(const JSONUIDecoder& decoder, bool namesAsMetadata)
{
    Header h;
    h.namesAsMetadata = namesAsMetadata;
    h.name = decoder.name();
    h.filename = decoder.fileName();
    h.version = decoder.version();
    h.compileOptions = decoder.compileOptions();
    if (decoder.dspSize() >= 0) h.size = std::to_string(decoder.dspSize());
    h.libraries = decoder.libraryList();
    h.includes = decoder.includePathnames();
    h.inputs = decoder.numInputs();
    h.outputs = decoder.numOutputs();
    h.metadata = decoder.metadata();
    const auto lift = [&h](const char* key, std::string& field) {
        const auto entry = h.metadata.find(key);
        if (entry == h.metadata.end()) return;
        field = entry->second;
        h.metadata.erase(entry);
    };
    lift("sha_key", h.shaKey);
    lift("code", h.code);
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::silenceLibraryStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    TreeGenerator gen(in);
    const Header header = generateHeader(gen, in);
    JSONUI first(0, 0);
    header.writeInto(first);
    gen.root(first);
    const std::string text = first.JSON(false);

    JSONUIDecoder decoder(text);
    JSONUI second(0, 0);
    headerOf(decoder, header.namesAsMetadata).writeInto(second);
    decoder.buildUserInterface(&second);
    const std::string again = second.JSON(false);
    if (again != text || fuzz_support::tracing()) {
        std::fprintf(stderr, "---- first text\n%s\n---- second text\n%s\n----\n", text.c_str(), again.c_str());
    }
    fuzz_support::require(again == text, "the text read back and written again equals the first");
    return 0;
}
