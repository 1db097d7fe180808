#pragma once
// Loads libOrvikPlugin_osc.so at run time, the way a game engine does, and
// resolves every entry point the demo uses.
#include <string>

#include "plugin/OrvikPlugin.h"

struct PluginLibrary {
    decltype(&Orvik_contextNew) contextNew = nullptr;
    decltype(&Orvik_contextInit) contextInit = nullptr;
    decltype(&Orvik_process) process = nullptr;
    decltype(&Orvik_delete) destroy = nullptr;
    decltype(&Orvik_getSampleRate) getSampleRate = nullptr;
    decltype(&Orvik_setParameterValue) setParameterValue = nullptr;
    decltype(&Orvik_getParameterValue) getParameterValue = nullptr;
    decltype(&Orvik_getParamIndex) getParamIndex = nullptr;
    decltype(&Orvik_getParamMin) getParamMin = nullptr;
    decltype(&Orvik_getParamMax) getParamMax = nullptr;
    decltype(&Orvik_keyOn) keyOn = nullptr;
    decltype(&Orvik_keyOff) keyOff = nullptr;
    decltype(&Orvik_allNotesOff) allNotesOff = nullptr;

    // Opens the library and resolves the entry points; on failure returns
    // false and sets `error`.
    bool open(const std::string& path, std::string& error);
    ~PluginLibrary();

private:
    void* fHandle = nullptr;
};
