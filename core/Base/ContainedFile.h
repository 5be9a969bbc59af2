// ContainedFile: opening a file that must lie inside a folder, such as a project package's media,
// without following a link out of it.
#pragma once

#include <QString>

namespace zoetra::ContainedFile {

// Opens `relative` (a path below `folder`, "media/clip.mp4") for reading, read-only and close-on-exec,
// walking it from the folder's own descriptor one component at a time: no component may be a
// symbolic link or "..", and the last must be a regular file. The folder itself is opened as given.
// The descriptor, or -1 with errno: ELOOP for a link on the way, EINVAL for a path that is absolute
// or climbs out, EISDIR or ENODEV for something that is no regular file, the open's own otherwise.
// Never blocks on a FIFO. Any thread.
int open(const QString& folder, const QString& relative);

// Whether `relative` opens as above; errno says why not.
bool isRegularInside(const QString& folder, const QString& relative);

}  // namespace zoetra::ContainedFile
