/* Lets libOrvikPlugin_osc.so load on glibc 2.31 (Ubuntu 20.04) although it
 * is linked against a newer glibc. The C++ runtime linked into the library
 * was built against the newer one and names two symbols that older glibcs
 * lack at that version (the unwinder's _dl_find_object, from 2.35, is left
 * out by linking the system's shared libgcc_s instead of its static copy):
 *
 *  - pthread_once@GLIBC_2.34, the version glibc gave it when it moved into
 *    libc.so.6. The same function is there under its first version,
 *    pthread_once@GLIBC_2.2.5, which older glibcs define in libpthread.so.0
 *    (so the library names libpthread.so.0 as a dependency; from 2.34 on that
 *    is an empty stub).
 *  - __libc_single_threaded (2.32), through which glibc tells the runtime
 *    that no second thread exists and reference counts need no atomics. Here
 *    it is always 0, "other threads may exist": atomics always, which is
 *    always correct, and a plug-in lives in a multi-threaded host anyway.
 *
 * Both definitions are hidden: they serve the runtime inside this library
 * and are never exported. x86-64 Linux only (the version names are the
 * x86-64 ones). */
#include <pthread.h>

#define ORVIK_HIDDEN __attribute__((visibility("hidden")))

ORVIK_HIDDEN char __libc_single_threaded = 0;

int orvikFirstPthreadOnce(pthread_once_t* control, void (*init)(void));
__asm__(".symver orvikFirstPthreadOnce, pthread_once@GLIBC_2.2.5");

ORVIK_HIDDEN int pthread_once(pthread_once_t* control, void (*init)(void))
{
    return orvikFirstPthreadOnce(control, init);
}
