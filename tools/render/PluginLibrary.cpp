#include "PluginLibrary.h"

#include <dlfcn.h>

bool PluginLibrary::load(const std::string& path, std::string& error)
{
    fHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (fHandle) return true;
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
#define ORVIK_RESOLVE(symbol, member) &&resolve(#symbol, member, error)
    return load(path, error) ORVIK_ENTRY_POINTS(ORVIK_RESOLVE);
#undef ORVIK_RESOLVE
}
