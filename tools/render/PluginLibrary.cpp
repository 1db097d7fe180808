#include "PluginLibrary.h"

#include <dlfcn.h>

namespace {

template <typename Function>
bool resolve(void* handle, const char* name, Function& function, std::string& error)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function) error = std::string("missing entry point ") + name;
    return function != nullptr;
}

}  // namespace

bool PluginLibrary::open(const std::string& path, std::string& error)
{
    fHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!fHandle) {
        const char* reason = dlerror();
        error = reason ? reason : "cannot load " + path;
        return false;
    }
    return resolve(fHandle, "Orvik_contextNew", contextNew, error) &&
           resolve(fHandle, "Orvik_contextInit", contextInit, error) &&
           resolve(fHandle, "Orvik_process", process, error) && resolve(fHandle, "Orvik_delete", destroy, error) &&
           resolve(fHandle, "Orvik_getSampleRate", getSampleRate, error) &&
           resolve(fHandle, "Orvik_setParameterValue", setParameterValue, error) &&
           resolve(fHandle, "Orvik_getParameterValue", getParameterValue, error) &&
           resolve(fHandle, "Orvik_getParamIndex", getParamIndex, error) &&
           resolve(fHandle, "Orvik_getParamMin", getParamMin, error) &&
           resolve(fHandle, "Orvik_getParamMax", getParamMax, error) && resolve(fHandle, "Orvik_keyOn", keyOn, error) &&
           resolve(fHandle, "Orvik_keyOff", keyOff, error) && resolve(fHandle, "Orvik_allNotesOff", allNotesOff, error);
}

PluginLibrary::~PluginLibrary()
{
    if (fHandle) dlclose(fHandle);
}
