// ExportClipboard: one clipboard item per exported file.
#include "Export/ExportClipboard.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <optional>

namespace zoetra::ExportClipboard {

namespace {

// The clipboard type for the file's own bytes; null for files that go on as a URL only.
const char* dataType(const QUrl& file) {
  const QString extension = QFileInfo(file.path()).suffix().toLower();
  if (extension == u"gif") return gifType;
  if (extension == u"png") return pngType;
  return nullptr;
}

std::optional<QByteArray> readWhole(const QString& path) {
  QFile reader(path);
  if (!reader.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = reader.readAll();
  if (reader.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

}  // namespace

QMimeData* mimeData(const QUrl& file) {
  auto* data = new QMimeData;
  data->setUrls({file});
  if (const char* type = dataType(file)) {
    if (const std::optional<QByteArray> bytes = readWhole(file.toLocalFile()))
      data->setData(QString::fromLatin1(type), *bytes);
  }
  return data;
}

bool copy(const QUrl& file, QClipboard* clipboard) {
  if (!clipboard) clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;

  QMimeData* data = mimeData(file);
  const char* type = dataType(file);
  if (type && !data->hasFormat(QString::fromLatin1(type))) type = nullptr;
  clipboard->setMimeData(data);  // takes ownership; the old contents go

  // The platform may refuse the data; read back what it holds now.
  const QMimeData* held = clipboard->mimeData();
  if (!held || held->urls() != QList<QUrl>{file}) return false;
  return !type || held->hasFormat(QString::fromLatin1(type));
}

}  // namespace zoetra::ExportClipboard
