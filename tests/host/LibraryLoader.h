/* Loads a shared library at run time as a host does: dlopen where there is
 * one, LoadLibrary on Windows. For the C host programs of these tests. */
#ifndef ORVIK_TESTS_LIBRARY_LOADER_H
#define ORVIK_TESTS_LIBRARY_LOADER_H

#include <stdio.h>

#if defined(_WIN32)
#include <windows.h>
typedef HMODULE Library;

static Library openLibrary(const char* path)
{
    Library library = LoadLibraryA(path);
    if (!library) fprintf(stderr, "cannot load %s: error %lu\n", path, (unsigned long)GetLastError());
    return library;
}

static void* findSymbol(Library library, const char* name)
{
    return (void*)GetProcAddress(library, name);
}

static int closeLibrary(Library library)
{
    return FreeLibrary(library) ? 0 : -1;
}
#else
#include <dlfcn.h>
typedef void* Library;

static Library openLibrary(const char* path)
{
    Library library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return library;
}

static void* findSymbol(Library library, const char* name)
{
    return dlsym(library, name);
}

static int closeLibrary(Library library)
{
    return dlclose(library);
}
#endif /* _WIN32 */

#endif
