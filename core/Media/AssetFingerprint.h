// AssetFingerprint: a cheap content fingerprint that tells one media file from another.
#pragma once

#include <QString>

namespace zoetra {

namespace AssetFingerprint {

// "<size>-<whole seconds of mtime>-<32 hex digits>": the digits are the first half of the SHA-256
// of the file's first MiB followed by its last MiB (for files between 1 and 2 MiB the middle is
// hashed twice), so at most 2 MiB are read however large the file. Throws std::system_error with the
// system's message when the file cannot be opened, examined or read. Reentrant; any thread.
QString compute(const QString& path);

// Whether two fingerprints name the same size and bytes, whatever their times: a copy of the file
// (a package copied elsewhere, a collected copy of an older version) has a time of its own.
bool sameBytes(const QString& first, const QString& second);

}  // namespace AssetFingerprint

}  // namespace zoetra
