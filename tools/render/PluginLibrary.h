#pragma once
// Loads libOrvikPlugin_osc.so at run time, the way a game engine does, and
// resolves every entry point the demo host uses. Only open() and the
// destructor know how the platform loads a library.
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
    decltype(&Orvik_getParamCount) getParamCount = nullptr;
    decltype(&Orvik_getParamIndex) getParamIndex = nullptr;
    decltype(&Orvik_getParamPath) getParamPath = nullptr;
    decltype(&Orvik_getParamLabel) getParamLabel = nullptr;
    decltype(&Orvik_getParamMin) getParamMin = nullptr;
    decltype(&Orvik_getParamMax) getParamMax = nullptr;
    decltype(&Orvik_getParamInit) getParamInit = nullptr;
    decltype(&Orvik_keyOn) keyOn = nullptr;
    decltype(&Orvik_keyOff) keyOff = nullptr;
    decltype(&Orvik_ctrlChange) ctrlChange = nullptr;
    decltype(&Orvik_allNotesOff) allNotesOff = nullptr;
    decltype(&Orvik_setReleaseTime) setReleaseTime = nullptr;
    decltype(&Orvik_setVelocityGain) setVelocityGain = nullptr;

    PluginLibrary() = default;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary();

    // Opens the library and resolves the entry points; on failure returns
    // false and sets `error`.
    bool open(const std::string& path, std::string& error);

private:
    // The platform's part: the library's handle and a symbol's address.
    bool load(const std::string& path, std::string& error);
    void* symbol(const char* name) const;

    template <typename Function>
    bool resolve(const char* name, Function& function, std::string& error);

    void* fHandle = nullptr;
};
