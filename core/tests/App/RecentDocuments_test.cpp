// Tests of the desktop's recent-documents list: added, refreshed, others' entries kept, a list that
// is not a bookmark file left alone.
#include "App/Document/RecentDocuments.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

namespace zoetra {
namespace {

// The trailing Z makes this a UTC time, so the texts the tests compare don't depend on the
// machine's time zone. The later time is 3600 s on: 10:00 becomes 11:00.
const QDateTime kFirst = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00.000Z"), Qt::ISODateWithMs);
const QDateTime kLater = kFirst.addSecs(3600);

// Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. After a failure the caller gets a document in which lookups find null elements. Namespace
// processing is off, so prefixed tags are looked up by their full text, as in
// "bookmark:application".
QDomDocument readList(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QDomDocument document;
  EXPECT_TRUE(document.setContent(&file, false));
  return document;
}

// Walks the root's direct children and returns the first match, or a null element if there is
// none. The href is compared with the percent-encoded URL, so a space must be stored as %20 and a
// # as %23.
QDomElement bookmarkFor(const QDomDocument& list, const QUrl& url) {
  for (QDomElement at = list.documentElement().firstChildElement("bookmark"); !at.isNull();
       at = at.nextSiblingElement("bookmark")) {
    if (at.attribute("href") == QString::fromUtf8(url.toEncoded())) return at;
  }
  return {};
}

// A missing level gives a null element, and the steps after it stay null, so the attributes then
// read as empty text instead of crashing. It takes the first application listed, which suits
// bookmarks that hold just one.
QDomElement ourApplication(const QDomElement& bookmark) {
  return bookmark.firstChildElement("info")
      .firstChildElement("metadata")
      .firstChildElement("bookmark:applications")
      .firstChildElement("bookmark:application");
}

// An absolute data home is used as given. A relative one is ignored, as when the variable is
// unset, and the path falls back to .local/share under the home folder.
TEST(RecentDocuments, ListPathFollowsTheDataHome) {
  struct Case {
    Environment environment;
    const char* expected;
  };
  for (const Case& c : {Case{{{"XDG_DATA_HOME", "/data"}}, "/data/recently-used.xbel"},
                        Case{{{"XDG_DATA_HOME", "relative"}}, "/home/u/.local/share/recently-used.xbel"},
                        Case{{}, "/home/u/.local/share/recently-used.xbel"}}) {
    EXPECT_EQ(RecentDocuments::listPath(c.environment, "/home/u"), c.expected);
  }
}

TEST(RecentDocuments, AddsThenRefreshesOneBookmark) {
  QTemporaryDir folder;
  // The "share" folder does not exist yet, so the first note has to create it.
  const QString list = folder.filePath("share/recently-used.xbel");
  // The space and the # need encoding in a URL; an unencoded # would start a fragment and cut the
  // file name short.
  const QUrl clip = QUrl::fromLocalFile(folder.filePath("My clip #1.mov"));

  ASSERT_TRUE(RecentDocuments::note(clip, list, kFirst));
  QDomElement bookmark = bookmarkFor(readList(list), clip);
  ASSERT_FALSE(bookmark.isNull());
  EXPECT_EQ(bookmark.attribute("added"), "2026-03-01T10:00:00.000Z");
  EXPECT_EQ(ourApplication(bookmark).attribute("name"), "Zoetra");
  EXPECT_EQ(ourApplication(bookmark).attribute("count"), "1");
  EXPECT_EQ(bookmark.firstChildElement("info")
                .firstChildElement("metadata")
                .firstChildElement("mime:mime-type")
                .attribute("type"),
            "video/quicktime");

  // Noting the same file an hour later must update its bookmark: still one entry, the first
  // "added" time kept, "visited" moved to 11:00 and the count raised from 1 to 2.
  ASSERT_TRUE(RecentDocuments::note(clip, list, kLater));
  const QDomDocument again = readList(list);
  EXPECT_EQ(again.documentElement().elementsByTagName("bookmark").size(), 1);
  bookmark = bookmarkFor(again, clip);
  EXPECT_EQ(bookmark.attribute("added"), "2026-03-01T10:00:00.000Z");
  EXPECT_EQ(bookmark.attribute("visited"), "2026-03-01T11:00:00.000Z");
  EXPECT_EQ(ourApplication(bookmark).attribute("count"), "2");
}

TEST(RecentDocuments, KeepsWhatOtherApplicationsWrote) {
  QTemporaryDir folder;
  const QString list = folder.filePath("recently-used.xbel");
  QFile file(list);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/u/notes.txt" added="2025-01-01T00:00:00Z" modified="2025-01-01T00:00:00Z" visited="2025-01-01T00:00:00Z">
    <info><metadata owner="http://freedesktop.org"><mime:mime-type type="text/plain"/>
      <bookmark:applications><bookmark:application name="Editor" exec="'editor %u'" modified="2025-01-01T00:00:00Z" count="7"/></bookmark:applications>
    </metadata></info>
  </bookmark>
</xbel>
)");
  // Closing flushes the text to disk, so that note reads the whole list.
  file.close();
  const QUrl clip = QUrl::fromLocalFile(folder.filePath("clip.mp4"));
  ASSERT_TRUE(RecentDocuments::note(clip, list, kFirst));

  const QDomDocument after = readList(list);
  const QDomElement notes = bookmarkFor(after, QUrl("file:///home/u/notes.txt"));
  ASSERT_FALSE(notes.isNull());
  // The other program's count stays 7: noting our clip must not touch its entry.
  EXPECT_EQ(ourApplication(notes).attribute("count"), "7");
  EXPECT_EQ(ourApplication(notes).attribute("name"), "Editor");
  EXPECT_FALSE(bookmarkFor(after, clip).isNull());
}

// The list breaks off inside an attribute, so it does not parse. The note must report failure and
// leave the bytes exactly as they were, since rewriting the file would lose whatever the user had
// in it.
TEST(RecentDocuments, LeavesAListItCannotReadAlone) {
  QTemporaryDir folder;
  const QString list = folder.filePath("recently-used.xbel");
  QFile file(list);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<xbel><bookmark href=");
  file.close();
  EXPECT_FALSE(RecentDocuments::note(QUrl::fromLocalFile("/tmp/a.mov"), list, kFirst));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "<xbel><bookmark href=");

  // A folder where the list should be: nothing is written and nothing throws.
  EXPECT_FALSE(RecentDocuments::note(QUrl::fromLocalFile("/tmp/a.mov"), folder.path(), kFirst));
}

}  // namespace
}  // namespace zoetra
