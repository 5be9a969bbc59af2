// The recordings folder and the names of new recording files.
#pragma once

#include <QDateTime>
#include <QString>

namespace zoetra::CapturePaths {

// "Recordings" in the data folder, both made (0700) on every call; a folder that cannot be made
// still gives its path, and the later file write reports the problem.
QString recordings();

// "<prefix> <local date>T<hh.mm.ss>.mov" for `localTime`, e.g. "Screen Recording
// 2025-03-07T14.05.09.mov": no colon, whole seconds.
QString recordingName(const QString& prefix, const QDateTime& localTime);

// A path for a new recording in `folder` at `now`: the plain name while no file has it, else the
// name with " 2", " 3" … before ".mov", since a writer that replaces its file would otherwise
// destroy a recording made in the same second.
QString newRecording(const QString& prefix, const QString& folder, const QDateTime& now);
// The same in recordings() at the current local time.
QString newRecording(const QString& prefix);

}  // namespace zoetra::CapturePaths
