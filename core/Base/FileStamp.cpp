// sha256Hex, stampText and fileStamp.
#include "Base/FileStamp.h"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>
#include <charconv>
#include <cmath>
#include <string_view>

namespace zoetra {

QString sha256Hex(QByteArrayView bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString stampText(int64_t size, double seconds) {
  if (!std::isfinite(seconds)) seconds = 0.0;
  char buffer[400];  // the longest fixed double is about 330 characters
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
  std::string_view time(buffer, ec == std::errc() ? static_cast<size_t>(end - buffer) : 0);
  QString text = QString::number(size) + u'-' + QLatin1String(time.data(), time.size());
  if (time.find('.') == std::string_view::npos) text += QLatin1String(".0");
  return text;
}

QString fileStamp(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return stampText(-1, 0.0);
  const double seconds = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
  return stampText(static_cast<int64_t>(info.st_size), seconds);
}

}  // namespace zoetra
