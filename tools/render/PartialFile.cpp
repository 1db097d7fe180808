#include "PartialFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "Printable.h"

void PartialFile::reset(const std::string& path)
{
    discard();
    fPath = path;
    // The process id keeps two renders to one name from sharing a temporary.
    fPartial = path + ".partial." + std::to_string(getpid());
}

std::string PartialFile::commit()
{
    if (std::rename(fPartial.c_str(), fPath.c_str()) == 0) {
        fPartial.clear();
        return "";
    }
    const std::string reason = std::generic_category().message(errno);
    discard();
    return "cannot write '" + printable(fPath) + "': " + reason;
}

void PartialFile::discard()
{
    if (!fPartial.empty()) std::remove(fPartial.c_str());
    fPartial.clear();
}
