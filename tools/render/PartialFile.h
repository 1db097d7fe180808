#pragma once
// An output file written under a temporary name beside the one asked for
// and renamed to it only when complete: a run that fails, or throws, leaves
// nothing under that name and removes the temporary.
#include <string>

class PartialFile {
public:
    PartialFile() = default;
    explicit PartialFile(const std::string& path) { reset(path); }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile() { discard(); }

    void reset(const std::string& path);
    const std::string& path() const { return fPath; }
    // Where to write until commit().
    const std::string& partialPath() const { return fPartial; }
    // Renames the written file to path(); an empty text on success, else the
    // error (the temporary is removed then).
    std::string commit();
    void discard();

private:
    std::string fPath;
    std::string fPartial;
};
