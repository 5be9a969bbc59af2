// The window snapshot: which window it takes, its sidecar, the files it writes and when it quits,
// and the harness step that freezes the document canvases around it.
#include "Views/WindowSnapshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "App/Model/CanvasTools/CanvasTools.h"
#include "DesignSystem/Components/GDropdown.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GTooltip.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Document/EditSliceKit.h"
#include "Support/WidgetKit.h"
#include "Views/SnapshotScene.h"

namespace zoetra {
namespace {

namespace Harness = ZoetraEvidenceHarness;
using json = nlohmann::json;

json readJSON(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return json::parse(file.readAll().toStdString(), nullptr, false);
}

// A document model in the process's registry, whose preview hands out `canvas`.
struct RegisteredDocument {
  testing::DocumentKit kit;
  std::unique_ptr<DocumentWindowSlices> model;

  explicit RegisteredDocument(QWindow* window = nullptr) {
    DocumentServices services = kit.services();
    services.registry = &WindowRegistry::shared();
    model = testing::makeWindow(std::move(services));
    testing::setWindow(*model, window);
  }
};

QScrollArea* scrollArea(QWidget* parent, QRect geometry, int documentHeight) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setGeometry(geometry);
  auto* document = new QWidget;
  document->resize(geometry.width(), documentHeight);
  area->setWidget(document);
  return area;
}

TEST(WindowSnapshotSidecar, ListsScrollAreasDepthFirstAndOnlyTheVisibleWindows) {
  installWindowSnapshots();
  QWidget window;
  window.setWindowTitle(QStringLiteral("Untitled"));
  window.resize(400, 300);
  QScrollArea* outer = scrollArea(&window, {0, 0, 200, 100}, 400);
  scrollArea(outer->widget(), {0, 0, 150, 80}, 300);
  new QScrollArea(&window);  // nothing to scroll: not listed
  scrollArea(&window, {210, 0, 100, 60}, 50)->hide();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  outer->verticalScrollBar()->setValue(40);

  QWidget hidden;
  hidden.setWindowTitle(QStringLiteral("Hidden"));
  hidden.winId();
  QWidget minimised;
  minimised.setWindowTitle(QStringLiteral("Minimised"));
  minimised.showMinimized();

  const json sidecar = snapshotSidecar(window, window.windowTitle());
  EXPECT_EQ(sidecar.size(), 3u);
  EXPECT_EQ(sidecar["captured"], "Untitled");
  const json& areas = sidecar["scroll_views"];
  ASSERT_EQ(areas.size(), 3u) << areas.dump();
  EXPECT_EQ(areas[0], (json{{"clip_y", 40}, {"clip_h", 100}, {"doc_h", 400}, {"flipped", 1}}));
  EXPECT_EQ(areas[1], (json{{"clip_y", 0}, {"clip_h", 80}, {"doc_h", 300}, {"flipped", 1}}))
      << "inside the first";
  EXPECT_EQ(areas[2]["doc_h"], 50) << "a hidden area still counts";
  EXPECT_EQ(sidecar["visible_windows"], json::array({"Untitled (QWidget)"}));
}

struct ChoiceCase {
  const char* name;
  Environment environment;
  std::vector<const char*> titles;  // windows shown, in this order
  const char* document;             // the title of the window a document model holds
  const char* focused;              // the title of the window given the focus
  const char* captured;             // nothing: no window is taken
};

TEST(WindowSnapshotChoice, TakesTheFirstWindowARuleFindsAndQuitsWithoutOne) {
  installWindowSnapshots();
  const ChoiceCase cases[] = {
      {"a title in any case",
       {{"ZOETRA_SNAPSHOT_WINDOW", "sETTings"}},
       {"Clip", "Zoetra Settings"},
       "Clip",
       nullptr,
       "Zoetra Settings"},
      {"a title matching nothing falls through",
       {{"ZOETRA_SNAPSHOT_WINDOW", "Export"}},
       {"Other", "Clip"},
       "Clip",
       nullptr,
       "Clip"},
      {"the recording window by its exact title",
       {{"ZOETRA_CAPTURE_WINDOW", "camera"}},
       {"Clip", "New Recording 2", "New Recording"},
       "Clip",
       nullptr,
       "New Recording"},
      {"a document's window before the focused one", {}, {"Other", "Clip"}, "Clip", "Other", "Clip"},
      {"the focused window", {}, {"Other", "Palette"}, nullptr, "Palette", "Palette"},
      {"no window", {{"ZOETRA_SNAPSHOT_QUIT", "0"}}, {}, nullptr, nullptr, nullptr},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<testing::SolidWindow>> windows;
    for (const char* title : c.titles) {
      windows.push_back(std::make_unique<testing::SolidWindow>(QString::fromUtf8(title), Qt::gray));
      windows.back()->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.back().get()));
    }
    auto titled = [&](const char* title) -> QWidget* {
      for (auto& window : windows) {
        if (title && window->windowTitle() == QString::fromUtf8(title)) return window.get();
      }
      return nullptr;
    };
    QWidget* documentWindow = titled(c.document);
    RegisteredDocument document(documentWindow ? documentWindow->windowHandle() : nullptr);
    if (QWidget* focused = titled(c.focused)) {
      focused->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(focused->windowHandle()));
    }

    QTemporaryDir folder;
    const QString path = folder.filePath("window.png");
    int quits = 0;
    writeSnapshot(QUrl::fromLocalFile(path), c.environment, [&] { ++quits; });
    EXPECT_EQ(quits, 1) << "quits after writing, and without a window whatever ZOETRA_SNAPSHOT_QUIT says";
    if (!c.captured) {
      EXPECT_FALSE(QFile::exists(path));
      EXPECT_FALSE(QFile::exists(path + ".json"));
      continue;
    }
    EXPECT_EQ(readJSON(path + ".json")["captured"], c.captured);
    const QImage picture(path);
    EXPECT_EQ(picture.size(), QSize(400, 300));
  }
}

