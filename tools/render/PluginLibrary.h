#pragma once
// Loads libOrvikPlugin_osc.so at run time, the way a game engine does, and
// resolves every entry point (plugin/OrvikEntryPoints.h). Only open() and
// the destructor know how the platform loads a library.
#include <string>

#include "plugin/OrvikEntryPoints.h"
#include "plugin/OrvikPlugin.h"

struct PluginLibrary {
    // Every entry point, as its short name: contextNew, process, destroy
    // (Orvik_delete), keyOn...
// NOLINTNEXTLINE(bugprone-macro-parentheses): `member` names the field declared
#define ORVIK_ENTRY_POINT_FIELD(symbol, member) decltype(&(symbol)) member = nullptr;
    ORVIK_ENTRY_POINTS(ORVIK_ENTRY_POINT_FIELD)
#undef ORVIK_ENTRY_POINT_FIELD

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
