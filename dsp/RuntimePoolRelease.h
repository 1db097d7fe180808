#pragma once
// Included by the one source file of each shared library that holds what
// only the shared library needs (plugin/OrvikPlugin_osc.cpp,
// mixer/AudioPluginOrvik.cpp), and by nothing else: it defines the
// function the library runs as it is unloaded.
#include <cstddef>  // defines __GLIBCXX__ under the GNU C++ runtime

#if defined(__GLIBCXX__)
// On desktop Linux the GNU C++ runtime is linked into each library. Its
// exception-handling emergency pool is allocated when the library loads and
// never given back, so each unload (dlclose) would leak it. The runtime's
// own release function frees it as the library goes away.
namespace __gnu_cxx {
// The runtime's name, reserved to it; declared here because no header does.
void __freeres();  // NOLINT(bugprone-reserved-identifier)
}  // namespace __gnu_cxx

__attribute__((destructor)) static void releaseRuntimePool()
{
    __gnu_cxx::__freeres();
}
#endif
