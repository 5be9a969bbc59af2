// The recordings folder and recording file names.
#include "Capture/CapturePaths.h"

#include <sys/stat.h>

#include <QFile>

#include "Base/ZoetraPaths.h"

namespace zoetra::CapturePaths {

namespace {

// lstat, so that a dangling link also keeps its name taken.
bool taken(const QString& path) {
  struct stat info {};
  // Any lstat failure counts as free, so the numbering loop also ends when the folder is missing
  // or cannot be searched.
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

}  // namespace

QString recordings() {
  const QString data = ZoetraPaths::ensure(ZoetraPaths::layout().data);
  return ZoetraPaths::ensure(data + QStringLiteral("/Recordings"));
}

QString recordingName(const QString& prefix, const QDateTime& localTime) {
  const QString stamp = localTime.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).replace(u':', u'.');
  return prefix + u' ' + stamp + QStringLiteral(".mov");
}

QString newRecording(const QString& prefix, const QString& folder, const QDateTime& now) {
  const QString name = recordingName(prefix, now);
  // Drops the four characters of ".mov" so that a number can go before the extension.
  const QString stem = folder + u'/' + name.chopped(4);
  QString path = stem + QStringLiteral(".mov");
  // The plain name counts as the first, so numbering starts at 2: with "A.mov" and "A 2.mov"
  // present the result is "A 3.mov". Nothing is created here, so the name stays free until the
  // caller writes the file.
  for (int n = 2; taken(path); ++n) path = stem + u' ' + QString::number(n) + QStringLiteral(".mov");
  return path;
}

QString newRecording(const QString& prefix) {
  return newRecording(prefix, recordings(), QDateTime::currentDateTime());
}

}  // namespace zoetra::CapturePaths
