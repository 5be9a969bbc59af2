/* The SDK's fatal-signal handler: on a crash it appends a record to a file opened in advance. */
#ifndef BEACONRY_CRASH_H
#define BEACONRY_CRASH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opens `path` (created or truncated, mode 0600) as the record file and installs the handler for
 * SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP. `header` (zero-terminated; NULL counts as
 * empty) is copied, at most its first 1,023 bytes, and starts the record as it stands. Installing
 * again replaces the file and header and keeps the actions that were in force before the first
 * installation, so the handler never chains to itself. The alternate signal stack is registered
 * for the calling thread only.
 *
 * Returns 0 when installed, -1 when `path` is NULL or cannot be opened; then nothing of this module
 * is in force (an earlier installation is undone).
 *
 * Not thread-safe: call install and uninstall from one thread at a time. */
int32_t beaconry_crash_install(const char* path, const char* header);

/* Reinstates the actions that were in force before installation and closes the record file. Does
 * nothing when nothing is installed. */
void beaconry_crash_uninstall(void);

#ifdef __cplusplus
}
#endif

#endif
