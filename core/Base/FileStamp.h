// Content hashes and file stamps: the texts that tell whether a file changed.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace zoetra {

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
QString sha256Hex(QByteArrayView bytes);

// "<size>-<seconds>": the size in decimal, then the modification time in seconds since 1970 as the
// shortest fixed-point decimal that reads back as the same double, always with a fractional part
// (512 bytes at 100.25 s: "512-100.25"; at 100 s: "512-100.0"). A non-finite time prints as 0.0.
// Only ever compared as text.
QString stampText(int64_t size, double seconds);

// The stamp of the file at `path`: size -1 and time 0.0 for what cannot be read. The time keeps the
// file system's sub-second part.
QString fileStamp(const QString& path);

}  // namespace zoetra
