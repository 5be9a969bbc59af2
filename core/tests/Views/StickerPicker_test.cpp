// Tests of the sticker picker on a library of temporary roots: the listing, the folder filter, adds
// of images and folders, drops, choosing, revealing and removing stickers, the lazy grid and its
// tiles, and pictures in both themes.
#include "Views/Overlays/StickerPicker.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "App/Model/Panels/WindowPanels.h"
#include "Base/FilePanels.h"
#include "Base/Workspace.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GConfirm.h"
#include "DesignSystem/Components/GContextMenu.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GFocusRing.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GTextInput.h"
#include "DesignSystem/Components/GToolbarItem.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Document/EditSliceKit.h"
#include "Media/ImageFixtures.h"
#include "Support/WidgetKit.h"
#include "Views/DocumentWindowKit.h"
#include "Views/FilePanelDialog.h"
#include "Views/Overlays/StickerCell.h"
#include "Views/Overlays/StickerGrid.h"
#include "Views/Overlays/StickerThumbnails.h"
#include "Views/ToolbarView.h"

namespace zoetra {
namespace {

// The data and caches folders (drops keep their copies there) and the Trash of this run.
QTemporaryDir& dataRoot() {
  static QTemporaryDir root;
  return root;
}
const bool redirected = [] {
  qputenv("ZOETRA_DATA_ROOT", dataRoot().path().toLocal8Bit());
  QDir().mkpath(dataRoot().filePath("xdg"));
  qputenv("XDG_DATA_HOME", dataRoot().filePath("xdg").toLocal8Bit());
  return true;
}();

QByteArray png(int seed, int side = 6) { return testing::pngBytes(testing::testPicture(side, side, seed)); }

QString write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
  return path;
}

// A ready document, a library on roots of its own, the picker inside a confirmation holder, and
// what it asked of the panels and the file manager.
struct PickerKit {
  QTemporaryDir folder;
  testing::EditWindow document{{{"t1", {{"c1", 0, 4}}}}};
  QString root = folder.filePath("Stickers");
  QString bundledRoot = folder.filePath("Bundled");
  QString inputs = folder.filePath("inputs");
  std::vector<QUrl> chosenImages;
  std::optional<QUrl> chosenFolder;
  std::vector<FolderPanelRequest> folderPanels;
  std::vector<QUrl> revealed;
  int dismissed = 0;
  std::unique_ptr<StickerLibrary> library;
  QWidget window;
  QWidget* content = nullptr;
  GConfirm* confirm = nullptr;
  StickerPicker* picker = nullptr;

  explicit PickerKit(bool withBundled = false) {
    if (withBundled) write(QDir(bundledRoot).filePath("party-hat.png"), png(90));
    StickerLibraryServices services;
    services.sink = &document.kit.sink;
    services.bundledRootPath = bundledRoot;
    services.chooseFiles = [this](const OpenPanelRequest&) { return chosenImages; };
    library = std::make_unique<StickerLibrary>(root, withBundled, std::move(services));
    sharedFolderPanel() = [this](const FolderPanelRequest& request) {
      folderPanels.push_back(request);
      return chosenFolder;
    };
    Workspace::shared().reveal = [this](const QUrl& url, const Workspace::Failed&) {
      revealed.push_back(url);
    };
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    content = new QWidget;
    layout->addWidget(content);
    GDialogHost::install(window);
    confirm = &GConfirm::install(*content);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
  }
  ~PickerKit() {
    sharedFolderPanel() = {};
    Workspace::shared().reveal = {};
  }

