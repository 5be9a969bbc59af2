// ModelLeases: scanning a lease folder and sweeping stale leases.
#include "ModelCatalog/ModelLeases.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "ModelCatalog/DecimalText.h"

namespace beaconry {

// Signal 0 makes kill run its existence and permission checks without delivering anything, so the
// probed process is never disturbed.
int ModelLeases::probeProcess(pid_t pid) { return ::kill(pid, 0) == 0 ? 0 : errno; }

ModelLeases ModelLeases::scan(const std::filesystem::path& folder, const ProcessProbe& probe) {
  constexpr std::string_view suffix = ".lease";
  ModelLeases out;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return out;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const std::string name = entries->path().filename().string();
    // The size test asks for at least one character before the suffix, so a file named just
    // ".lease" is passed over.
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
    const auto pid =
        parseSignedDecimal<std::int32_t>(std::string_view(name).substr(0, name.size() - suffix.size()));
    // To kill, 0 and negative numbers mean process groups, so probing them would answer a
    // different question.
    if (!pid || *pid < 1) continue;
    const int probed = probe(static_cast<pid_t>(*pid));
    if (probed == 0 || probed == EPERM) {
      out.live.push_back(static_cast<pid_t>(*pid));
    } else {
      out.stale.push_back(folder / name);
    }
  }
  // Directory order is unspecified; sorting keeps the live list independent of it when two scans
  // are compared.
  std::sort(out.live.begin(), out.live.end());
  return out;
}

void ModelLeases::sweep() const {
  for (const auto& file : stale) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
}

}  // namespace beaconry
