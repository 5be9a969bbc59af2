/* Test helper: installs the crash handler, then dies the way its first argument names.
 *
 * Usage: crash-probe KIND PATH [HEADER]   (no HEADER passes a null header)
 * Exit status when it does not die: 2 bad usage, 3 unexpected install result, 4 the probe's own
 * SIGTRAP handler did not run, 5 the crash did not happen. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "crash.h"

enum { kThreads = 4 };

static const char* record_path;
static const char* header;
static volatile uintptr_t fault_target;
static volatile int keep_recursing = 1;
static volatile sig_atomic_t trap_seen;
static pthread_barrier_t start_together;

static void install_expecting(const char* path, int32_t expected) {
  if (beaconry_crash_install(path, header) != expected) _exit(3);
}

/* The allocation-trap preload library, when loaded, defines crash_alloc_trap_arm; from then on any
 * heap allocation ends the process with status 97. It is looked up at run time: a weak reference
 * would do, but some linkers settle an undefined weak symbol to null in the executable itself, and
 * the trap would silently never arm. */
static void arm_alloc_trap(void) {
  void (*arm)(void) = (void (*)(void))dlsym(RTLD_DEFAULT, "crash_alloc_trap_arm");
  if (arm != NULL) arm();
}

static void write_to(uintptr_t address) {
  fault_target = address;
  *(volatile char*)fault_target = 1;
}

/* The frame's address escapes into the next call and is read after it returns, so the compiler
 * can neither reuse the frame nor turn the recursion into a loop. */
static int __attribute__((noinline)) recurse(volatile char* previous) {
  volatile char frame[512];
  frame[0] = (char)(previous[0] + 1);
  int below = keep_recursing ? recurse(frame) : 0;
  return below + frame[0];
}

static void overflow_stack(void) {
  /* A small limit keeps the overflow quick whatever the caller's stack limit is. */
  const rlim_t small = 1 << 20;
  struct rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > small)) {
    limit.rlim_cur = small;
    setrlimit(RLIMIT_STACK, &limit);
  }
  install_expecting(record_path, 0);
  arm_alloc_trap();
  volatile char seed[1] = {0};
  recurse(seed);
}

static void read_past_truncated_mapping(void) {
  long page = sysconf(_SC_PAGESIZE);
  int fd = memfd_create("crash-probe", 0);
  if (fd < 0 || ftruncate(fd, page) != 0) _exit(5);
  volatile char* mapped = mmap(NULL, (size_t)page, PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED || ftruncate(fd, 0) != 0) _exit(5);
  install_expecting(record_path, 0);
  arm_alloc_trap();
  (void)mapped[0];
}

static void note_trap(int signal_number) {
  (void)signal_number;
  trap_seen = 1;
}

/* A previous SIGTRAP handler that returns: the record is written, the probe lives on, and a later
 * crash after a new installation finds the record already written. */
static void trap_then_crash_again(void) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = note_trap;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTRAP, &action, NULL);
  install_expecting(record_path, 0);
  raise(SIGTRAP);
  if (!trap_seen) _exit(4);

  static char second[4096];
  snprintf(second, sizeof second, "%s.second", record_path);
  install_expecting(second, 0);
  arm_alloc_trap();
  write_to(0x10);
}

static void reinstall_then_crash(void) {
  static char first[4096];
  snprintf(first, sizeof first, "%s.first", record_path);
  install_expecting(first, 0);
  install_expecting(record_path, 0);
  arm_alloc_trap();
  write_to(0x10);
}

static void* fault_with_others(void* unused) {
  (void)unused;
  pthread_barrier_wait(&start_together);
  write_to(0x10);
  return NULL;
}

static void threads_fault_together(void) {
  install_expecting(record_path, 0);
  pthread_barrier_init(&start_together, NULL, kThreads + 1);
  pthread_t threads[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    if (pthread_create(&threads[i], NULL, fault_with_others, NULL) != 0) _exit(5);
  }
  arm_alloc_trap();
  pthread_barrier_wait(&start_together);
  for (int i = 0; i < kThreads; ++i) pthread_join(threads[i], NULL);
}

/* Proves the allocation trap works: fopen allocates its stream inside the C library, where the trap
 * must still see it. (An unwarmed backtrace is no reliable witness: whether it loads the unwinder,
 * allocating, depends on how the probe was linked.) */
static void allocate_in_libc(void) {
  arm_alloc_trap();
  FILE* stream = fopen("/dev/null", "r");
  if (stream != NULL) fclose(stream);
  _exit(0);
}

/* Kinds that install normally and then crash right after arming the trap. */
static void crash_simply(const char* kind) {
  /* Both operands volatile: with a constant 1 the compiler turns the division into compares. */
  volatile int one = 1;
  volatile int zero = 0;
  install_expecting(record_path, 0);
  arm_alloc_trap();
  if (strcmp(kind, "segv-0x10") == 0) {
    write_to(0x10);
  } else if (strcmp(kind, "segv-0xff") == 0) {
    write_to(0xff);
  } else if (strcmp(kind, "segv-top") == 0) {
    /* The last page of the address space: its fault address needs all sixteen digits. */
    write_to(UINTPTR_MAX - 4095);
  } else if (strcmp(kind, "abort") == 0) {
    abort();
  } else if (strcmp(kind, "trap") == 0) {
    __builtin_trap();
  } else if (strcmp(kind, "divide") == 0) {
    volatile int quotient = one / zero;
    (void)quotient;
  } else if (strcmp(kind, "int3") == 0) {
    __asm__ volatile("int3");
  } else {
    _exit(2);
  }
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) return 2;
  const char* kind = argv[1];
  record_path = argv[2];
  header = argc == 4 ? argv[3] : NULL;
  /* A piped core pattern ignores RLIMIT_CORE; the deaths here must not reach a core handler. */
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

  if (strcmp(kind, "bus") == 0) {
    read_past_truncated_mapping();
  } else if (strcmp(kind, "overflow") == 0) {
    overflow_stack();
  } else if (strcmp(kind, "chain") == 0) {
    trap_then_crash_again();
  } else if (strcmp(kind, "reinstall") == 0) {
    reinstall_then_crash();
  } else if (strcmp(kind, "threads") == 0) {
    threads_fault_together();
  } else if (strcmp(kind, "allocate-in-libc") == 0) {
    allocate_in_libc();
  } else if (strcmp(kind, "uninstallable") == 0) {
    install_expecting(record_path, -1);
    write_to(0x10);
  } else {
    crash_simply(kind);
  }
  return 5;
}
