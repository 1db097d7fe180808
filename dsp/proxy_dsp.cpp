#include "dsp/proxy_dsp.h"

#include <map>

#include "json/JSONUI.h"
#include "json/JSONUIDecoder.h"

proxy_dsp::proxy_dsp(dsp* source) : fSampleRate(-1)
{
    JSONUI writer(source->getNumInputs(), source->getNumOutputs());
    source->metadata(&writer);
    source->buildUserInterface(&writer);
    fSampleRate = source->getSampleRate();
    fDecoder = std::make_unique<JSONUIDecoder>(writer.JSON(false));
}

proxy_dsp::proxy_dsp(const std::string& json) : fSampleRate(-1), fDecoder(std::make_unique<JSONUIDecoder>(json))
{}

proxy_dsp::~proxy_dsp() = default;

int proxy_dsp::getNumInputs()
{
    return fDecoder->numInputs();
}

int proxy_dsp::getNumOutputs()
{
    return fDecoder->numOutputs();
}

void proxy_dsp::buildUserInterface(UI* ui)
{
    fDecoder->buildUserInterface(ui);
}

void proxy_dsp::instanceInit(int sample_rate)
{
    instanceConstants(sample_rate);
    instanceResetUserInterface();
    instanceClear();
}

void proxy_dsp::instanceResetUserInterface()
{
    fDecoder->resetUserInterface();
}

dsp* proxy_dsp::clone()
{
    return new proxy_dsp(fDecoder->json());
}

void proxy_dsp::metadata(Meta* m)
{
    // The reader lifts "name", "filename", "version" and "compile_options"
    // out of its metadata map into fields of their own; they are part of the described DSP's
    // metadata all the same, so they are declared back, in key order with
    // the rest. An empty one was not declared by that DSP.
    std::map<std::string, std::string> pairs = fDecoder->metadata();
    const auto restore = [&pairs](const char* key, const std::string& value) {
        if (!value.empty()) pairs.emplace(key, value);
    };
    restore("name", fDecoder->name());
    restore("filename", fDecoder->fileName());
    restore("version", fDecoder->version());
    restore("compile_options", fDecoder->compileOptions());
    for (const auto& pair : pairs) m->declare(pair.first.c_str(), pair.second.c_str());
}
