#pragma once
// An output file written under a temporary name beside the one asked for
// and renamed to it only when complete: a run that fails, or throws, leaves
// nothing under that name and removes the temporary, and so does one
// stopped by SIGINT, SIGTERM or SIGHUP (Ctrl-C, kill, a closed terminal).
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
    // Both written files renamed, or neither, and on failure every older
    // file as it was: `first` is renamed first, its older file kept under
    // a second name (a hard link) until `second` has its name too, and put
    // back if it does not. Both temporaries are removed on failure. On a
    // file system without hard links the older `first` cannot be kept, and
    // is replaced if the second rename fails.
    static std::string commitBoth(PartialFile& first, PartialFile& second);
    void discard();

private:
    void release();

    std::string fPath;
    std::string fPartial;
    int fSlot = -1;  // where the signal handler finds the temporary's name
};
