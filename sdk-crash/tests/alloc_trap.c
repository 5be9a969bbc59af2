/* Test-only preload library: once armed, any malloc, calloc or realloc ends the process with
 * status 97, which shows that code running after the arming allocated. */
#define _GNU_SOURCE
#include <stddef.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* pointer, size_t size);

static volatile int armed;

void crash_alloc_trap_arm(void) { armed = 1; }

static void trip(void) {
  if (armed) _exit(97);
}

void* malloc(size_t size) {
  trip();
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  trip();
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
  trip();
  return __libc_realloc(pointer, size);
}
