// ContentType: the fixed table of file types the application tells apart by name extension.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace zoetra {

// A file type and its place in a small conformance tree: every type conforms to `data`; the image
// formats conform to `image`, the movie formats to `movie`, the application's project (a folder
// shown as one file) to `package`. The table is built in, so the answer does
// not depend on the desktop's MIME database (which differs from machine to machine). Immutable value.
class ContentType {
 public:
  enum Id : uint8_t {
    data,
    image,
    gif,
    png,
    jpeg,
    heic,
    webp,
    tiff,
    movie,
    mpeg4Movie,
    quickTimeMovie,
    package,
    zoetraProject
  };

  constexpr ContentType(Id id) : id_(id) {}

  // The type a name extension (without the dot, any case) stands for; nothing for an unknown one.
  static std::optional<ContentType> fromExtension(QStringView extension);
  // The type of a file path or name by the text after its last dot; nothing without an extension.
  static std::optional<ContentType> fromPath(QStringView path);

  Id id() const { return id_; }
  // True when this type is `other` or descends from it.
  bool conformsTo(ContentType other) const;
  // The MIME name; the generic types give wildcards ("image/*", "video/*").
  QString mimeName() const;
  // A stable lower-case name of the type ("image", "gif", "mpeg4-movie"), for logs and filters.
  QString name() const;
  // The extensions of this type and of every type conforming to it, lower case, preferred first.
  QStringList extensions() const;

  friend bool operator==(ContentType a, ContentType b) { return a.id_ == b.id_; }

 private:
  Id id_;
};

}  // namespace zoetra
