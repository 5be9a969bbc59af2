// Fuzz target: an archive entry's kind, path and link target. Whatever passes the check stays inside
// the unpacked tree: its path has no absolute start and no "..", and a symbolic link's target,
// resolved from the link's folder, never climbs above the top.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "Updates/UpdateInstall.h"

namespace {

// Depth of `path` below the top after resolving ".." lexically from `depth`; -1 once it climbs above.
int resolvedDepth(int depth, std::string_view path) {
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto component = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (component.empty() || component == ".") continue;
    depth += component == ".." ? -1 : 1;
    if (depth < 0) return -1;
  }
  return depth;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto kind = static_cast<beaconry::ArchiveEntryKind>(data[0] % 5);
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto split = rest.find('\0');
  const std::string_view path = rest.substr(0, split);
  const std::string_view target =
      split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
  if (!beaconry::isSafeArchiveEntry(path, kind, target)) return 0;
  if (path.empty() || path.front() == '/' || resolvedDepth(0, path) <= 0) std::abort();
  for (std::size_t at = 0; (at = path.find("..", at)) != std::string_view::npos; ++at) {
    const bool startsComponent = at == 0 || path[at - 1] == '/';
    const bool endsComponent = at + 2 == path.size() || path[at + 2] == '/';
    if (startsComponent && endsComponent) std::abort();
  }
  if (kind == beaconry::ArchiveEntryKind::symlink) {
    if (target.empty() || target.front() == '/') std::abort();
    if (resolvedDepth(resolvedDepth(0, path) - 1, target) < 0) std::abort();
  }
  if (kind == beaconry::ArchiveEntryKind::other) std::abort();
  return 0;
}
