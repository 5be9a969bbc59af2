/* Fatal-signal handler: writes the crash record with system calls only, then passes the signal on. */
#define _GNU_SOURCE
#include "crash.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <stdatomic.h>
#include <stddef.h>
#include <string.h>
#include <unistd.h>

enum {
  kHeaderCapacity = 1024,
  kAltStackSize = 65536,
  kMaxFrames = 128,
  /* "0x", at most 16 digits, line feed. */
  kHexLineCapacity = 2 + 16 + 1,
  /* Ten digits cover any 32-bit value, then the line feed. */
  kDecimalLineCapacity = 10 + 1,
};

static const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
#define SIGNAL_COUNT (sizeof kSignals / sizeof kSignals[0])

/* The handler reads and swaps these; only lock-free atomics are safe to touch there. */
_Static_assert(ATOMIC_INT_LOCK_FREE == 2, "the crash handler needs a lock-free atomic int");
static atomic_int record_fd = -1;
/* Set by the first handler run that writes and never cleared, so threads faulting together
 * cannot interleave their records and a later crash cannot overwrite the first one. */
static atomic_int written;

static char header_text[kHeaderCapacity];
static size_t header_length;
/* SIGSTKSZ is not a constant on current glibc, and a stack overflow needs room for the unwinder. */
static _Alignas(16) unsigned char alt_stack[kAltStackSize];
static struct sigaction previous_actions[SIGNAL_COUNT];

/* Writes until the item is complete; the first failing call abandons only this item, so a full
 * disk still leaves the signal to be passed on. */
static void write_item(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= (size_t)n;
  }
}

static void write_label(int fd, const char* label) { write_item(fd, label, strlen(label)); }

static void write_decimal_line(int fd, unsigned value) {
  char reversed[kDecimalLineCapacity];
  char line[kDecimalLineCapacity];
  size_t count = 0;
  do {
    reversed[count++] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  size_t length = 0;
  while (count > 0) line[length++] = reversed[--count];
  line[length++] = '\n';
  write_item(fd, line, length);
}

static void write_hex_line(int fd, uintptr_t value) {
  static const char kDigits[] = "0123456789abcdef";
  char reversed[16];
  char line[kHexLineCapacity];
  size_t count = 0;
  do {
    reversed[count++] = kDigits[value & 0xf];
    value >>= 4;
  } while (value != 0 && count < sizeof reversed);
  size_t length = 0;
  line[length++] = '0';
  line[length++] = 'x';
  while (count > 0) line[length++] = reversed[--count];
  line[length++] = '\n';
  write_item(fd, line, length);
}

/* For signals a process sends (abort, raise, kill) si_code is not positive and si_addr overlaps
 * the sender's pid and uid, which is no address at all. */
static uintptr_t fault_address(const siginfo_t* info) {
  if (info == NULL || info->si_code <= 0) return 0;
  return (uintptr_t)info->si_addr;
}

static void write_record(int fd, int signal_number, const siginfo_t* info) {
  write_item(fd, header_text, header_length);
  write_label(fd, "signal ");
  write_decimal_line(fd, signal_number < 0 ? 0u - (unsigned)signal_number : (unsigned)signal_number);
  write_label(fd, "fault ");
  write_hex_line(fd, fault_address(info));
  void* frames[kMaxFrames];
  int count = backtrace(frames, kMaxFrames);
  for (int i = 0; i < count; ++i) {
    write_label(fd, "frame ");
    write_hex_line(fd, (uintptr_t)frames[i]);
  }
  write_label(fd, "end\n");
  fsync(fd);
}

static void handle(int signal_number, siginfo_t* info, void* context) {
  (void)context;
  /* A previous handler that returns lets the interrupted code go on; it must find errno intact. */
  int saved_errno = errno;
  int fd = atomic_load(&record_fd);
  if (fd >= 0 && atomic_exchange(&written, 1) == 0) write_record(fd, signal_number, info);
  for (size_t i = 0; i < SIGNAL_COUNT; ++i) {
    if (kSignals[i] == signal_number) {
      sigaction(signal_number, &previous_actions[i], NULL);
      break;
    }
  }
  /* Without SA_NODEFER the raised signal stays pending and is delivered under the reinstated
   * action as soon as this handler returns, so the process dies as it would have without us. */
  raise(signal_number);
  errno = saved_errno;
}

static void copy_header(const char* header) {
  size_t length = header != NULL ? strnlen(header, kHeaderCapacity - 1) : 0;
  if (length > 0) memcpy(header_text, header, length);
  header_text[length] = '\0';
  header_length = length;
}

/* glibc loads its unwinder, allocating, at the first backtrace; that must not happen in the
 * handler. */
static void warm_backtrace(void) {
  void* frame[1];
  backtrace(frame, 1);
}

int32_t beaconry_crash_install(const char* path, const char* header) {
  /* The new file is opened before anything is let go, so a failed open still leaves nothing of
   * ours in force and an earlier record file closed. */
  int fd = path != NULL ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
  if (fd < 0) {
    beaconry_crash_uninstall();
    return -1;
  }
  warm_backtrace();
  copy_header(header);

  int current = atomic_load(&record_fd);
  if (current >= 0) {
    /* A handler on another thread may hold the old number: closing it first would let an
     * unrelated file take that number and receive the record. The new file moves onto it
     * instead; dup3 keeps close-on-exec, which dup2 would drop. */
    if (dup3(fd, current, O_CLOEXEC) >= 0) {
      close(fd);
    } else {
      atomic_store(&record_fd, fd);
      close(current);
    }
  } else {
    atomic_store(&record_fd, fd);
  }

  stack_t stack = {.ss_sp = alt_stack, .ss_size = sizeof alt_stack, .ss_flags = 0};
  sigaltstack(&stack, NULL);

  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_sigaction = handle;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK | SA_SIGINFO;
  /* When installed already, the stored actions are still those from before the first
   * installation; storing again would save our own handler and chain to ourselves. Our action is
   * set again because the handler reinstates the previous one for each signal it passes on. */
  for (size_t i = 0; i < SIGNAL_COUNT; ++i) {
    sigaction(kSignals[i], &action, current >= 0 ? NULL : &previous_actions[i]);
  }
  return 0;
}

void beaconry_crash_uninstall(void) {
  int fd = atomic_load(&record_fd);
  if (fd < 0) return;
  for (size_t i = 0; i < SIGNAL_COUNT; ++i) sigaction(kSignals[i], &previous_actions[i], NULL);
  atomic_store(&record_fd, -1);
  close(fd);
}
