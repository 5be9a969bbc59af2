// RecentDocuments: the desktop's shared list of recently used files, which file choosers and
// launchers of every application read.
#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include "Base/Environment.h"

namespace zoetra::RecentDocuments {

// "$XDG_DATA_HOME/recently-used.xbel"; an unset, empty or relative XDG_DATA_HOME means
// "<home>/.local/share".
QString listPath(const Environment& environment, const QString& home);

// Adds one bookmark for `url` to the list at `path`, or refreshes the one already there (its
// modified and visited times, this application's use count), and replaces the file atomically.
// A list that cannot be read as a bookmark file is left alone rather than overwritten, since other
// applications' entries are in it. Returns whether the list was written; never throws.
bool note(const QUrl& url, const QString& path, const QDateTime& now);

// note() on the process's list, at the current time.
void noteShared(const QUrl& url);

}  // namespace zoetra::RecentDocuments
