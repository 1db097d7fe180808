#include "PartialFile.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <system_error>

#include "Printable.h"

namespace {

// The temporaries being written, named in fixed memory that a signal
// handler may read: a slot is marked used only once its name is complete.
constexpr int kSlots = 4;
char gNames[kSlots][4096];
volatile std::sig_atomic_t gUsed[kSlots];

// Removes every temporary, then ends the process by the signal as if it had
// not been handled, so that whoever started it sees why it stopped.
void removeTemporaries(int signal)
{
    for (int i = 0; i < kSlots; ++i)
        if (gUsed[i]) unlink(gNames[i]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Once, for the signals that stop a run from outside; one ignored from the
// start (nohup, a shell's background job) stays ignored.
void handleStopSignals()
{
    static bool handled = false;
    if (handled) return;
    handled = true;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action = {};
        sigaction(signal, nullptr, &action);
        if (action.sa_handler == SIG_IGN) continue;
        action.sa_handler = removeTemporaries;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(signal, &action, nullptr);
    }
}

int claimSlot(const std::string& name)
{
    if (name.size() >= sizeof gNames[0]) return -1;  // no file can have such a name
    for (int i = 0; i < kSlots; ++i)
        if (!gUsed[i]) {
            name.copy(gNames[i], name.size());
            gNames[i][name.size()] = '\0';
            std::atomic_signal_fence(std::memory_order_release);  // the name before the mark
            gUsed[i] = 1;
            return i;
        }
    return -1;
}

}  // namespace

void PartialFile::reset(const std::string& path)
{
    discard();
    fPath = path;
    // The process id keeps two renders to one name from sharing a temporary.
    fPartial = path + ".partial." + std::to_string(getpid());
    handleStopSignals();
    fSlot = claimSlot(fPartial);
}

std::string PartialFile::commit()
{
    if (std::rename(fPartial.c_str(), fPath.c_str()) == 0) {
        release();
        return "";
    }
    const std::string reason = std::generic_category().message(errno);
    discard();
    return "cannot write '" + printable(fPath) + "': " + reason;
}

std::string PartialFile::commitBoth(PartialFile& first, PartialFile& second)
{
    const std::string kept = first.fPath + ".previous." + std::to_string(getpid());
    const bool keeping = link(first.fPath.c_str(), kept.c_str()) == 0;
    std::string error = first.commit();
    if (error.empty()) {
        error = second.commit();
        if (!error.empty()) {
            // The first has its new name already: the older file goes back
            // under it, or, when there was none, the new one goes.
            if (keeping) {
                std::rename(kept.c_str(), first.fPath.c_str());
            } else {
                std::remove(first.fPath.c_str());
            }
        }
    } else {
        second.discard();
    }
    if (keeping) std::remove(kept.c_str());
    return error;
}

void PartialFile::discard()
{
    if (!fPartial.empty()) std::remove(fPartial.c_str());
    release();
}

// After the rename or the removal: a signal in between finds no file.
void PartialFile::release()
{
    if (fSlot >= 0) gUsed[fSlot] = 0;
    fSlot = -1;
    fPartial.clear();
}
