// The one-time move of data and caches out of the old per-user folders into the data layout.
#pragma once

#include <QDateTime>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include "Base/Environment.h"
#include "Base/ZoetraPaths.h"

namespace zoetra {

namespace ZoetraDataMove {

// What one launch's move did, in move order.
struct Outcome {
  QStringList moved;     // "old → new" for each folder moved
  QStringList failures;  // "old → new: reason" for each move that failed

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The record of completed moves inside the application's folder: one "old<TAB>last component of
// new<TAB>time" line per move, appended and never rewritten.
inline constexpr char markerName[] = ".migrated-from";

// Where earlier versions kept data and caches: the bundle identifier inside $XDG_DATA_HOME and
// $XDG_CACHE_HOME (by default ~/.local/share and ~/.cache).
QString legacyDataFolder();
QString legacyCacheFolder();

// The launch entry: nothing happens when the process layout is redirected by ZOETRA_DATA_ROOT or
// `environment` sets VIROVADIVIRUR_HOME; otherwise run() with the legacy folders and the current
// time. Never fails: failures come back as texts in the outcome. Main thread, before anything opens
// the data folders.
Outcome runAtLaunch(const Environment& environment);

// The three moves for `layout`: the SDK's folder "Beaconry" inside the old data folder first (so the
// data move does not carry it along), then the data folder, then the caches folder. A destination
// holding visible items is never touched; such a move is skipped and tried again next launch.
Outcome run(const ZoetraPaths::Layout& layout, const QString& oldData, const QString& oldCaches,
            const QDateTime& now);

}  // namespace ZoetraDataMove

Q_DECLARE_LOGGING_CATEGORY(lcDataMove)

}  // namespace zoetra
