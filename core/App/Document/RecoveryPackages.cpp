// The recovery folder and its reopen record.
#include "App/Document/RecoveryPackages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "Base/FolderOps.h"
#include "Base/JsonText.h"
#include "Base/WriteAtomically.h"
#include "Base/ZoetraPaths.h"

namespace zoetra {

namespace {

constexpr char recordName[] = "Reopen.json";

}  // namespace

RecoveryPackages::RecoveryPackages(QString folder) : folder_(std::move(folder)) {
  if (folder_.isEmpty()) folder_ = QDir(ZoetraPaths::layout().data).filePath(QStringLiteral("Recovery"));
}

QString RecoveryPackages::recordPath() const { return QDir(folder_).filePath(QLatin1String(recordName)); }

QUrl RecoveryPackages::freshPackage(const QString& name, const QList<QUrl>& taken) const {
  ZoetraPaths::ensure(folder_);
  QString base = name.trimmed();
  base.replace(QLatin1Char('/'), QLatin1Char('-'));
  if (base.isEmpty() || base.startsWith(QLatin1Char('.'))) base.prepend(QStringLiteral("Untitled"));
  for (int number = 1;; ++number) {
    const QString file =
        (number == 1 ? base : QStringLiteral("%1 %2").arg(base).arg(number)) + QStringLiteral(".zoetra");
    const QString path = QDir(folder_).filePath(file);
    const QUrl url = QUrl::fromLocalFile(path);
    if (!folders::exists(path) && !taken.contains(url)) return url;
  }
}

void RecoveryPackages::noteForReopening(const QList<QUrl>& packages) const {
  if (packages.isEmpty()) {
    QFile::remove(recordPath());
    return;
  }
  nlohmann::json paths = nlohmann::json::array();
  for (const QUrl& package : packages) paths.push_back(package.toLocalFile().toStdString());
  ZoetraPaths::ensure(folder_);
  writeAtomically(recordPath(), QByteArray::fromStdString(paths.dump()));
}

QList<QUrl> RecoveryPackages::takeForReopening() const {
  QFile file(recordPath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.read(1 << 20);
  file.close();
  QFile::remove(recordPath());
  const nlohmann::json paths = parseJsonOrDiscarded(bytes);
  QList<QUrl> packages;
  if (!paths.is_array()) return packages;
  for (const nlohmann::json& path : paths) {
    if (!path.is_string()) continue;
    const QString local = QString::fromStdString(path.get<std::string>());
    if (QFileInfo(local).isAbsolute() && folders::isFolder(local)) packages << QUrl::fromLocalFile(local);
  }
  return packages;
}

}  // namespace zoetra
