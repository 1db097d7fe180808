// libOrvikPlugin_osc.so is the static library linked behind the export list
// of OrvikEntryPoints.h; this file holds what only the shared library needs.
#include <cstddef>  // defines __GLIBCXX__ under the GNU C++ runtime

#include "plugin/OrvikPlugin.h"

#if defined(__GLIBCXX__)
// On desktop Linux the GNU C++ runtime is linked into the plug-in. Its
// exception-handling emergency pool is allocated when the library loads and
// never given back, so each unload (dlclose) of the plug-in would leak it.
// The runtime's own release function frees it as the library goes away.
namespace __gnu_cxx {
// The runtime's name, reserved to it; declared here because no header does.
void __freeres();  // NOLINT(bugprone-reserved-identifier)
}  // namespace __gnu_cxx

__attribute__((destructor)) static void releaseRuntimePool()
{
    __gnu_cxx::__freeres();
}
#endif
