// The recently-used bookmark file: read as a DOM, one bookmark added or refreshed, written whole.
#include "App/Document/RecentDocuments.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include "Base/WriteAtomically.h"

namespace zoetra::RecentDocuments {

namespace {

constexpr char kAppName[] = "Zoetra";
constexpr char kExec[] = "'zoetra %u'";

QString timestamp(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

// Returns the first child element called `name`, appending an empty one when there is none.
// Passing `parent` by value still edits the document, because a QDomElement is a handle to a
// shared node.
QDomElement child(QDomElement parent, const QString& name) {
  QDomElement found = parent.firstChildElement(name);
  if (found.isNull()) {
    found = parent.ownerDocument().createElement(name);
    parent.appendChild(found);
  }
  return found;
}

QDomDocument emptyList() {
  QDomDocument document;
  // toByteArray() in note() gives UTF-8 bytes, so the declared encoding has to stay UTF-8.
  document.appendChild(document.createProcessingInstruction(
      QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
  QDomElement root = document.createElement(QStringLiteral("xbel"));
  root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
  // The two prefixes are declared on the root because note() creates elements such as
  // "bookmark:applications" by their literal names; without the declarations a namespace-aware
  // reader would reject the file.
  root.setAttribute(QStringLiteral("xmlns:bookmark"),
                    QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks"));
  root.setAttribute(QStringLiteral("xmlns:mime"),
                    QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
  document.appendChild(root);
  return document;
}

// The metadata block the desktop's readers look in: the one owned by freedesktop.org.
QDomElement freedesktopMetadata(QDomElement bookmark) {
  // Blocks with another owner are passed over unchanged, and a new block is appended after them.
  QDomElement info = child(bookmark, QStringLiteral("info"));
  for (QDomElement metadata = info.firstChildElement(QStringLiteral("metadata")); !metadata.isNull();
       metadata = metadata.nextSiblingElement(QStringLiteral("metadata"))) {
    if (metadata.attribute(QStringLiteral("owner")) == QLatin1String("http://freedesktop.org"))
      return metadata;
  }
  QDomElement metadata = bookmark.ownerDocument().createElement(QStringLiteral("metadata"));
  metadata.setAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
  info.appendChild(metadata);
  return metadata;
}

}  // namespace

QString listPath(const Environment& environment, const QString& home) {
  QString data = environmentValue(environment, QStringLiteral("XDG_DATA_HOME"));
  if (!data.startsWith(QLatin1Char('/'))) data = home + QStringLiteral("/.local/share");
  return data + QStringLiteral("/recently-used.xbel");
}

// All edits are made to the document in memory and the file is replaced only at the end, so an
// early return leaves the list as it was.
bool note(const QUrl& url, const QString& path, const QDateTime& now) {
  if (!url.isLocalFile()) return false;
  QDomDocument document;
  QFile file(path);
  if (file.exists()) {
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Prefixed names stay literal ("bookmark:application"): the file is edited, never interpreted.
    if (!document.setContent(&file, false)) return false;
    if (document.documentElement().tagName() != QLatin1String("xbel")) return false;
    file.close();
  } else {
    document = emptyList();
  }

  const QString href = QString::fromUtf8(url.toEncoded());
  const QString stamp = timestamp(now);
  QDomElement root = document.documentElement();
  // Stays null unless the loop finds a match, which is how the code below tells a new bookmark
  // from a known one.
  QDomElement bookmark;
  for (QDomElement at = root.firstChildElement(QStringLiteral("bookmark")); !at.isNull();
       at = at.nextSiblingElement(QStringLiteral("bookmark"))) {
    if (at.attribute(QStringLiteral("href")) == href) {
      bookmark = at;
      break;
    }
  }
  if (bookmark.isNull()) {
    bookmark = document.createElement(QStringLiteral("bookmark"));
    bookmark.setAttribute(QStringLiteral("href"), href);
    // Set only on creation, so a later refresh keeps the time the file was first listed.
    bookmark.setAttribute(QStringLiteral("added"), stamp);
    root.appendChild(bookmark);
  }
  bookmark.setAttribute(QStringLiteral("modified"), stamp);
  bookmark.setAttribute(QStringLiteral("visited"), stamp);

  QDomElement metadata = freedesktopMetadata(bookmark);
  QDomElement mime = child(metadata, QStringLiteral("mime:mime-type"));
  // Worked out again on every call, so a refreshed bookmark follows a file whose type has changed;
  // a folder gives "inode/directory".
  mime.setAttribute(QStringLiteral("type"), QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name());
  QDomElement applications = child(metadata, QStringLiteral("bookmark:applications"));
  QDomElement application;
  // Entries of other applications for the same file stay as they are; only the one under this name
  // is refreshed.
  for (QDomElement at = applications.firstChildElement(QStringLiteral("bookmark:application")); !at.isNull();
       at = at.nextSiblingElement(QStringLiteral("bookmark:application"))) {
    if (at.attribute(QStringLiteral("name")) == QLatin1String(kAppName)) {
      application = at;
      break;
    }
  }
  if (application.isNull()) {
    application = document.createElement(QStringLiteral("bookmark:application"));
    application.setAttribute(QStringLiteral("name"), QString::fromLatin1(kAppName));
    application.setAttribute(QStringLiteral("exec"), QString::fromLatin1(kExec));
    applications.appendChild(application);
  }
  application.setAttribute(QStringLiteral("modified"), stamp);
  // A missing count reads as an empty string, which toInt() turns into 0, so a new entry starts at
  // 1 and a stored 4 becomes 5.
  application.setAttribute(QStringLiteral("count"),
                           application.attribute(QStringLiteral("count")).toInt() + 1);

  try {
    // The data folder may not exist yet in a new home; mkpath makes the missing parents and
    // succeeds when they are already there.
    QDir().mkpath(QFileInfo(path).path());
    writeAtomically(path, document.toByteArray(2));
  } catch (const std::exception&) {
    // The list is a convenience of the desktop: callers ignore a list that could not be kept.
    return false;
  }
  return true;
}

void noteShared(const QUrl& url) {
  // The result is dropped, so a caller of noteShared() does not learn whether the list was
  // written.
  note(url, listPath(processEnvironment(), QDir::homePath()), QDateTime::currentDateTimeUtc());
}

}  // namespace zoetra::RecentDocuments
