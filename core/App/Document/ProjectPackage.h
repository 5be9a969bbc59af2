// ProjectPackage: the project on disk, a folder holding "project.json" and an optional "media"
// folder of the media files collected into the project.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "Base/FileError.h"
#include "Base/PlatformError.h"

namespace zoetra {

// A failure of the application's own file handling that carries the sentence to show: what() is
// the sentence alone, the code is one of FileError's (or an errno of the generic category).
class DocumentError : public std::system_error, public ReportableError {
 public:
  DocumentError(std::error_code code, const QString& sentence);
  const char* what() const noexcept override { return sentence_.c_str(); }
  QString userText() const override { return QString::fromStdString(sentence_); }
  PlatformError platformError() const override { return PlatformError::of(code()); }

 private:
  std::string sentence_;
};

namespace ProjectPackage {

inline constexpr char projectFileName[] = "project.json";
inline constexpr char mediaFolderName[] = "media";
// The project as the person last saved it, kept while autosaving moves "project.json" on from it;
// absent while the two are the same, and in packages of earlier versions.
inline constexpr char savedProjectFileName[] = "saved-project.json";
// In a recovery package only: the path of the package the person saved the work in, whose place
// stopped taking its autosaves; that package was left as it was. The path's bytes, nothing else.
inline constexpr char keptFromFileName[] = "kept-from";
// In a recovery package only: where the work's window stood when it was written, so that the work
// comes back there. Four whole numbers, x, y, width and height, separated by blanks.
inline constexpr char windowFrameFileName[] = "window-frame";

struct Contents {
  QByteArray projectJSON;
  // The person's last saved project: "saved-project.json" when the package has it as a regular
  // file with contents, else "project.json".
  QByteArray savedJSON;
  // The regular files directly inside "media" (no links); empty when there is no such folder or it
  // is a link.
  std::set<QString> mediaNames;
  // "kept-from" when the package has it as a regular file holding one absolute path.
  std::optional<QString> keptFrom;
  // "window-frame" when the package has it as a regular file holding four whole numbers, the size
  // positive and every number within a million.
  std::optional<QRect> windowFrame;
};

// Reads the package at `path`. Throws DocumentError FileError::unreadable ("The file “name” couldn't
// be opened because it isn't in the correct format.") when it is no folder, has no "project.json",
// or that entry is no regular file with contents. A "media" entry that is no folder is no media.
Contents read(const QString& path);

struct WriteRequest {
  QString target;                       // the package to write; replaced whole
  QByteArray projectJSON;               // the engine's bytes, written as they are
  std::optional<QByteArray> savedJSON;  // the person's last saved project, kept beside it
  std::optional<QString> keptFrom;      // written as "kept-from" when given
  std::optional<QRect> windowFrame;     // written as "window-frame" when given
  std::optional<QString> source;        // the package the media named below live in
  std::set<QString> packageMedia;       // names in the source's media folder, kept
  std::map<QString, QUrl> collected;    // name in the media folder -> file copied there
  // A media file that cannot be read is left out instead of failing the write: for writes whose
  // failure would lose the project (an autosave), which then opens with that file missing.
  bool withoutUnreadableMedia = false;
  // Runs once the new package is complete, just before it takes the target's place; a throw
  // there fails the write like any other failure. For tests.
  std::function<void(const QString& temporary)> beforeSwap;
};

// Builds the package in a sibling folder ".<name>.saving-XXXXXX" (the name cut to fit the file
// system's limit): project.json (flushed to disk),
// saved-project.json when savedJSON differs from projectJSON, the package's media as hard links to
// the source's files (copied where linking fails), collected files copied; then swaps it into place
// in one step and removes the old tree. Writes "media" only when there are package media or
// collected files. A package file that is gone, or that is no regular file of the package's own (a
// symbolic link above all, wherever it points), is left out; a collected file that cannot be read
// fails the write, naming it, unless the request does without such files. Copies keep their
// source's modification time and take no permission it lacks. On failure the temporary folder is removed and
// the target stays as it was; errno failures stay in the generic category (ENOSPC is a full disk). A new
// package's folders and files take their permissions from the umask; a replaced package keeps those of its
// folder. Returns the names in the written media folder.
std::set<QString> write(const WriteRequest& request);

}  // namespace ProjectPackage

}  // namespace zoetra
