// writeAtomically: replace a file's contents all at once, so a reader never sees half a file.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

namespace zoetra {

// Writes to a temporary file beside `path` and renames it over `path` only when every byte was
// written and flushed; on any failure the old file (or its absence) stays as it was. Throws
// std::system_error whose what() names the path and carries the system's message. Safe to call
// from any thread for different paths; two writers of one path leave one of the two contents.
void writeAtomically(const QString& path, const QByteArray& bytes);

// The same for contents produced piecewise: `write` writes into the device and may throw, which
// discards the temporary file and propagates. A device error after `write` returns also fails.
void writeAtomically(const QString& path, const std::function<void(QIODevice&)>& write);

}  // namespace zoetra