  // A file in the user root (or a folder of it) before the picker is made, or rescanned after.
  QString add(const QString& relative, const QByteArray& bytes = png(1)) {
    return write(QDir(root).filePath(relative), bytes);
  }
  QUrl input(const QString& relative, const QByteArray& bytes) {
    return QUrl::fromLocalFile(write(QDir(inputs).filePath(relative), bytes));
  }
  StickerPicker& make() {
    library->reload();
    picker = new StickerPicker(
        *document.model, [this] { ++dismissed; }, *library, document.kit.sink);
    content->layout()->addWidget(picker);
    window.show();
    settle();
    return *picker;
  }
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // Waits for the next message of an add, a drop or a removal.
  void waitForMessage() {
    QSignalSpy spy(picker, &StickerPicker::messageChanged);
    ASSERT_TRUE(spy.wait(20000));
    settle();
  }
  std::vector<std::string> libraryEvents() const {
    std::vector<std::string> lines;
    for (const std::string& line : document.kit.events())
      if (line.rfind("stickers.library", 0) == 0 ||
          line.rfind("view.changed control=sticker_folder", 0) == 0 || line.rfind("search.used", 0) == 0 ||
          line.rfind("media.added", 0) == 0)
        lines.push_back(line);
    return lines;
  }
  StickerLibrary::Sticker sticker(const QString& name) const {
    for (const StickerLibrary::Sticker& each : library->stickers())
      if (each.name == name) return each;
    ADD_FAILURE() << "no sticker " << name.toStdString();
    return {};
  }
};

QStringList names(const std::vector<StickerLibrary::Sticker>& stickers) {
  QStringList list;
  for (const auto& sticker : stickers) list << sticker.name;
  return list;
}

QStringList titles(const QList<GMenuItem>& items) {
  QStringList list;
  for (const GMenuItem& item : items)
    list << (item.isDivider ? QStringLiteral("—") : item.title) +
                (item.role == GMenuItem::Role::destructive ? QStringLiteral(" (destructive)") : QString());
  return list;
}

TEST(StickerPicker, TheBodyAndTheFolderRowFollowTheLibraryAndTheQuery) {
  PickerKit kit;
  StickerPicker& picker = kit.make();
  // Empty: the drop zone, whatever is typed; the header stays.
  EXPECT_EQ(picker.body(), StickerPicker::Body::dropZone);
  picker.setQuery(QStringLiteral("cat"));
  EXPECT_EQ(picker.body(), StickerPicker::Body::dropZone);
  EXPECT_TRUE(picker.dropZone().isVisible());
  EXPECT_TRUE(picker.addImagesButton().isVisible());
  EXPECT_TRUE(picker.addFolderButton().isVisible());
  EXPECT_EQ(picker.dropZone().button().title(), QStringLiteral("Add Images…"));

  // One category: no Folder row.
  kit.add("cat-nap.png", png(1));
  kit.add("dog.png", png(2));
  kit.library->reload();
  kit.settle();
  EXPECT_FALSE(picker.folderRow().isVisible());
  // A second category brings it, with All first and the categories in library order.
  kit.add("Hats/top_hat.png", png(3));
  kit.library->reload();
  kit.settle();
  EXPECT_TRUE(picker.folderRow().isVisible());
  QStringList options;
  for (const GSelectOption& option : picker.folderSelect().options()) options << option.title;
  EXPECT_EQ(options, (QStringList{"All", "My Stickers", "Hats"}));
  EXPECT_EQ(picker.folderSelect().selectedTitle(), QStringLiteral("All"));

  struct Case {
    QString query;
    std::optional<QString> folder;
    QStringList shown;
    std::optional<QString> noMatch;
  };
  const std::vector<Case> cases{
      {"  ", std::nullopt, {"cat nap", "dog", "top hat"}, {}},
      {"cat", std::nullopt, {"cat nap"}, {}},
      {"HATS", std::nullopt, {"top hat"}, {}},  // the category matches too
      {" cat", QStringLiteral("Hats"), {}, QStringLiteral("No stickers match “ cat”.")},
      {"", QStringLiteral("Hats"), {"top hat"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.toStdString());
    picker.chooseCategory(c.folder);
    picker.setQuery(c.query);
    kit.settle();
    EXPECT_EQ(names(picker.shown()), c.shown);
    EXPECT_EQ(picker.body(), c.noMatch ? StickerPicker::Body::noMatch : StickerPicker::Body::grid);
    if (c.noMatch) {
      EXPECT_EQ(picker.noMatchLine().text(), *c.noMatch);
    }
    QStringList tiles;
    for (StickerCell* cell : picker.grid().visibleCells()) tiles << cell->sticker().name;
    EXPECT_EQ(tiles, c.noMatch ? QStringList() : c.shown);
  }
  // Typing through the field narrows the list; the search is noted once, each folder choice as
  // folder or all.
  picker.chooseCategory(std::nullopt);
  picker.setQuery({});
  QTest::keyClicks(&picker.searchField().entry(), "do");
  EXPECT_EQ(picker.query(), QStringLiteral("do"));
  EXPECT_EQ(names(picker.shown()), QStringList{"dog"});
  std::vector<std::string> folderChoices;
  int searches = 0;
  for (const std::string& line : kit.libraryEvents()) {
    if (line.rfind("view.changed control=sticker_folder value=", 0) == 0)
      folderChoices.push_back(line.substr(42));
    if (line == "search.used surface=stickers") ++searches;
  }
  EXPECT_EQ(folderChoices, (std::vector<std::string>{"all", "all", "all", "folder", "folder", "all"}));
  EXPECT_EQ(searches, 1);
}

TEST(StickerPicker, BuiltInStickersCannotBeRemovedFromTheirMenu) {
  PickerKit kit(true);
  kit.add("mine.png");
  StickerPicker& picker = kit.make();
  EXPECT_EQ(titles(picker.menuItems(kit.sticker("party hat"))),
            (QStringList{"Add to Canvas", "Show in File Manager"}));
  EXPECT_EQ(
      titles(picker.menuItems(kit.sticker("mine"))),
      (QStringList{"Add to Canvas", "Show in File Manager", "—", "Remove from Library… (destructive)"}));

  // Show in File Manager reveals the one file.
  picker.menuItems(kit.sticker("mine"))[1].action();
  EXPECT_EQ(kit.revealed, std::vector<QUrl>{kit.sticker("mine").url});
  EXPECT_EQ(kit.libraryEvents().back(), "stickers.library action=reveal countBucket=1");
}

TEST(StickerPicker, AddingAFolderSaysWhatItAddedAndSelectsTheFolder) {
  PickerKit kit;
  kit.add("loose.png", png(1));
  StickerPicker& picker = kit.make();
  picker.setQuery(QStringLiteral("zzz"));

  kit.input("Cats/one.png", png(11));
  kit.chosenFolder = QUrl::fromLocalFile(QDir(kit.inputs).filePath("Cats"));
  picker.addFolder();
  ASSERT_EQ(kit.folderPanels.size(), 1u);
  EXPECT_EQ(kit.folderPanels[0].message, QStringLiteral("Choose a folder of sticker images"));
  kit.waitForMessage();
  EXPECT_EQ(picker.message(), QStringLiteral("Added 1 sticker from “Cats”."));
  EXPECT_EQ(picker.category(), QStringLiteral("Cats"));
  EXPECT_EQ(picker.query(), QStringLiteral("zzz"));  // the search is left as typed
  EXPECT_TRUE(picker.folderRow().isVisible());
  EXPECT_EQ(picker.folderSelect().selectedTitle(), QStringLiteral("Cats"));
  EXPECT_TRUE(picker.messageLine().isVisible());
  EXPECT_EQ(picker.messageLine().text(), *picker.message());
  EXPECT_EQ(kit.libraryEvents().back(), "stickers.library action=add_folder countBucket=1");

  // Three more, of which one is new: the count and its plural.
  kit.input("Cats/two.png", png(12));
  kit.input("Cats/three.png", png(13));
  kit.input("Cats/four.png", png(14));
  picker.addFolder();
  kit.waitForMessage();
  EXPECT_EQ(picker.message(), QStringLiteral("Added 3 stickers from “Cats”."));

  // The same folder again: everything is already there, which is what the line says.
  picker.chooseCategory(std::nullopt);
  picker.addFolder();
  kit.waitForMessage();
  EXPECT_EQ(picker.message(), QStringLiteral("4 were already in your library"));
  EXPECT_EQ(picker.category(), std::nullopt);
  EXPECT_EQ(kit.libraryEvents().back(), "stickers.library action=add_folder countBucket=0");

  // A folder without images.
  kit.input("Notes/readme.txt", "words");
  kit.chosenFolder = QUrl::fromLocalFile(QDir(kit.inputs).filePath("Notes"));
  picker.addFolder();
  kit.waitForMessage();
  EXPECT_EQ(picker.message(),
            QStringLiteral("That folder has no PNG, GIF, APNG, WebP, JPEG or HEIC images."));

  // A cancelled panel does nothing and notes nothing.
  const std::size_t before = kit.libraryEvents().size();
  kit.chosenFolder.reset();
  picker.addFolder();
  kit.settle();
  EXPECT_EQ(kit.libraryEvents().size(), before);
}

TEST(StickerPicker, AddingImagesReportsTheSummaryAndShowsNewStickers) {
  PickerKit kit;
  kit.add("Hats/a.png", png(1));
  kit.add("Hats/b.png", png(2));
  kit.add("c.png", png(3));
  StickerPicker& picker = kit.make();
  picker.chooseCategory(QStringLiteral("Hats"));
  picker.setQuery(QStringLiteral("a"));

  // Two duplicates: the counts, and the query and filter stay.
  kit.chosenImages = {kit.input("a copy.png", png(1)), kit.input("b copy.png", png(2))};
  picker.addImages();
  kit.waitForMessage();
  EXPECT_EQ(picker.message(), QStringLiteral("2 were already in your library"));
  EXPECT_EQ(picker.query(), QStringLiteral("a"));
  EXPECT_EQ(picker.category(), QStringLiteral("Hats"));
  EXPECT_EQ(kit.libraryEvents().back(), "stickers.library action=add_images countBucket=0");

  // One new image: both are cleared, so it is in view.
  kit.chosenImages = {kit.input("new.png", png(4))};
  picker.addImages();
  kit.waitForMessage();
  EXPECT_EQ(picker.message(), QStringLiteral("Added 1 sticker"));
  EXPECT_EQ(picker.query(), QString());
  EXPECT_EQ(picker.searchField().text(), QString());
  EXPECT_EQ(picker.category(), std::nullopt);
  EXPECT_TRUE(names(picker.shown()).contains("new"));
  EXPECT_EQ(kit.libraryEvents().back(), "stickers.library action=add_images countBucket=1");
}

void drop(QWidget& target, QMimeData& mime, bool* accepted) {
  QDragEnterEvent enter(QPoint(200, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &enter);
  QDropEvent event(QPointF(200, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &event);
  *accepted = event.isAccepted();
}

TEST(StickerPicker, ADropOfFilesAndAnImageImportsThemAllAsOne) {
  PickerKit kit;
  StickerPicker& picker = kit.make();
  QMimeData mime;
  mime.setUrls({kit.input("one.png", png(21)), kit.input("two.png", png(22))});
  mime.setData("image/png", png(23));
  bool accepted = false;
  drop(picker, mime, &accepted);
  EXPECT_TRUE(accepted);
  EXPECT_FALSE(picker.dropTargeted());
  kit.waitForMessage();
  EXPECT_EQ(picker.message(), QStringLiteral("Added 3 stickers"));
  EXPECT_EQ(kit.library->stickers().size(), 3u);
  const std::vector<std::string> events = kit.libraryEvents();
  EXPECT_EQ(
      std::count_if(events.begin(), events.end(),
                    [](const std::string& line) { return line.find("drop_on_picker") != std::string::npos; }),
      1);
  EXPECT_EQ(events.back(), "stickers.library action=drop_on_picker countBucket=2_3");

  // A drag without anything the picker takes is refused.
  QMimeData text;
  text.setText(QStringLiteral("words"));
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&picker, &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_FALSE(picker.dropTargeted());
}

TEST(StickerPicker, AHoveringDragFramesThePickerInTheAccent) {
  PickerKit kit;
  StickerPicker& picker = kit.make();
  const QColor accent = ZoetraThemeManager::shared().palette().accent();
  const QColor surface = ZoetraThemeManager::shared().palette().surfaceElevated();
  // On the left edge, halfway down, where no control lies.
  const auto edge = [&] { return testkit::grab(picker).pixelColor(0, StickerPicker::height - 60); };
  EXPECT_TRUE(testkit::sameColour(edge(), surface));
  QMimeData mime;
  mime.setUrls({kit.input("one.png", png(1))});
  QDragEnterEvent enter(QPoint(200, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&picker, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(picker.dropTargeted());
  EXPECT_TRUE(picker.dropZone().highlighted());
  EXPECT_TRUE(testkit::sameColour(edge(), accent));
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(&picker, &leave);
  EXPECT_FALSE(picker.dropTargeted());
  EXPECT_FALSE(picker.dropZone().highlighted());
  EXPECT_TRUE(testkit::sameColour(edge(), surface));
}

TEST(StickerPicker, ATileClickAddsTheStickerAtThePlayheadAndCloses) {
  PickerKit kit;
  kit.add("star.png", png(5, 40));
  StickerPicker& picker = kit.make();
  ASSERT_EQ(picker.grid().visibleCells().size(), 1u);
  StickerCell& tile = *picker.grid().visibleCells().front();
  QTest::mouseClick(&tile, Qt::LeftButton);
  EXPECT_EQ(kit.dismissed, 1);
  testing::waitUntil([&] { return !kit.document.kit.applied.empty(); });
  EXPECT_EQ(kit.document.kit.applied.back().actionName, QStringLiteral("Add Sticker"));
  EXPECT_EQ(kit.libraryEvents().back(), "media.added kind=sticker via=picker");
}

TEST(StickerPicker, RemovingAsksFirstThenMovesTheFileToTheTrash) {
  PickerKit kit;
  const QString path = kit.add("x.png", png(7));
  kit.add("y.png", png(8));
  StickerPicker& picker = kit.make();
  picker.askToRemove(kit.sticker("x"));
  ASSERT_TRUE(kit.confirm->request().has_value());
  EXPECT_EQ(kit.confirm->request()->title, QStringLiteral("Remove the sticker “x”?"));
  EXPECT_EQ(kit.confirm->request()->message,
            QStringLiteral(
                "It leaves your sticker library and moves to the Trash, where you can still get it back."));
  EXPECT_EQ(kit.confirm->request()->confirm, QStringLiteral("Remove"));
  EXPECT_TRUE(QFileInfo::exists(path));  // nothing happens before the answer
  kit.confirm->request()->action();
  kit.settle();
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(QFileInfo::exists(dataRoot().filePath("xdg/Trash/files/x.png")));
  EXPECT_EQ(picker.message(), QStringLiteral("Moved “x” to the Trash."));
  EXPECT_EQ(names(picker.shown()), QStringList{"y"});
  EXPECT_EQ(kit.libraryEvents().back(), "stickers.library action=remove countBucket=1");

  // A file that cannot be moved: the reason, the sticker stays and nothing is noted.
  const StickerLibrary::Sticker y = kit.sticker("y");
  QFile::remove(y.url.toLocalFile());
  picker.remove(y);
  ASSERT_TRUE(picker.message().has_value());
  EXPECT_TRUE(picker.message()->startsWith(QStringLiteral("Couldn't remove “y”: ")))
      << picker.message()->toStdString();
  EXPECT_GT(picker.message()->size(), QStringLiteral("Couldn't remove “y”: ").size());
  EXPECT_EQ(names(picker.shown()), QStringList{"y"});
  EXPECT_EQ(kit.libraryEvents().back(), "stickers.library action=remove countBucket=1");

  // Without a confirmation holder the item asks nothing.
  const QUuid asked = kit.confirm->request()->id;
  StickerPicker loose(*kit.document.model, {}, *kit.library, kit.document.kit.sink);
  loose.askToRemove(y);
  EXPECT_EQ(kit.confirm->request()->id, asked);
}

QColor centreOf(StickerCell& cell) {
  return testkit::grab(cell).pixelColor(StickerCell::side / 2, StickerCell::side / 2);
}

TEST(StickerPicker, AnImageImportedUnderARemovedStickersNameShowsItsOwnPicture) {
  PickerKit kit;
  QImage red(40, 40, QImage::Format_RGB32);
  red.fill(Qt::red);
  kit.add("same.png", testing::pngBytes(red));
  StickerPicker& picker = kit.make();
  StickerCell* tile = picker.grid().visibleCells().front();
  if (!tile->image()) {
    ASSERT_TRUE(QSignalSpy(tile, &StickerCell::imageChanged).wait(20000));
  }
  EXPECT_TRUE(testkit::sameColour(centreOf(*tile), Qt::red));
  const QUrl url = tile->sticker().url;

  picker.remove(kit.sticker("same"));
  EXPECT_FALSE(StickerThumbnails::shared().cached(url).has_value());
  QImage blue(40, 40, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  kit.chosenImages = {kit.input("same.png", testing::pngBytes(blue))};
  picker.addImages();
  kit.waitForMessage();
  ASSERT_EQ(kit.library->stickers().front().url, url);  // the freed name is taken again
  tile = picker.grid().visibleCells().front();
  if (!tile->image()) {
    ASSERT_TRUE(QSignalSpy(tile, &StickerCell::imageChanged).wait(20000));
  }
  EXPECT_TRUE(testkit::sameColour(centreOf(*tile), Qt::blue));
}

TEST(StickerPicker, AFilterOnAVanishedFolderLapsesWithTheFolderRow) {
  // Two categories: removing the filtered folder's last sticker leaves one, the row goes, and
  // every sticker shows instead of a filter nobody can clear.
  {
    PickerKit kit;
    kit.add("a.png", png(1));
    kit.add("Cats/tom.png", png(2));
    StickerPicker& picker = kit.make();
    picker.chooseCategory(QStringLiteral("Cats"));
    EXPECT_EQ(names(picker.shown()), QStringList{"tom"});
    picker.remove(kit.sticker("tom"));
    kit.settle();
    EXPECT_FALSE(picker.folderRow().isVisible());
    EXPECT_EQ(picker.activeCategory(), std::nullopt);
    EXPECT_EQ(picker.body(), StickerPicker::Body::grid);
    EXPECT_EQ(names(picker.shown()), QStringList{"a"});
  }
  // Three: the row stays and so does the filter, with its empty result.
  {
    PickerKit kit;
    kit.add("a.png", png(1));
    kit.add("Cats/tom.png", png(2));
    kit.add("Dogs/rex.png", png(3));
    StickerPicker& picker = kit.make();
    picker.chooseCategory(QStringLiteral("Cats"));
    picker.remove(kit.sticker("tom"));
    kit.settle();
    EXPECT_TRUE(picker.folderRow().isVisible());
    EXPECT_EQ(picker.body(), StickerPicker::Body::noMatch);
    EXPECT_EQ(picker.noMatchLine().text(), QStringLiteral("No stickers match “”."));
  }
}

TEST(StickerPicker, TilesTellWhatTheyAreAndCarryTheirFile) {
  PickerKit kit;
  const QString path = kit.add("party hat.png", png(9, 32));
  StickerPicker& picker = kit.make();
  StickerCell& tile = *picker.grid().visibleCells().front();
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&tile);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("party hat sticker"));
  EXPECT_EQ(element->text(QAccessible::Description), QStringLiteral("Adds it at the playhead"));
  ASSERT_NE(GTooltip::of(tile), nullptr);
  EXPECT_EQ(GTooltip::of(tile)->text(), QStringLiteral("party hat"));

  // A 32-pixel picture fills the 64-point image area; hovering changes only the border.
  if (!tile.image()) {
    ASSERT_TRUE(QSignalSpy(&tile, &StickerCell::imageChanged).wait(20000));
  }
  EXPECT_EQ(tile.imageRect(), QRectF(4, 4, 64, 64));
  const ZoetraPalette& palette = ZoetraThemeManager::shared().palette();
  EXPECT_TRUE(testkit::sameColour(testkit::grab(tile).pixelColor(36, 0), palette.border()));
  testkit::enter(tile);
  EXPECT_TRUE(tile.hovering());
  EXPECT_TRUE(testkit::sameColour(testkit::grab(tile).pixelColor(36, 0), palette.borderFocus()));
  testkit::leave(tile);
  EXPECT_TRUE(testkit::sameColour(testkit::grab(tile).pixelColor(36, 0), palette.border()));

  // The drag: the file's URL and its bytes as PNG; a file gone leaves the URL alone.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  std::unique_ptr<QMimeData> mime = StickerCell::dragData(tile.sticker());
  EXPECT_EQ(mime->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
  EXPECT_EQ(mime->data("image/png"), file.readAll());
  QFile::remove(path);
  mime = StickerCell::dragData(tile.sticker());
  EXPECT_EQ(mime->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
  EXPECT_EQ(mime->formats(), QStringList{"text/uri-list"});
}

TEST(StickerPicker, OnlyTheRowsInViewHaveTiles) {
  PickerKit kit;
  for (int i = 0; i < 120; ++i) kit.add(QStringLiteral("s%1.png").arg(i, 3, 10, QLatin1Char('0')), png(i));
  StickerPicker& picker = kit.make();
  StickerGrid& grid = picker.grid();
  const int columns = grid.columns();
  EXPECT_EQ(columns, 4);  // 388 wide: four columns of at least 72 with 8 between
  const int viewport = picker.scrollView().viewport()->height();
  const int rowsInView = viewport / (StickerGrid::minimumColumn + StickerGrid::spacing) + 2;
  std::vector<StickerCell*> cells = grid.visibleCells();
  EXPECT_LE(static_cast<int>(cells.size()), rowsInView * columns);
  EXPECT_EQ(cells.front()->sticker().name, QStringLiteral("s000"));
  EXPECT_EQ(grid.findChildren<StickerCell*>().size(), cells.size());

  picker.scrollView().verticalScrollBar()->setValue(picker.scrollView().verticalScrollBar()->maximum());
  kit.settle();
  cells = grid.visibleCells();
  EXPECT_LE(static_cast<int>(cells.size()), rowsInView * columns);
  EXPECT_EQ(cells.back()->sticker().name, QStringLiteral("s119"));
  // Tiles that left the view were handed on, not piled up.
  EXPECT_LE(grid.findChildren<StickerCell*>().size(), std::size_t(2 * rowsInView * columns));
  for (StickerCell* cell : cells) {
    const int index = cell->sticker().name.mid(1).toInt();
    EXPECT_EQ(cell->geometry(), grid.cellRect(index)) << index;
  }
}

// A document window whose toolbar opens the picker on the shared library, emptied of the user's
// stickers, driven with the mouse as a person would.
struct PopoverKit {
  testing::DocumentWindowKit window{DocumentWindowRegions::shared()};
  StickerLibrary& library = StickerLibrary::shared();
  QString inputs = dataRoot().filePath("popover-inputs");

  PopoverKit() {
    QDir(library.userRoot()).removeRecursively();
    QDir(inputs).removeRecursively();
    library.reload();
    testing::open(*window.model, testing::adjustmentProject(5), &window.document);
    window.show();
    window.view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.view.get()));
  }
  ~PopoverKit() {
    sharedFolderPanel() = {};
    StickerLibrary::setSharedFileChooser({});
    QDir(library.userRoot()).removeRecursively();
    library.reload();
  }
  StickerPicker* picker() const { return window.view->findChild<StickerPicker*>(); }
  StickerPicker& open() {
    auto& toolbar = static_cast<ToolbarView&>(*window.view->toolbar());
    testing::DocumentWindowKit::click(toolbar.item(ToolbarView::Item::stickers));
    EXPECT_TRUE(testing::waitFor([&] { return picker() && picker()->isVisible(); }));
    return *picker();
  }
  // Events as the event loop would run them between two steps of a person's hand.
  static void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  bool stillOpen() const {
    return picker() && picker()->isVisible() && window.model->panels().stickerPickerVisible();
  }
  // A modal dialog over the window, as a file dialog is: it takes the focus, then its button is
  // clicked. Whether it had the focus.
  bool runDialog() const {
    QDialog dialog(QApplication::activeWindow());
    auto* choose = new QPushButton(QStringLiteral("Choose"), &dialog);
    QObject::connect(choose, &QPushButton::clicked, &dialog, &QDialog::accept);
    bool focused = false;
    const QMetaObject::Connection watch =
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &dialog, [&](QWindow* focus) {
          if (focus != dialog.windowHandle() || focused) return;
          focused = true;
          QTimer::singleShot(0, &dialog, [choose] { QTest::mouseClick(choose, Qt::LeftButton); });
        });
    // Only a broken test gets here: the dialog never took the focus.
    QTimer::singleShot(20000, &dialog, &QDialog::reject);
    dialog.exec();
    QObject::disconnect(watch);
    return focused;
  }
};

TEST(StickerPickerPopover, RemoveConfirmedWithTheMouseRemovesAndKeepsThePopoverOpen) {
  PopoverKit kit;
  const QString path = write(QDir(kit.library.userRoot()).filePath("x.png"), png(7, 40));
  write(QDir(kit.library.userRoot()).filePath("y.png"), png(8, 40));
  kit.library.reload();
  StickerPicker& picker = kit.open();

  StickerCell* tile = nullptr;
  for (StickerCell* cell : picker.grid().visibleCells())
    if (cell->sticker().name == QStringLiteral("x")) tile = cell;
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::RightButton, {}, tile->rect().center());
  ASSERT_TRUE(testing::waitFor([&] { return kit.window.view->findChild<GMenuList*>() != nullptr; }));
  GMenuList& menu = *kit.window.view->findChild<GMenuList*>();
  const QList<GMenuItem>& items = menu.items();
  const auto remove = std::find_if(items.begin(), items.end(), [](const GMenuItem& item) {
    return item.title == QStringLiteral("Remove from Library…");
  });
  ASSERT_NE(remove, items.end());
  testing::DocumentWindowKit::click(*menu.rows()[int(remove - items.begin())]);
  QPointer<GButton> confirm;
  ASSERT_TRUE(testing::waitFor([&] {
    confirm = testing::buttonTitled(*kit.window.view, QStringLiteral("Remove"));
    return confirm != nullptr;
  }));
  testkit::grab(*kit.window.view).save(testkit::artefactPath("sticker-popover-remove-asked.png"));

  // The press, then what the event loop runs before the release comes.
  QTest::mousePress(confirm, Qt::LeftButton, {}, confirm->rect().center());
  PopoverKit::settle();
  EXPECT_TRUE(kit.stillOpen()) << "the press on the question closed the popover";
  ASSERT_TRUE(confirm);
  QTest::mouseRelease(confirm, Qt::LeftButton, {}, confirm->rect().center());
  PopoverKit::settle();
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(QFileInfo::exists(dataRoot().filePath("xdg/Trash/files/x.png")));
  ASSERT_TRUE(kit.stillOpen());
  EXPECT_EQ(kit.picker()->message(), QStringLiteral("Moved “x” to the Trash."));
  EXPECT_TRUE(kit.picker()->messageLine().isVisible());
  EXPECT_EQ(names(kit.picker()->shown()).filter(QStringLiteral("x")), QStringList());
  testkit::grab(*kit.window.view).save(testkit::artefactPath("sticker-popover-removed.png"));
}

TEST(StickerPickerPopover, AddFolderAndAddImagesKeepTheirResultThoughTheDialogTakesTheFocus) {
  PopoverKit kit;
  write(QDir(kit.library.userRoot()).filePath("loose.png"), png(1, 40));
  kit.library.reload();
  write(QDir(kit.inputs).filePath("Cats/one.png"), png(11, 40));
  const QString image = write(QDir(kit.inputs).filePath("new.png"), png(12, 40));
  bool folderDialogFocused = false, imagesDialogFocused = false;
  sharedFolderPanel() = [&](const FolderPanelRequest&) -> std::optional<QUrl> {
    folderDialogFocused = kit.runDialog();
    return QUrl::fromLocalFile(QDir(kit.inputs).filePath("Cats"));
  };
  StickerLibrary::setSharedFileChooser([&](const OpenPanelRequest&) {
    imagesDialogFocused = kit.runDialog();
    return std::vector<QUrl>{QUrl::fromLocalFile(image)};
  });
  kit.open();

  QPointer<StickerPicker> picker = kit.picker();
  testing::DocumentWindowKit::click(picker->addFolderButton());
  EXPECT_TRUE(folderDialogFocused);
  ASSERT_TRUE(picker) << "the dialog closed the popover";
  ASSERT_TRUE(testing::waitFor([&] { return !picker || picker->message().has_value(); }));
  ASSERT_TRUE(kit.stillOpen());
  EXPECT_EQ(picker->message(), QStringLiteral("Added 1 sticker from “Cats”."));
  EXPECT_EQ(picker->category(), QStringLiteral("Cats"));
  EXPECT_EQ(picker->folderSelect().selectedTitle(), QStringLiteral("Cats"));

  testing::DocumentWindowKit::click(picker->addImagesButton());
  EXPECT_TRUE(imagesDialogFocused);
  ASSERT_TRUE(picker) << "the dialog closed the popover";
  ASSERT_TRUE(
      testing::waitFor([&] { return !picker || picker->message() == QStringLiteral("Added 1 sticker"); }));
  ASSERT_TRUE(kit.stillOpen());
  EXPECT_EQ(picker->category(), std::nullopt);
  EXPECT_TRUE(names(picker->shown()).contains(QStringLiteral("new")));
  testkit::grab(*kit.window.view).save(testkit::artefactPath("sticker-popover-added.png"));
}

TEST(StickerPickerPopover, TheSearchFieldHasTheKeyboardAndAnEmptySearchSaysSo) {
  PopoverKit kit;
  write(QDir(kit.library.userRoot()).filePath("cat.png"), png(3, 40));
  kit.library.reload();
  StickerPicker& picker = kit.open();
  ASSERT_EQ(QApplication::focusWidget(), &picker.searchField().entry()) << "typing would go elsewhere";
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zebra"));
  EXPECT_EQ(picker.query(), QStringLiteral("zebra"));
  EXPECT_TRUE(picker.noMatchLine().isVisibleTo(&picker));
  EXPECT_EQ(picker.noMatchLine().text(), QStringLiteral("No stickers match “zebra”."));
}

// The picker by keys alone, as the filter picker goes: Down from the search reaches the tiles, the
// arrows move among them (scrolling a row into view), Up from the top row goes back to the search,
// and Return or Space adds the sticker with the keys.
TEST(StickerPickerPopover, TheKeysMoveAmongTheTilesAndReturnOrSpaceAddsOne) {
  for (const Qt::Key adds : {Qt::Key_Return, Qt::Key_Space}) {
    SCOPED_TRACE(adds == Qt::Key_Return ? "Return" : "Space");
    PopoverKit kit;
    // More rows than the view shows, so Down scrolls.
    for (int i = 0; i < 40; ++i)
      write(QDir(kit.library.userRoot()).filePath(QStringLiteral("s%1.png").arg(i, 3, 10, QChar('0'))),
            png(i, 40));
    kit.library.reload();
    StickerPicker& picker = kit.open();
    ASSERT_EQ(QApplication::focusWidget(), &picker.searchField().entry());
    const int columns = picker.grid().columns();
    ASSERT_GT(columns, 1);
    const QString below = QStringLiteral("s%1").arg(columns + 1, 3, 10, QChar('0'));
    const QString bottom = QStringLiteral("s%1").arg(39 - 39 % columns, 3, 10, QChar('0'));
    const auto withKeys = [&]() -> std::string {
      QWidget* focus = QApplication::focusWidget();
      if (focus == &picker.searchField().entry()) return "search";
      auto* tile = qobject_cast<StickerCell*>(focus);
      return tile ? tile->sticker().name.toStdString() : "elsewhere";
    };
    const auto press = [&](Qt::Key key) {
      QTest::keyClick(QApplication::focusWidget(), key);
      PopoverKit::settle();
    };
    // Each key and the sticker with the keys after it ("search": the field).
    for (const auto& [key, lands] : std::vector<std::pair<Qt::Key, QString>>{
             {Qt::Key_Down, "s000"},
             {Qt::Key_Right, "s001"},
             {Qt::Key_Down, below},
             {Qt::Key_Left, QStringLiteral("s%1").arg(columns, 3, 10, QChar('0'))},
             {Qt::Key_Up, "s000"},
             {Qt::Key_Up, "search"},
             {Qt::Key_Down, "s000"}}) {
      press(key);
      EXPECT_EQ(withKeys(), lands.toStdString());
    }
    // Down to the last row, which lies below the view at first.
    for (int row = 0; row < 39 / columns; ++row) press(Qt::Key_Down);
    ASSERT_EQ(withKeys(), bottom.toStdString());
    auto* tile = qobject_cast<StickerCell*>(QApplication::focusWidget());
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(
        picker.scrollView().viewport()->rect().contains(tile->geometry().translated(picker.grid().pos())))
        << "the tile with the keys is in view";
    EXPECT_EQ(tile->grab().toImage().pixelColor(tile->width() / 2, 0), G::palette().borderFocus())
        << "the tile with the keys is lit";
    EXPECT_TRUE(kit.window.kit.applied.empty());
    press(adds);
    ASSERT_TRUE(testing::waitFor([&] { return !kit.window.kit.applied.empty(); }));
    EXPECT_EQ(kit.window.kit.applied.back().actionName, QStringLiteral("Add Sticker"));
    EXPECT_TRUE(testing::waitFor([&] { return !kit.stillOpen(); })) << "adding closes the picker";
  }
}

// Every Tab stop of the picker shows where the keys are: a text field's caret, a ring, or a lit tile.
TEST(StickerPickerPopover, EveryTabStopShowsItHasTheKeys) {
  PopoverKit kit;
  write(QDir(kit.library.userRoot()).filePath("cat.png"), png(3, 40));
  write(QDir(kit.library.userRoot()).filePath("dog.png"), png(4, 40));
  kit.library.reload();
  StickerPicker& picker = kit.open();
  QWidget* first = QApplication::focusWidget();
  ASSERT_EQ(first, &picker.searchField().entry());
  QStringList stops;
  for (int i = 0; i < 20; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    PopoverKit::settle();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    if (focus == first) break;
    stops << QString::fromLatin1(focus->metaObject()->className());
    const GFocusRing* ring = GFocusRing::of(*focus->window());
    const bool ringed = ring && ring->target() == focus && ring->isVisible();
    EXPECT_TRUE(ringed || qobject_cast<StickerCell*>(focus) || qobject_cast<QLineEdit*>(focus))
        << focus->metaObject()->className() << " has the keys and shows nothing";
    EXPECT_TRUE(picker.isAncestorOf(focus)) << "the keys left the picker";
  }
  // The tiles in view are stops too: the two of the user's and the built-in ones.
  EXPECT_GE(stops.filter(QStringLiteral("StickerCell")).size(), 2)
      << stops.join(QStringLiteral(", ")).toStdString();
}

// The open panel the application really shows for Add Images…, chosen in as a person would.
TEST(StickerPickerPopover, AddImagesThroughTheFilePanelShowsItsResultWithTheNewStickersInView) {
  PopoverKit kit;
  write(QDir(kit.library.userRoot()).filePath("loose.png"), png(1, 40));
  write(QDir(kit.library.userRoot()).filePath("Dogs/rex.png"), png(2, 40));
  kit.library.reload();
  const QString image = write(QDir(kit.inputs).filePath("new.png"), png(12, 40));
  StickerLibrary::setSharedFileChooser(showFilePanel);
  QPointer<StickerPicker> picker = &kit.open();
  picker->chooseCategory(QStringLiteral("Dogs"));
  picker->setQuery(QStringLiteral("rex"));

  bool shown = false;
  const QMetaObject::Connection watch =
      QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [&](QWindow*) {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel || shown) return;
        shown = true;
        QTimer::singleShot(0, panel, [panel, image] {
          auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
          if (!name) return;
          // In the folder, the name typed as a person does; its completions may take the focus.
          panel->setDirectory(QFileInfo(image).absolutePath());
          QTest::keyClicks(name, QFileInfo(image).fileName());
          QMetaObject::invokeMethod(panel, "accept");
        });
      });
  // Only a broken test waits this long: the panel never came.
  QObject guard;
  QTimer::singleShot(20000, &guard, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  testing::DocumentWindowKit::click(picker->addImagesButton());
  QObject::disconnect(watch);
  ASSERT_TRUE(shown);
  ASSERT_TRUE(testing::waitFor([&] { return !picker || picker->message().has_value(); }));
  ASSERT_TRUE(picker) << "the panel closed the popover and the result went with it";
  PopoverKit::settle();
  ASSERT_TRUE(kit.stillOpen());
  EXPECT_EQ(picker->message(), QStringLiteral("Added 1 sticker"));
  EXPECT_TRUE(picker->messageLine().isVisibleTo(picker));
  EXPECT_EQ(picker->query(), QString()) << "the search would hide the new sticker";
  EXPECT_EQ(picker->searchField().text(), QString());
  EXPECT_EQ(picker->category(), std::nullopt);
  EXPECT_TRUE(names(picker->shown()).contains(QStringLiteral("new")));
  testkit::grab(*kit.window.view).save(testkit::artefactPath("sticker-popover-panel-added.png"));
}

// A library with a folder, after an import, and an empty one, in both themes: the popover on the
// raised surface and drawn whole; each shown sticker's picture in its cell, no cell cut by the
// popover's side, and the import's message; the empty library's drop zone whole.
TEST(StickerPicker, Pictures) {
  for (const ZoetraThemeID id :
       {ZoetraThemeID{ZoetraThemeFamily::zoetra, false}, ZoetraThemeID{ZoetraThemeFamily::zoetra, true}}) {
    testkit::ThemeScope theme(id);
    const std::string suffix = id.isDark ? "dark" : "light";
    const QColor surface = ZoetraThemeManager::shared().palette().surfaceElevated();
    {
      PickerKit kit;
      for (int i = 0; i < 6; ++i) kit.add(QStringLiteral("sticker-%1.png").arg(i), png(i * 3, 48));
      for (int i = 0; i < 5; ++i) kit.add(QStringLiteral("Cats/cat_%1.png").arg(i), png(40 + i, 30 + i * 10));
      StickerPicker& picker = kit.make();
      kit.chosenImages = {kit.input("dup.png", png(0, 48))};
      picker.addImages();
      kit.waitForMessage();
      for (StickerCell* cell : picker.grid().visibleCells())
        if (!cell->image()) QSignalSpy(cell, &StickerCell::imageChanged).wait(20000);
      const QImage picture = testkit::grab(picker);
      picture.save(testkit::artefactPath(QString::fromStdString("sticker-picker-" + suffix + ".png")));
      EXPECT_TRUE(testkit::sameColour(picture.pixelColor(2, 2), surface));
      EXPECT_TRUE(testkit::drawnWhole(picker));
      EXPECT_TRUE(picker.messageLine().isVisible());
      ASSERT_FALSE(picker.grid().visibleCells().empty());
      const QRect viewport = testkit::areaIn(*picker.scrollView().viewport(), picker);
      for (StickerCell* cell : picker.grid().visibleCells()) {
        const QRect area = testkit::areaIn(*cell, picker);
        EXPECT_GE(area.left(), viewport.left());
        EXPECT_LE(area.right(), viewport.right());
        const QPoint centre = cell->mapTo(&picker, cell->imageRect().center().toPoint());
        if (viewport.contains(centre)) {
          EXPECT_TRUE(testkit::inkIn(picture, QRect(centre - QPoint(2, 2), QSize(5, 5)), surface))
              << cell->sticker().name.toStdString();
        }
      }
    }
    {
      PickerKit kit;
      StickerPicker& picker = kit.make();
      const QImage picture = testkit::grab(picker);
      picture.save(testkit::artefactPath(QString::fromStdString("sticker-picker-empty-" + suffix + ".png")));
      EXPECT_TRUE(testkit::sameColour(picture.pixelColor(2, 2), surface));
      EXPECT_TRUE(testkit::drawnWhole(picker));
      EXPECT_TRUE(picker.dropZone().isVisible());
      EXPECT_TRUE(picker.rect().contains(testkit::areaIn(picker.dropZone(), picker)));
    }
  }
}

}  // namespace
}  // namespace zoetra
