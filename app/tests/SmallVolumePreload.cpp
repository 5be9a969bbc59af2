// Preloaded into a process, makes the folder that ZOETRA_TEST_SMALL_VOLUME names, and everything
// under it, report 64 MiB free, as a nearly full volume does: a test of a full disk runs where no
// small volume can be mounted (no user namespace, no loop device, no FUSE without privileges). The
// file system answers everything else; only the free counts of that folder change.
#include <dlfcn.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned long long freeBytes = 64ULL << 20;

bool onTheSmallVolume(const char* path) {
  const char* folder = std::getenv("ZOETRA_TEST_SMALL_VOLUME");
  if (!folder || !*folder || !path) return false;
  const std::size_t length = std::strlen(folder);
  return std::strncmp(path, folder, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

template <typename Info>
void shrink(Info& info) {
  const unsigned long long block = info.f_frsize ? info.f_frsize : 4096;
  const unsigned long long blocks = freeBytes / block;
  if (info.f_bavail > blocks) info.f_bavail = blocks;
  if (info.f_bfree > blocks) info.f_bfree = blocks;
}

template <typename Function>
Function next(const char* name) {
  void* found = ::dlsym(RTLD_NEXT, name);
  Function function = nullptr;
  static_assert(sizeof(function) == sizeof(found));
  std::memcpy(&function, &found, sizeof(found));
  return function;
}

}  // namespace

extern "C" int statvfs(const char* path, struct statvfs* info) noexcept {
  using Real = int (*)(const char*, struct statvfs*);
  static const Real real = next<Real>("statvfs");
  const int result = real(path, info);
  if (result == 0 && onTheSmallVolume(path)) shrink(*info);
  return result;
}

extern "C" int statvfs64(const char* path, struct statvfs64* info) noexcept {
  using Real = int (*)(const char*, struct statvfs64*);
  static const Real real = next<Real>("statvfs64");
  const int result = real(path, info);
  if (result == 0 && onTheSmallVolume(path)) shrink(*info);
  return result;
}
