// GuardPageAllocator: malloc for one test executable that ends every large block at a page that may
// not be touched, so a library that reads or writes past the end of a buffer of ours faults there
// and then, instead of corrupting the heap for something else to trip over later.
//
// glibc lets an executable replace malloc, free, calloc and realloc; everything else (the aligned
// allocators) stays glibc's, and free hands their blocks back to it. Blocks of kGuardedFrom bytes
// and more get pages of their own, mapped right before a PROT_NONE page; the few bytes between a
// block's end and that page (blocks are 16-byte aligned) hold a pattern that free checks. Inside a
// GuardEveryBlock scope every block of the thread is guarded. Set ZT_GUARD_PAGES=0 to pass
// everything to glibc (for a run under a memory checker).
#include "GuardPageAllocator.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
// Open GuardEveryBlock scopes on this thread.
thread_local int everyBlock = 0;
}  // namespace

// Without it (sanitizer builds bring their own malloc) the scopes guard nothing.
#ifndef ZT_GUARD_PAGES_OFF

extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* pointer);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
}

namespace {

constexpr size_t kGuardedFrom = 4096;
constexpr uint8_t kPattern = 0xA5;

struct Block {
  uint8_t* user = nullptr;
  void* base = nullptr;
  size_t mapped = 0;
  size_t size = 0;
};

// Live guarded blocks. A full table makes further blocks plain ones, which only weakens the check.
Block blocks[16384];
std::atomic_flag busy = ATOMIC_FLAG_INIT;

struct Hold {
  Hold() {
    while (busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Hold() { busy.clear(std::memory_order_release); }
};

bool enabled() {
  static const bool on = [] {
    const char* value = std::getenv("ZT_GUARD_PAGES");
    return !(value && value[0] == '0');
  }();
  return on;
}

// Whether a new block of `size` bytes is guarded.
bool guards(size_t size) { return enabled() && (size >= kGuardedFrom || (everyBlock > 0 && size > 0)); }

void complain(const char* text) {
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
  std::abort();
}

// The block's entry, removed from the table; an empty one for blocks that are not ours.
Block takeBlock(void* pointer) {
  Hold hold;
  for (Block& block : blocks) {
    if (block.user == pointer) {
      const Block found = block;
      block = {};
      return found;
    }
  }
  return {};
}

bool findBlock(void* pointer, Block& copy) {
  Hold hold;
  for (const Block& block : blocks) {
    if (block.user == pointer) {
      copy = block;
      return true;
    }
  }
  return false;
}

void* guardedMalloc(size_t size) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t rounded = (size + 15) & ~size_t(15);
  const size_t dataPages = (rounded + page - 1) / page;
  const size_t mapped = (dataPages + 1) * page;
  void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  uint8_t* guard = static_cast<uint8_t*>(base) + dataPages * page;
  if (mprotect(guard, page, PROT_NONE) != 0) {
    munmap(base, mapped);
    return nullptr;
  }
  uint8_t* user = guard - rounded;
  std::memset(user + size, kPattern, rounded - size);
  {
    Hold hold;
    for (Block& block : blocks) {
      if (!block.user) {
        block = {user, base, mapped, size};
        return user;
      }
    }
  }
  munmap(base, mapped);
  return __libc_malloc(size);
}

void release(const Block& block) {
  const size_t rounded = (block.size + 15) & ~size_t(15);
  for (size_t i = block.size; i < rounded; ++i) {
    if (block.user[i] != kPattern) complain("GuardPageAllocator: a block was written past its end\n");
  }
  munmap(block.base, block.mapped);
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept {
  if (!guards(size)) return __libc_malloc(size);
  void* pointer = guardedMalloc(size);
  if (!pointer) errno = ENOMEM;
  return pointer;
}

void free(void* pointer) noexcept {
  if (!pointer) return;
  if (enabled()) {
    const Block block = takeBlock(pointer);
    if (block.user) {
      release(block);
      return;
    }
  }
  __libc_free(pointer);
}

void* calloc(size_t count, size_t size) noexcept {
  size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  if (!guards(total)) return __libc_calloc(count, size);
  return malloc(total);  // fresh pages are zero
}

void* realloc(void* pointer, size_t size) noexcept {
  if (!enabled()) return __libc_realloc(pointer, size);
  if (!pointer) return malloc(size);
  Block block;
  if (!findBlock(pointer, block)) {
    if (!guards(size)) return __libc_realloc(pointer, size);
    void* moved = malloc(size);
    if (!moved) return nullptr;
    // glibc's own block: its usable size is at least what was asked for it.
    std::memcpy(moved, pointer, std::min(size, malloc_usable_size(pointer)));
    __libc_free(pointer);
    return moved;
  }
  if (size == 0) {
    free(pointer);
    return nullptr;
  }
  void* moved = malloc(size);
  if (!moved) return nullptr;
  std::memcpy(moved, pointer, std::min(size, block.size));
  free(pointer);
  return moved;
}

}  // extern "C"

#endif  // ZT_GUARD_PAGES_OFF

namespace zoetra::testing {

GuardEveryBlock::GuardEveryBlock() { ++everyBlock; }
GuardEveryBlock::~GuardEveryBlock() { --everyBlock; }

}  // namespace zoetra::testing
