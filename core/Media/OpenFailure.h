// OpenFailure: what a person reads when a media file they chose could not be opened.
#pragma once

#include <QString>
#include <exception>

namespace zoetra {

// The reader's own failures (unreadable, copy-protected, no video track, no frames) are whole
// sentences about "this file" and stand alone: the window shows them under its banner and
// automation reads them as they are. Any other error names the file, "Zoetra couldn't open
// “clip.mp4”. ", and goes on with what is wrong with the file itself when that is plain (missing, a
// folder, a pipe or device, empty, not readable by this user), else with the error's own sentence.
// Never throws; main thread or any other.
QString openFailureMessage(const QString& path, const std::exception_ptr& error);

}  // namespace zoetra
