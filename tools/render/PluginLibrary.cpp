/*
 * Loads a shared library and fills the table of typed function pointers through which the host
 * then calls the plug-in. open() runs load() first, since resolve() looks each name up through the
 * handle stored there. The pointers lead into the loaded library, so they must not be called once
 * the destructor has closed it.
 */
#include "PluginLibrary.h"

#include <dlfcn.h>

bool PluginLibrary::load(const std::string& path, std::string& error)
{
    // RTLD_NOW makes an unresolved function fail here rather than at its first call during a
    // render; RTLD_LOCAL keeps the library's symbols from resolving references in libraries loaded
    // later.
    fHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (fHandle) return true;
    // dlerror() clears its message when read, so it is called once and the result kept.
    const char* reason = dlerror();
    error = reason ? reason : "cannot load " + path;
    return false;
}

void* PluginLibrary::symbol(const char* name) const
{
    return dlsym(fHandle, name);
}

PluginLibrary::~PluginLibrary()
{
    if (fHandle) dlclose(fHandle);
}

template <typename Function>
bool PluginLibrary::resolve(const char* name, Function& function, std::string& error)
{
    function = reinterpret_cast<Function>(symbol(name));
    if (!function) error = std::string("missing entry point ") + name;
    return function != nullptr;
}

bool PluginLibrary::open(const std::string& path, std::string& error)
{
    // The chain stops at the first failure, so `error` names the first entry point missing and the
    // later pointers are left untouched.
    return load(path, error) && resolve("Orvik_contextNew", contextNew, error) &&
           resolve("Orvik_contextInit", contextInit, error) && resolve("Orvik_process", process, error) &&
           resolve("Orvik_delete", destroy, error) && resolve("Orvik_getSampleRate", getSampleRate, error) &&
           resolve("Orvik_setParameterValue", setParameterValue, error) &&
           resolve("Orvik_getParameterValue", getParameterValue, error) &&
           resolve("Orvik_getParamCount", getParamCount, error) &&
           resolve("Orvik_getParamIndex", getParamIndex, error) && resolve("Orvik_getParamPath", getParamPath, error) &&
           resolve("Orvik_getParamLabel", getParamLabel, error) && resolve("Orvik_getParamMin", getParamMin, error) &&
           resolve("Orvik_getParamMax", getParamMax, error) && resolve("Orvik_getParamInit", getParamInit, error) &&
           resolve("Orvik_keyOn", keyOn, error) && resolve("Orvik_keyOff", keyOff, error) &&
           resolve("Orvik_ctrlChange", ctrlChange, error) && resolve("Orvik_allNotesOff", allNotesOff, error) &&
           resolve("Orvik_setReleaseTime", setReleaseTime, error) &&
           resolve("Orvik_setVelocityGain", setVelocityGain, error);
}
