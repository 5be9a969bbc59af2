// The content-type table and its lookups.
#include "Base/ContentType.h"

#include <array>

namespace zoetra {

namespace {

struct Row {
  ContentType::Id id;
  ContentType::Id parent;  // `data` is its own parent
  const char* name;
  const char* mime;
  std::array<const char*, 4> extensions;  // preferred first; null-terminated when shorter
};

constexpr std::array<Row, 13> kTable{{
    {ContentType::data, ContentType::data, "data", "application/octet-stream", {}},
    {ContentType::image, ContentType::data, "image", "image/*", {}},
    {ContentType::gif, ContentType::image, "gif", "image/gif", {"gif"}},
    {ContentType::png, ContentType::image, "png", "image/png", {"png", "apng"}},
    {ContentType::jpeg, ContentType::image, "jpeg", "image/jpeg", {"jpg", "jpeg", "jpe", "jfif"}},
    {ContentType::heic, ContentType::image, "heic", "image/heic", {"heic", "heif"}},
    {ContentType::webp, ContentType::image, "webp", "image/webp", {"webp"}},
    {ContentType::tiff, ContentType::image, "tiff", "image/tiff", {"tiff", "tif"}},
    {ContentType::movie, ContentType::data, "movie", "video/*", {}},
    {ContentType::mpeg4Movie, ContentType::movie, "mpeg4-movie", "video/mp4", {"mp4", "m4v"}},
    {ContentType::quickTimeMovie, ContentType::movie, "quicktime-movie", "video/quicktime", {"mov", "qt"}},
    {ContentType::package, ContentType::data, "package", "inode/directory", {}},
    {ContentType::zoetraProject,
     ContentType::package,
     "zoetra-project",
     "application/x-zoetra-project",
     {"zoetra"}},
}};

const Row& row(ContentType::Id id) { return kTable[id]; }

}  // namespace

std::optional<ContentType> ContentType::fromExtension(QStringView extension) {
  if (extension.isEmpty()) return std::nullopt;
  for (const Row& r : kTable) {
    for (const char* ext : r.extensions) {
      if (ext && extension.compare(QLatin1String(ext), Qt::CaseInsensitive) == 0) return ContentType(r.id);
    }
  }
  return std::nullopt;
}

std::optional<ContentType> ContentType::fromPath(QStringView path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  const QStringView name = path.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0) return std::nullopt;
  return fromExtension(name.mid(dot + 1));
}

bool ContentType::conformsTo(ContentType other) const {
  for (Id at = id_;; at = row(at).parent) {
    if (at == other.id_) return true;
    if (at == data) return false;
  }
}

QString ContentType::mimeName() const { return QString::fromLatin1(row(id_).mime); }

QString ContentType::name() const { return QString::fromLatin1(row(id_).name); }

QStringList ContentType::extensions() const {
  QStringList out;
  for (const Row& r : kTable) {
    if (!ContentType(r.id).conformsTo(*this)) continue;
    for (const char* ext : r.extensions) {
      if (ext) out << QString::fromLatin1(ext);
    }
  }
  return out;
}

}  // namespace zoetra
