// POSIX folder operations shared by the data folders, the data move and the caches settings: each
// reports the errno of its first failure instead of giving up at it.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace zoetra::folders {

// Creates `path` and every missing parent with `mode` (before the umask). An existing folder is
// fine and keeps its permissions. 0 on success, else the errno of the step that failed.
int makeFolders(const QString& path, unsigned mode = 0700);

// The names of the folder's direct items that do not begin with ".", in ascending byte order;
// empty when the folder cannot be listed.
QStringList visibleEntries(const QString& folder);

// Every direct item of the folder, hidden ones included; empty when it cannot be listed.
QStringList allEntries(const QString& folder);

// Removes `path` and everything below it without following symbolic links. Keeps going past
// items it cannot remove, so that as much as possible goes; 0 when all went, else the first errno.
int removeTree(const QString& path);

// The space allocated on disk (blocks of 512 bytes, as lstat reports them) by every item below
// `folder`, hidden ones included, links counted as themselves. The folder's own entry is not
// counted; unreadable items count 0.
std::int64_t allocatedBytesBelow(const QString& folder);

// Whether `path` names a folder, following a symbolic link.
bool isFolder(const QString& path);

// Whether `path` is a folder only this user can have filled: a folder itself (not a link to one),
// owned by this user and closed to everyone else. Root passes every mode check, so the owner is
// what tells a folder another account made.
bool isPrivateFolder(const QString& path);

// Whether anything, a dangling link included, exists at `path`.
bool exists(const QString& path);

// `folder` followed by `name`, with exactly one "/" between them.
QString joined(const QString& folder, const QString& name);

// The longest start of `name` whose file-name bytes are at most `bytes`, cut between characters,
// never inside one.
QString cutToBytes(const QString& name, qsizetype bytes);

// The longest file name the file system holding `folder` takes, in bytes; 255 where it does not say.
qsizetype nameLimit(const QString& folder);

}  // namespace zoetra::folders
