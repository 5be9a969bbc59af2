// The free-space probe that refuses or ends a recording when the disk is nearly full.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace zoetra::DiskGuard {

// One gibibyte: a recording neither starts nor continues below it.
inline constexpr std::int64_t minimumFree = std::int64_t{1} << 30;

// The bytes an unprivileged writer may still use on the volume of `path` (f_bavail × f_frsize,
// held at the signed 64-bit maximum); nothing when the volume cannot be asked.
std::optional<std::int64_t> freeBytes(const QString& path);

// True only for a known count strictly below minimumFree: an unknown count never stops anything.
bool shouldStop(std::optional<std::int64_t> freeBytes);

// The disk to free space on, as a sentence names it: "the startup disk" where `folder` is on the
// same file system as "/", else "the disk that holds “<folder>”".
QString diskOf(const QString& folder);

// Why a recording into `folder` does not start: "There is less than 1 GB free on <diskOf>. Free
// some space and try again."
QString refusal(const QString& folder);

// Why a recording into `folder` ended early: "The recording stopped because there is less than 1 GB
// free on <diskOf>. What was recorded up to then is kept."
QString stopReason(const QString& folder);

}  // namespace zoetra::DiskGuard