TEST(WindowSnapshotFiles, KeepsRunningOnlyForAZeroAndLeavesOutWhatCannotBeWritten) {
  installWindowSnapshots();
  testing::SolidWindow window(QStringLiteral("Clip"), Qt::gray);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  RegisteredDocument document(window.windowHandle());
  QTemporaryDir folder;
  const std::pair<const char*, int> keeps[] = {{"0", 0}, {"1", 1}, {"", 1}, {" 0", 1}};
  for (const auto& [value, quits] : keeps) {
    int called = 0;
    writeSnapshot(QUrl::fromLocalFile(folder.filePath("w.png")), {{"ZOETRA_SNAPSHOT_QUIT", value}},
                  [&] { ++called; });
    EXPECT_EQ(called, quits) << '"' << value << '"';
  }
  int called = 0;
  const QString unwritable = folder.filePath("missing/folder/w.png");
  writeSnapshot(QUrl::fromLocalFile(unwritable), {}, [&] { ++called; });
  EXPECT_EQ(called, 1);
  EXPECT_FALSE(QFile::exists(unwritable + ".json"));
}

TEST(WindowSnapshotStep, FreezesEveryCanvasForTheWriterAndLetsThemGoAfter) {
  RegisteredDocument first;
  RegisteredDocument second;
  QImage still(4, 4, QImage::Format_ARGB32_Premultiplied);
  still.fill(Qt::red);
  first.kit.preview->canvas = still;  // the second has drawn nothing yet
  testing::setEvidenceCanvas(*second.model, still);

  const Harness::SnapshotWriter installed = Harness::snapshotWriter();
  std::vector<std::optional<QImage>> seen;
  Harness::snapshotWriter() = [&](const QUrl& url, const Environment& environment,
                                  const std::function<void()>& quit) {
    EXPECT_EQ(url.toLocalFile(), "/tmp/w.png");
    EXPECT_EQ(environment.at("ZOETRA_SNAPSHOT_QUIT"), "0");
    seen = {first.model->canvasTools().evidenceCanvas(), second.model->canvasTools().evidenceCanvas()};
    quit();
  };
  int quits = 0;
  Harness::scheduleSnapshot(QUrl::fromLocalFile("/tmp/w.png"), {{"ZOETRA_SNAPSHOT_QUIT", "0"}},
                            std::chrono::milliseconds(0), [&] { ++quits; });
  ASSERT_TRUE(testing::waitUntil([&] { return quits > 0; })) << "the snapshot was never written";
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], still);
  EXPECT_EQ(seen[1], std::nullopt) << "a preview with nothing drawn gives no still";
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(first.model->canvasTools().evidenceCanvas(), std::nullopt)
      << "live again once the snapshot is written";

  Harness::snapshotWriter() = nullptr;
  Harness::scheduleSnapshot(QUrl::fromLocalFile("/tmp/w.png"), {}, std::chrono::milliseconds(0),
                            [&] { ++quits; });
  EXPECT_TRUE(testing::waitUntil([&] { return quits > 1; })) << "without a writer the run just ends";
  EXPECT_EQ(quits, 2);
  Harness::snapshotWriter() = installed;
}

// For the eye: a window with a select open and a tooltip over it, in both themes.
TEST(WindowSnapshotPictures, AnOpenSelectAndATooltipInBothThemes) {
  installWindowSnapshots();
  for (const bool dark : {false, true}) {
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    QWidget window;
    window.setWindowTitle(QStringLiteral("Snapshot"));
    window.setGeometry(200, 150, 480, 360);
    window.setAutoFillBackground(true);
    QList<GSelectOption> options;
    for (const char* title : {"Forever", "Once", "Ping-pong"}) options.append({title, title, {}, {}, {}});
    auto* select = new GSelect(QStringLiteral("Loop Type"), QStringLiteral("Once"), options, &window);
    select->setGeometry(24, 24, 180, select->sizeHint().height());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.windowHandle()));
    const QImage closed = composeSnapshot(window);
    select->setOpen(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(select->menu());
    GTooltipPresenter::shared().show(QStringLiteral("How the GIF repeats"),
                                     window.mapToGlobal(QPoint(300, 60)));
    ASSERT_TRUE(GTooltipPresenter::shared().panel());

    const QString path =
        testkit::artefactPath(dark ? "snapshot-select-dark.png" : "snapshot-select-light.png");
    int quits = 0;
    writeSnapshot(QUrl::fromLocalFile(path), {{"ZOETRA_SNAPSHOT_WINDOW", "Snapshot"}}, [&] { ++quits; });
    const QImage written(path);
    ASSERT_EQ(written.size(), closed.size());
    QWidget* card = select->dropdown().presenter().card();
    const QPoint inside = card->mapTo(&window, card->rect().center());
    EXPECT_NE(written.pixelColor(inside), closed.pixelColor(inside)) << "the open menu is in it";
    GTooltipPresenter::shared().hide();
    select->setOpen(false);
  }
}

}  // namespace
}  // namespace zoetra
