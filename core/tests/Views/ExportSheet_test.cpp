// The export sheet, shown as a window shows it, driven through its widgets: opening, presets applied
// to the canvas, the texts it shows, Export… and the batch through recording panels, exporters and
// workspace, its keys, and its pictures. Presets come from a data folder of the test run.
#include "Views/ExportSheet/ExportSheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <mutex>

#include "App/Shell/ZoetraPreferences.h"
#include "Base/FilePanels.h"
#include "Base/Workspace.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GConfirm.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GFocusRing.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Document/DocumentSliceKit.h"
#include "Export/ExportPresetStore.h"
#include "Integration/ZoetraIntegration.h"
#include "Support/WidgetKit.h"
#include "Views/ExportSheet/ExportSheetState.h"

namespace zoetra {

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Redirected before anything resolves the data folder: the presets file is this run's own.
QTemporaryDir& dataRoot() {
  // A function-local static is built on first use, so the initialiser below gets a finished folder
  // whatever the order of static initialisation. QTemporaryDir removes the folder when it is
  // destroyed at exit.
  static QTemporaryDir root;
  return root;
}
// The bool exists to run the lambda during static initialisation, before main and therefore before
// any test can ask for the data folder. Setting the variable from a test or a fixture would leave
// room for an earlier lookup.
const bool redirected = [] {
  qputenv("ZOETRA_DATA_ROOT", dataRoot().path().toLocal8Bit());
  return true;
}();

// What the exporters were asked, from the export's worker thread.
struct Exports {
  // target is filled by fitGIF and left empty by the others, so a test can tell a GIF held under a
  // size from a plain one although both record ExportFormat::gif.
  struct Call {
    ExportFormat format;
    QString path;
    double scale;
    std::optional<uint64_t> target;
  };
  // Guards calls: record appends on the export's thread while the test polls taken on the main
  // thread.
  std::mutex mutex;
  std::vector<Call> calls;

  // Writes no file. The receipt names the asked path as its output and leaves its other fields at
  // their defaults, which is enough for the export to count as done.
  ExportReceipt record(Call call) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
    ExportReceipt receipt;
    receipt.output = call.path;
    return receipt;
  }
  // Hands out a copy made under the lock, so a test can index and compare it while an export may
  // still be appending.
  std::vector<Call> taken() {
    std::lock_guard lock(mutex);
    return calls;
  }
  // The lambdas hold this, so the Exports must outlive whatever keeps the returned exporters and
  // must not be moved. Sheet declares it ahead of its model for that reason.
  DocumentExporters exporters() {
    DocumentExporters e;
    e.gif = [this](const ExportParameters& p) { return record({ExportFormat::gif, p.path, p.scale, {}}); };
    e.fitGIF = [this](const ExportParameters& p, uint64_t target) {
      return DocumentExporters::Outcome{record({ExportFormat::gif, p.path, p.scale, target}), std::nullopt};
    };
    // Movies and image sequences share one recorder, so the format has to come from the
    // parameters. A test that wants to know which of them was asked reads the recorded format.
    auto other = [this](const ExportParameters& p) { return record({p.format, p.path, p.scale, {}}); };
    e.movie = other;
    e.images = other;
    // The estimate stays idle unless a test sets one.
    e.estimate = [](const QByteArray&, const FrameRenderer::Sources&, double,
                    std::stop_token) -> DocumentExporters::Estimate {
      throw std::runtime_error("no estimate");
    };
    return e;
  }
};

// The process's panels replaced by ones that record what they are asked and answer as told.
struct Panels {
  // Requests are kept in the order asked, also when the answer is empty, so their count says how
  // often a panel would have appeared.
  std::vector<SavePanelRequest> saves;
  std::vector<FolderPanelRequest> folders;
  // Empty answers stand for a cancelled panel. Tests use that first to see the sheet stay open,
  // then set a URL and press the same button again.
  std::optional<QUrl> saveAnswer, folderAnswer;
  // Member initialisers run before the constructor's body, so these two hold the functions that
  // were in place before the recording ones are assigned. Swapping the order would make the
  // destructor restore lambdas that point at a dead object.
  SavePanelFunction savedSave = sharedSavePanel();
  FolderPanelFunction savedFolder = sharedFolderPanel();
  Panels() {
    // Captures this, so a Panels must stay where it was built until its destructor has put the
    // earlier functions back.
    sharedSavePanel() = [this](const SavePanelRequest& request) {
      saves.push_back(request);
      return saveAnswer;
    };
    sharedFolderPanel() = [this](const FolderPanelRequest& request) {
      folders.push_back(request);
      return folderAnswer;
    };
  }
  ~Panels() {
    sharedSavePanel() = savedSave;
    sharedFolderPanel() = savedFolder;
  }
};

struct RecordingWorkspace {
  std::vector<QUrl> revealed;
  // Taken before the constructor's body replaces the shared actions, as in Panels. Nested
  // recorders must go in reverse order of construction, which scoping gives them.
  Workspace::Actions saved = Workspace::shared();
  RecordingWorkspace() {
    // The reveal action is replaced by one that notes the URL and ignores the failure callback;
    // the second action is left empty.
    Workspace::shared() = {[this](const QUrl& url, const Workspace::Failed&) { revealed.push_back(url); },
                           {}};
  }
  ~RecordingWorkspace() { Workspace::shared() = saved; }
};

struct CanvasSpec {
  int width = 1600;
  int height = 900;
  QString background = QStringLiteral("#000000FF");
};

// A ready document with one loaded file "clip.mov", shown in a test window whose content presents
// the export sheet. The presets list is the defaults unless a test changes it.
struct Sheet {
  // Declaration order matters here. Members die in reverse, so the window with its widgets goes
  // first, then the model, and the recorders that the model's exporters and the panel functions
  // point at go last.
  Exports exports;
  Panels panels;
  testing::DocumentKit kit;
  std::unique_ptr<DocumentWindowSlices> model;
  Document document;
  QWidget window;
  // A child of window, which deletes it. It has to be declared after window, because its
  // initialiser passes the window as parent.
  QWidget* content = new QWidget(&window);
  GModalPresenter* presenter = nullptr;

  // Builds everything up to a closed sheet, so a test can still change presets, last options or
  // preferences before calling open. An empty canvas gives a document without a project snapshot,
  // and withMedia false one without a file to name the export after.
  explicit Sheet(std::optional<CanvasSpec> canvas = CanvasSpec{}, bool withMedia = true) {
    usePresets(ExportPreset::defaults());
    DocumentServices services = kit.services();
    // The exporters go into the services before the window is made from them, since the services
    // are moved into it.
    services.exporters = exports.exporters();
    model = testing::makeWindow(std::move(services));
    if (canvas) {
      std::shared_ptr<EngineProject> project = testing::adjustmentProject(1);
      // Replaces the canvas of the kit's project through the engine's own operation, so the sizes
      // the sheet computes come from the snapshot just as after an edit.
      project->apply(nlohmann::json{{"op", "canvas.set"},
                                    {"width", canvas->width},
                                    {"height", canvas->height},
                                    {"background", canvas->background.toStdString()}});
      testing::open(*model, project, &document);
    } else {
      testing::setDocument(*model, &document);
    }
    if (withMedia) {
      MediaAsset clip;
      // The base name of this file is what the export names in the tests are built on: "clip",
      // "clip frames" and "clip - Slack.gif".
      clip.url = QUrl::fromLocalFile(QStringLiteral("/films/clip.mov"));
      clip.name = QStringLiteral("clip.mov");
      testing::setMedia(*model, {{QStringLiteral("a1"), clip}});
    }
    // Larger than the sheet in both directions, 900 by 700 against at most 460 by 560, so the
    // checks that the sheet lies inside the window can hold.
    window.resize(900, 700);
    content->setGeometry(window.rect());
    GDialogHost::install(window);
    presenter = &presentExportSheet(*content, model->exportJobs(), model->exportOperations(), *model);
    window.show();
    window.activateWindow();
    // Keyboard focus exists only in an active window. Without this wait, QApplication::focusWidget
    // could be null and the key tests would send their keys nowhere.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // The store and the file are shared by the whole run, so the defaults are put back for the next
  // test.
  ~Sheet() { usePresets(ExportPreset::defaults()); }

  // In the file too, since the sheet refreshes the list from it when it opens; a refresh still
  // loading from an earlier opening must not publish the old list afterwards.
  static void usePresets(const std::vector<ExportPreset>& presets) {
    // Bounds only a hang, which ends the executable, naming it.
    if (!QThreadPool::globalInstance()->waitForDone(300'000))
      qFatal("the pool's work did not end within 5 minutes");
    // An idle pool is not enough: a finished load may have left its result queued for the main
    // thread. Delivering it here, before the new list is set, gives the new list the last word.
    QCoreApplication::processEvents();
    ExportPresets::save(presets);
    ExportPresetStore::shared().setPresets(presets);
  }

  // Events delivered while opening are dropped at the end, so the first entry of kit.events() in a
  // test is the first thing done after the sheet appeared. Tests may call this again to reopen a
  // closed sheet.
  void open() {
    model->exportOperations().setExportSheetVisible(true);
    settle();
    kit.sink.clearDelivered();
  }
  // One round may post further events or deletions, hence three. Deferred deletions are sent
  // explicitly because processEvents does not carry them out when called outside a running event
  // loop; without that a closed sheet would still be found as a child.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // Null once the sheet has closed and settle has let it be deleted. The accessors below
  // dereference it or the state, so they are for an open sheet.
  ExportSheet* sheet() const { return window.findChild<ExportSheet*>(); }
  ExportSheetRows& rows() const { return sheet()->rows(); }
  ExportSheetState& state() const { return *window.findChild<ExportSheetState*>(); }
  template <class W>
  W* find(const QString& key) const {
    // Null when no such row is shown, which tests use to check absence. A row may be rebuilt when
    // the state changes, so look it up again after settle instead of keeping the pointer.
    return rows().find<W>(key);
  }
  // The text of a status line, empty when it is not shown.
  QString line(const QString& key) const {
    // An absent line and an empty one both give an empty string. Tests that need to know the line
    // is gone ask find for null.
    auto* status = find<GStatusLine>(key);
    return status ? status->text() : QString();
  }
  GButton* batchExport() const { return find<GButton>("batch.export"); }
  // A real mouse press and release at the centre, so a disabled widget ignores it as it would for
  // a person.
  void click(QWidget& widget) {
    QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center());
    settle();
  }
  void choose(const QString& selectKey, const QVariant& value) {
    // The assertion leaves this helper and not its caller. A test that must stop too wraps the
    // call in ASSERT_NO_FATAL_FAILURE.
    GSelect* select = find<GSelect>(selectKey);
    ASSERT_NE(select, nullptr);
    // Sends the select's own signal without opening its list. That also reaches values whose row
    // is disabled, which the loop over every format needs.
    emit select->selectionWritten(value);
    settle();
  }
  // Opens the batch list and ticks the presets with these ids.
  void tick(std::initializer_list<const char*> ids) {
    // An open list is left open, so tick can be called repeatedly, and tick({}) merely opens it.
    // Naming a ticked preset again would untick it, since the click toggles.
    auto* batch = find<GDisclosure>("batch");
    if (!batch->expanded()) click(batch->header());
    for (const char* id : ids) click(*find<GCheckbox>(QStringLiteral("batch.preset.") + id));
  }
  bool waitForExports(std::size_t count) {
    // processEvents returns at once when nothing is queued, so a count of its calls is no time at all
    // while the export's thread has yet to post: wait on the clock instead.
    // The bounds only catch a hang.
    const bool taken = QTest::qWaitFor([&] { return exports.taken().size() >= count; }, 120'000);
    // Each export's completion runs on the main thread; let the last one finish.
    const bool finished = QTest::qWaitFor([&] { return !model->exportJobs().isExporting(); }, 120'000);
    // The count covers the life of the fixture, not the time since the last wait. Comparing for
    // equality after the jobs have ended also catches an export too many, which the first wait
    // would let through.
    return taken && finished && exports.taken().size() == count;
  }
};

// The id doubles as the name. Empty limits mean no limit, so a case states just the ones it is
// about.
ExportPreset preset(const char* id, ExportFormat format, std::optional<uint64_t> bytes,
                    std::optional<int64_t> width, std::optional<int64_t> height = std::nullopt) {
  ExportPreset made;
  made.id = QString::fromLatin1(id);
  made.name = made.id;
  made.format = format;
  made.maxBytes = bytes;
  made.maxWidth = width;
  made.maxHeight = height;
  made.notes = QStringLiteral("Notes.");
  made.verified = true;
  return made;
}

// Three fresh documents show where the opening values come from: nothing remembered, the options
// of the last export, and a default preset from the preferences.
TEST(ExportSheet, OpensOnTheLastExportAndTheDefaultPreset) {
  {
    Sheet f;
    f.open();
    ASSERT_NE(f.sheet(), nullptr);
    // As tall as its rows: TheButtonsFollowTheLastRowAndOnlyALongBatchScrolls.
    EXPECT_EQ(f.sheet()->size().width(), 460);
    EXPECT_EQ(f.find<GSelect>("format.select")->selection(), int(ExportFormat::gif));
    // An invalid QVariant is the value of the "None" entry, so this says that no preset is chosen.
    EXPECT_EQ(f.find<GSelect>("preset.select")->selection(), QVariant());
    EXPECT_EQ(f.find<GStepperField>("size.stepper")->value(), 100);
    EXPECT_FALSE(f.find<GCheckbox>("fit")->isOn());
    // The maximum has its value of 5 even while the tick is off and its stepper is not shown.
    EXPECT_EQ(f.state().targetMB(), 5);
    EXPECT_EQ(f.find<GStepperField>("maximum.stepper"), nullptr);
    EXPECT_EQ(f.find<GStatusLine>("preset.summary"), nullptr);
    EXPECT_EQ(f.find<GSelect>("format.select")->options().size(),
              qsizetype(ExportFormats::available().size()));
  }
  {
    Sheet f;
    // Set before open, because the sheet takes over the last options when it opens. The scale
    // 0.333 shows as 33 in the whole-percent stepper.
    testing::exportsOf(*f.model).setLastOptions({ExportFormat::mp4, 0.333, std::nullopt});
    f.open();
    EXPECT_EQ(f.find<GSelect>("format.select")->selection(), int(ExportFormat::mp4));
    EXPECT_EQ(f.find<GStepperField>("size.stepper")->value(), 33);
    EXPECT_EQ(f.find<GCheckbox>("fit"), nullptr) << "only a GIF fits under a size";
  }
  {
    ZoetraPreferences::shared().setDefaultPresetID(QStringLiteral("slack"));
    Sheet f;
    f.open();
    // Cleared as soon as the sheet has read it and ahead of the checks, since the preferences are
    // shared with the other tests.
    ZoetraPreferences::shared().setDefaultPresetID(std::nullopt);
    EXPECT_EQ(f.find<GSelect>("preset.select")->selection(), QStringLiteral("slack"));
    // The preset allows 800 px of the canvas's 1600, which is 50 %.
    EXPECT_EQ(f.find<GStepperField>("size.stepper")->value(), 50);
    EXPECT_TRUE(f.find<GCheckbox>("fit")->isOn());
    EXPECT_EQ(f.find<GStepperField>("maximum.stepper")->value(), 5);
    EXPECT_FALSE(f.line("preset.summary").isEmpty());
  }
}

// The buttons follow the last row at the rows' spacing, however few rows the format has; a batch
// list too long for the sheet scrolls above them, the sheet no taller than 560.
TEST(ExportSheet, TheButtonsFollowTheLastRowAndOnlyALongBatchScrolls) {
  std::vector<ExportPreset> many = ExportPreset::defaults();
  // Eight more on top of the six defaults give the list of fourteen, long enough to need
  // scrolling.
  for (int i = 0; i < 8; ++i)
    many.push_back(preset(("more" + std::to_string(i)).c_str(), ExportFormat::gif, {}, 480));
  struct Case {
    const char* name;
    std::vector<ExportPreset> presets;
    // Runs on the open sheet and brings it into the state that the case measures.
    std::function<void(Sheet&)> arrange;
    bool scrolls;
  };
  const Case cases[] = {
      {"a GIF", ExportPreset::defaults(), [](Sheet&) {}, false},
      {"an MP4", ExportPreset::defaults(),
       [](Sheet& f) { f.choose("format.select", int(ExportFormat::mp4)); }, false},
      {"a GIF fitted under a size, its estimate in", ExportPreset::defaults(),
       [](Sheet& f) {
         testing::exportsOf(*f.model).setEstimate(DocumentEstimateState::ready(3'400'000));
         f.choose("preset.select", QStringLiteral("slack"));
       },
       false},
      {"the batch list of the six presets", ExportPreset::defaults(), [](Sheet& f) { f.tick({"slack"}); },
       false},
      {"the batch list of fourteen", many, [](Sheet& f) { f.tick({"slack"}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet f;
    // After the fixture's constructor, which stores the defaults, and before open, which reads the
    // list again.
    Sheet::usePresets(c.presets);
    f.open();
    // Turns a failed assertion inside choose into the end of this test; otherwise the measurements
    // would go on with a sheet in the wrong state.
    ASSERT_NO_FATAL_FAILURE(c.arrange(f));
    ExportSheet& sheet = *f.sheet();
    EXPECT_EQ(sheet.size().width(), ExportSheet::width);
    EXPECT_LE(sheet.size().height(), ExportSheet::height);
    EXPECT_TRUE(f.window.rect().contains(testkit::areaIn(sheet, f.window)));
    QWidget& viewport = *sheet.scrollView().viewport();
    // The lower edge a person sees. When the list fits, it is the bottom of the batch section;
    // when it scrolls, that section reaches past the viewport, so the viewport's bottom is the
    // smaller value and counts instead.
    const int rowsEnd = std::min(testkit::areaIn(*f.find<GDisclosure>("batch"), sheet).bottom(),
                                 testkit::areaIn(viewport, sheet).bottom());
    const int buttonsTop = testkit::areaIn(sheet.cancelButton(), sheet).top();
    // QRect::bottom is the last row inside the rectangle, hence the extra 1. Rows ending at 99
    // with buttons starting at 100 plus the spacing differ by the spacing plus 1.
    EXPECT_LE(buttonsTop - rowsEnd, ExportSheetRows::spacing + 1)
        << "a band between the rows and the buttons";
    // A scroll bar's maximum above 0 means there is more content than the viewport shows. The next
    // check makes sure the bar is also there to be seen.
    EXPECT_EQ(sheet.scrollView().verticalScrollBar()->maximum() > 0, c.scrolls);
    EXPECT_EQ(sheet.scrollView().verticalScrollBar()->isVisibleTo(&sheet), c.scrolls);
    // Adding 1 turns the last row of the button into the first row below it, which must lie
    // exactly one margin above the sheet's end.
    EXPECT_EQ(testkit::areaIn(sheet.cancelButton(), sheet).bottom() + 1,
              sheet.size().height() - ExportSheet::margin);
  }
}

TEST(ExportSheet, ApplyingAPresetFitsItToTheCanvas) {
  const std::vector<ExportPreset> presets = {
      preset("narrow", ExportFormat::gif, std::nullopt, 40),
      preset("small", ExportFormat::gif, 500'000, std::nullopt),
      preset("fifteen", ExportFormat::gif, 15'728'640, std::nullopt),
      preset("movie", ExportFormat::mp4, 500'000, std::nullopt),
  };
  struct Case {
    const char* id;
    CanvasSpec canvas;
    ExportFormat format;
    qint64 scale;
    bool fit;
    // Counted in units of 1,048,576 bytes, the unit of the maximum stepper.
    qint64 targetMB;
  };
  // Scales are limit over canvas width: 1920 of 3840 is 50 %, 800 of 1600 is 50 %, 40 of 1000 is 4
  // %. A limit of 500,000 bytes is about 0.48 units and becomes the lowest maximum, 1, while
  // 15,728,640 is exactly 15. The movie has the same 500,000 but is no GIF, so the fit stays off
  // and the maximum keeps its 5.
  const Case cases[] = {
      {"video", {3840, 2160}, ExportFormat::mp4, 50, false, 5},
      {"slack", {1600, 900}, ExportFormat::gif, 50, true, 5},
      {"narrow", {1000, 600}, ExportFormat::gif, 4, false, 5},
      {"small", {1000, 600}, ExportFormat::gif, 100, true, 1},
      {"fifteen", {1000, 600}, ExportFormat::gif, 100, true, 15},
      {"movie", {1000, 600}, ExportFormat::mp4, 100, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Sheet f(c.canvas);
    // The defaults stay in the list because two of the cases, "video" and "slack", come from
    // there.
    std::vector<ExportPreset> all = ExportPreset::defaults();
    all.insert(all.end(), presets.begin(), presets.end());
    Sheet::usePresets(all);
    f.open();
    f.choose("preset.select", QString::fromLatin1(c.id));
    EXPECT_EQ(f.state().presetID(), QString::fromLatin1(c.id));
    EXPECT_EQ(f.find<GSelect>("format.select")->selection(), int(c.format));
    EXPECT_EQ(f.find<GStepperField>("size.stepper")->value(), c.scale);
    EXPECT_EQ(f.state().fitUnder(), c.fit);
    EXPECT_EQ(f.state().targetMB(), c.targetMB);
    EXPECT_EQ(f.find<GStepperField>("maximum.stepper") != nullptr, c.fit);
  }

  // Below the stepper's range: the size line shows the clamped 5 %, the estimate stays at 4 %.
  Sheet f({{1000, 600}});
  std::vector<ExportPreset> all = ExportPreset::defaults();
  all.insert(all.end(), presets.begin(), presets.end());
  Sheet::usePresets(all);
  f.open();
  // The estimate is for full size, and the size line scales it by area.
  testing::exportsOf(*f.model).setEstimate(DocumentEstimateState::ready(10'000'000));
  f.choose("preset.select", QStringLiteral("narrow"));
  // The two halves use different scales: 5 % of 1000 by 600 is 50 by 30, but 10,000,000 times 0.04
  // squared is 16,000 bytes. At 5 % it would read 25 KB.
  EXPECT_EQ(f.line("size.line"), "50 × 30 px · about 16 KB");
  EXPECT_DOUBLE_EQ(f.state().options().scale, 0.04);

  // "None" clears the preset and its summary and keeps the rest.
  f.choose("preset.select", QStringLiteral("slack"));
  f.choose("preset.select", QVariant());
  EXPECT_EQ(f.state().presetID(), std::nullopt);
  EXPECT_EQ(f.find<GStatusLine>("preset.summary"), nullptr);
  // On this 1000 px canvas the preset's 800 px gave a scale of 0.8 and its limit a target of 5
  // units; both outlive the preset that set them.
  EXPECT_EQ(f.state().options(), (ExportOptions{ExportFormat::gif, 0.8, 5 * 1'048'576ull}));
}

TEST(ExportSheet, APresetSizeBelowTheStepperSurvivesTabbingThroughIt) {
  Sheet f({{1000, 600}});
  std::vector<ExportPreset> all = ExportPreset::defaults();
  all.push_back(preset("narrow", ExportFormat::gif, std::nullopt, 40));
  Sheet::usePresets(all);
  f.open();
  f.choose("preset.select", QStringLiteral("narrow"));
  GStepperField& size = *f.find<GStepperField>("size.stepper");
  // The premise of the test: the field shows 4 although its own range starts at 5.
  ASSERT_EQ(size.value(), 4);
  size.entry().setFocus();
  // Leaving a field ends its editing. With nothing typed, that must not write a value clamped to 5
  // back into the state.
  QTest::keyClick(&size.entry(), Qt::Key_Tab);
  f.settle();
  // If Tab had not moved the focus, no editing would have ended and the checks below would prove
  // nothing.
  ASSERT_NE(QApplication::focusWidget(), &size.entry()) << "tabbed on";
  EXPECT_EQ(f.state().scalePct(), 4);
  EXPECT_EQ(size.entry().text(), "4");

  QTemporaryDir out;
  f.panels.saveAnswer = QUrl::fromLocalFile(out.filePath("clip.gif"));
  f.click(f.sheet()->exportButton());
  ASSERT_TRUE(f.waitForExports(1));
  EXPECT_DOUBLE_EQ(f.exports.taken()[0].scale, 0.04) << "the preset's 40 px of 1000";
}

TEST(ExportSheet, WithoutASnapshotAPresetSetsOnlyItsID) {
  Sheet f(std::nullopt);
  f.open();
  // Both need the canvas: the size line its dimensions, the banner its background.
  EXPECT_EQ(f.find<GStatusLine>("size.line"), nullptr);
  EXPECT_EQ(f.find<GBanner>("transparency"), nullptr);
  f.choose("preset.select", QStringLiteral("video"));
  EXPECT_EQ(f.state().presetID(), QStringLiteral("video"));
  // With a snapshot this preset switches to MP4 and sets a scale. Without one there is no canvas
  // to fit it to, so the options stay at their defaults while the summary, which needs just the
  // preset, is shown.
  EXPECT_EQ(f.state().options(), ExportOptions{});
  EXPECT_FALSE(f.line("preset.summary").isEmpty());
}

TEST(ExportSheet, PresetSummaries) {
  const std::vector<ExportPreset>& defaults = ExportPreset::defaults();
  // Looks a default preset up by id and copies it. The id must exist, since the result of the
  // search is dereferenced unchecked.
  const auto named = [&](const char* id) {
    return *std::find_if(defaults.begin(), defaults.end(), [&](const ExportPreset& p) { return p.id == id; });
  };
  EXPECT_EQ(ExportSheetState::presetSummary(named("video")),
            "At most 1920 px wide. For places that take video instead of GIFs.");
  // The summary counts in millions of bytes: a limit of 5 × 1,048,576 is 5,242,880 bytes and reads
  // as 5.2 MB, although the maximum stepper shows the same limit as 5.
  EXPECT_EQ(ExportSheetState::presetSummary(named("slack")),
            "Under 5.2 MB, at most 800 px wide, ≤ 15 fps. Keeps GIFs small enough to animate inline. Limits "
            "are editable defaults, not checked against the service.");
  // The height is the one limit set here, and the empty notes leave the space that would separate
  // them at the end of the text.
  ExportPreset bare = preset("bare", ExportFormat::gif, std::nullopt, std::nullopt, 400);
  bare.notes.clear();
  EXPECT_EQ(ExportSheetState::presetSummary(bare), "No limits. ") << "the height is not mentioned";
}

TEST(ExportSheet, SizeLineBannerAndMaximumByFormatAndCanvas) {
  struct Size {
    CanvasSpec canvas;
    ExportFormat format;
    qint64 scale;
    const char* text;
  };
  // 33 % of 1000 by 600 is 330 by 198. At 10 % a side of 25 would be 2.5 px and comes out as 2.
  // The GIF line adds a size and shows a placeholder until an estimate is in; the MP4 lines have
  // no such part.
  const Size sizes[] = {
      {{1000, 600}, ExportFormat::mp4, 33, "330 × 198 px"},
      {{25, 25}, ExportFormat::mp4, 10, "2 × 2 px"},
      {{1000, 600}, ExportFormat::gif, 50, "500 × 300 px · about …"},
  };
  for (const Size& c : sizes) {
    Sheet f(c.canvas);
    f.open();
    f.choose("format.select", int(c.format));
    // Set on the state itself, which skips the stepper and its entry; settle then lets the rows
    // catch up.
    f.state().setScalePct(c.scale);
    f.settle();
    EXPECT_EQ(f.line("size.line"), c.text);
  }
  {
    Sheet f({{1000, 600}});
    f.open();
    testing::exportsOf(*f.model).setEstimate(DocumentEstimateState::ready(2'000'000));
    f.state().setScalePct(50);
    f.settle();
    // Half the width and half the height leave a quarter of 2,000,000 bytes.
    EXPECT_EQ(f.line("size.line"), "500 × 300 px · about 500 KB");
    // While a new estimate is being computed the old figure must not stay on screen.
    testing::exportsOf(*f.model).setEstimate(DocumentEstimateState::computing());
    f.settle();
    EXPECT_EQ(f.line("size.line"), "500 × 300 px · about …");
  }

  Sheet f({{640, 480, QStringLiteral("#12345600")}});
  f.open();
  // Goes through all formats, also one this computer may not offer, because choose does not depend
  // on the row being enabled.
  for (ExportFormat format : ExportFormats::allCases) {
    f.choose("format.select", int(format));
    // These two lose the canvas's transparency. HEVC with transparency is a format of its own and
    // must show no banner.
    const bool flattens = format == ExportFormat::mp4 || format == ExportFormat::hevc;
    auto* banner = f.find<GBanner>("transparency");
    ASSERT_EQ(banner != nullptr, flattens) << rawValue(format).toStdString();
    if (banner) {
      EXPECT_TRUE(banner->message()->startsWith(title(format) + " has no transparency"));
    }
  }
  f.choose("format.select", int(ExportFormat::gif));
  f.click(*f.find<GCheckbox>("fit"));
  EXPECT_NE(f.find<GStepperField>("maximum.stepper"), nullptr);
  EXPECT_TRUE(f.line("fit.hint").startsWith("Zoetra tries lossy compression"));
  // The tick brings the untouched maximum of 5 into the options as 5,242,880 bytes.
  EXPECT_EQ(f.state().options().targetBytes, 5 * 1'048'576ull);
  f.choose("format.select", int(ExportFormat::webp));
  EXPECT_EQ(f.find<GStepperField>("maximum.stepper"), nullptr);
  EXPECT_EQ(f.find<GStatusLine>("fit.hint"), nullptr);
  EXPECT_EQ(f.state().options().targetBytes, std::nullopt) << "the tick stays, the target does not";
}

TEST(ExportSheet, ExportAsksWhereClosesThenExports) {
  {
    Sheet f;
    f.open();
    f.choose("preset.select", QStringLiteral("slack"));
    // No answer is set yet, so this first press meets a cancelled panel.
    f.click(f.sheet()->exportButton());
    ASSERT_EQ(f.panels.saves.size(), 1u);
    // A reference into the recorder's vector, good until the next request is appended; the second
    // press below may move the elements.
    const SavePanelRequest& asked = f.panels.saves[0];
    EXPECT_EQ(asked.title, "Export");
    // The name goes without its ending, which travels separately as the extension.
    EXPECT_EQ(asked.suggestedName, "clip");
    EXPECT_EQ(asked.extension, "gif");
    ASSERT_EQ(asked.types.size(), 1u);
    EXPECT_EQ(asked.types[0], ContentType::gif);
    EXPECT_TRUE(f.model->exportJobs().exportSheetVisible()) << "a cancelled panel leaves the sheet open";
    EXPECT_EQ(f.state().presetID(), QStringLiteral("slack"));

    QTemporaryDir out;
    f.panels.saveAnswer = QUrl::fromLocalFile(out.filePath("clip.gif"));
    // Starts as true so that the check below also fails when the export never reports a start.
    bool sheetWasOpen = true;
    QObject::connect(&f.model->exportJobs(), &ExportJobs::exportStateChanged, [&] {
      // Looks at the sheet at the moment the jobs say they are exporting. Asking after the click
      // would show it closed in either order.
      if (f.model->exportJobs().isExporting()) sheetWasOpen = f.model->exportJobs().exportSheetVisible();
    });
    f.click(f.sheet()->exportButton());
    EXPECT_FALSE(sheetWasOpen) << "the sheet closes before the export starts";
    ASSERT_TRUE(f.waitForExports(1));
    EXPECT_EQ(f.exports.taken()[0].path, out.filePath("clip.gif"));
    // The preset's limit arrives as a target, which shows that the call went through fitGIF and
    // not through the plain GIF exporter.
    EXPECT_EQ(f.exports.taken()[0].target, 5 * 1'048'576ull);
    EXPECT_EQ(f.sheet(), nullptr);
    EXPECT_EQ(f.kit.events()[0], "command.used command=export.sheetexport via=button");
    // Held in a local so that both ends of the search belong to the same list.
    const std::vector<std::string> events = f.kit.events();
    EXPECT_NE(std::find(events.begin(), events.end(), "export.started format=gif preset=slack trigger=sheet"),
              events.end());
    // The text form matched above does not contain the batch count, so it is read from the event's
    // properties. A single export counts as a batch of 1.
    for (const ZoetraEvent& event : f.kit.sink.delivered()) {
      if (event.name() == "export.started") {
        EXPECT_EQ(std::get<std::int64_t>(event.properties().at("batch")), 1);
      }
    }
  }
  {
    // Neither a document file nor a media file; the save panel starts in the exports folder.
    ZoetraPreferences::shared().setExportsFolder(QStringLiteral("/exports"));
    Sheet f(CanvasSpec{}, false);
    f.open();
    f.click(f.sheet()->exportButton());
    // Put back before the assertions, because a failed ASSERT leaves the test at once and would
    // leave the folder set for later ones.
    ZoetraPreferences::shared().setExportsFolder(std::nullopt);
    ASSERT_EQ(f.panels.saves.size(), 1u);
    // With no document file and no media to take a name from, the application's name is the
    // fallback.
    EXPECT_EQ(f.panels.saves[0].suggestedName, "Zoetra");
    EXPECT_EQ(f.panels.saves[0].directory, QUrl::fromLocalFile("/exports"));
  }
  {
    Sheet f;
    f.open();
    f.choose("format.select", int(ExportFormat::pngSequence));
    f.click(f.sheet()->exportButton());
    // A sequence is many files, so a folder is asked for instead of a file name.
    ASSERT_EQ(f.panels.folders.size(), 1u);
    EXPECT_EQ(f.panels.folders[0].message, "Choose a folder for the PNG frames");
    EXPECT_EQ(f.panels.folders[0].prompt, "Export Here");
    EXPECT_TRUE(f.panels.saves.empty());
    QTemporaryDir out;
    f.panels.folderAnswer = QUrl::fromLocalFile(out.path());
    f.click(f.sheet()->exportButton());
    ASSERT_TRUE(f.waitForExports(1));
    EXPECT_EQ(f.exports.taken()[0].format, ExportFormat::pngSequence);
    // The frames go into a folder of their own inside the chosen one, named after the media, and
    // not loose among what is already there.
    EXPECT_EQ(f.exports.taken()[0].path, out.filePath("clip frames"));
  }
}

TEST(ExportSheet, AFormatThisComputerCannotWriteIsShownDisabledWithItsReasonBeforeAnyPanel) {
  Sheet f;
  f.open();
  GSelect& format = *f.find<GSelect>("format.select");
  f.click(format);
  ASSERT_NE(format.menu(), nullptr);
  const QList<GSelectOption>& options = format.options();
  const QList<QAbstractButton*>& rows = format.menu()->rows();
  // The loop below pairs rows with options by index, so the lengths must agree before anything is
  // indexed.
  ASSERT_EQ(rows.size(), options.size());
  for (int i = 0; i < options.size(); ++i) {
    const auto shown = ExportFormat(options[i].value.toInt());
    // The expectation for this run is that exactly one offered format cannot be written; its row
    // is disabled and carries the reason, and the other rows carry none.
    const bool writable = shown != ExportFormat::hevcAlpha;
    EXPECT_EQ(rows[i]->isEnabled(), writable) << options[i].title.toStdString();
    EXPECT_EQ(options[i].detail.has_value(), !writable) << options[i].title.toStdString();
  }
  // Found by value, so the test does not depend on its place in the list. The distance from the
  // start also serves as the index of its row in the open menu.
  const auto alpha = std::find_if(options.begin(), options.end(), [](const GSelectOption& option) {
    return option.value.toInt() == int(ExportFormat::hevcAlpha);
  });
  ASSERT_NE(alpha, options.end());
  EXPECT_EQ(alpha->title, "MOV (HEVC with transparency)");
  EXPECT_EQ(alpha->detail, "This computer can't write it.");
  testkit::grab(f.window).save(testkit::artefactPath("export-sheet-formats-open.png"));

  // A click on it chooses nothing.
  f.click(*rows[int(alpha - options.begin())]);
  EXPECT_EQ(f.state().format(), ExportFormat::gif);
  EXPECT_EQ(format.selection(), int(ExportFormat::gif));
  EXPECT_TRUE(f.sheet()->exportButton().isEnabled());

  // A preset that names it: the sheet shows it, but Export… asks for no file it could not fill.
  Sheet::usePresets({preset("alpha", ExportFormat::hevcAlpha, std::nullopt, std::nullopt)});
  // The list was changed under the open sheet, which must already know the new preset here.
  f.choose("preset.select", QStringLiteral("alpha"));
  EXPECT_EQ(f.state().format(), ExportFormat::hevcAlpha);
  EXPECT_FALSE(f.sheet()->exportButton().isEnabled());
  // Both ways to export are tried, the button and the Return key on the sheet, and neither may
  // reach a panel.
  f.click(f.sheet()->exportButton());
  QTest::keyClick(f.sheet(), Qt::Key_Return);
  f.settle();
  EXPECT_TRUE(f.panels.saves.empty());
  EXPECT_TRUE(f.model->exportJobs().exportSheetVisible());
  // Choosing a writable format is enough to bring the button back.
  f.choose("format.select", int(ExportFormat::hevc));
  EXPECT_TRUE(f.sheet()->exportButton().isEnabled());
}

TEST(ExportSheet, ReturnExportsAndEscapeCancelsAlsoWhileTypingInAStepper) {
  Sheet f;
  f.open();
  GStepperField& size = *f.find<GStepperField>("size.stepper");
  size.entry().setFocus();
  // Selected so that the typed 40 replaces the 100 instead of being added to it.
  size.entry().selectAll();
  QTest::keyClicks(&size.entry(), "40");
  QTest::keyClick(&size.entry(), Qt::Key_Return);
  f.settle();
  // With no answer set the panel counts as cancelled, so the sheet is still open for the second
  // press below.
  ASSERT_EQ(f.panels.saves.size(), 1u) << "Return presses Export…";
  EXPECT_EQ(f.state().scalePct(), 40) << "the typed size is committed first";

  QTemporaryDir out;
  f.panels.saveAnswer = QUrl::fromLocalFile(out.filePath("clip.gif"));
  // Key_Enter is the key of the number pad, which Qt reports apart from Return; it has to export
  // as well.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
  ASSERT_TRUE(f.waitForExports(1));
  EXPECT_DOUBLE_EQ(f.exports.taken()[0].scale, 0.4);

  // The export has closed the sheet. Reopening also empties the events, so the list below holds
  // nothing but what Escape caused.
  f.open();
  f.find<GStepperField>("size.stepper")->entry().setFocus();
  ASSERT_EQ(QApplication::focusWidget(), &f.find<GStepperField>("size.stepper")->entry());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  f.settle();
  EXPECT_FALSE(f.model->exportJobs().exportSheetVisible());
  // Escape reports the same command, with the same origin, as a press of Cancel.
  EXPECT_EQ(f.kit.events(), std::vector<std::string>{"command.used command=export.sheetcancel via=button"});
  EXPECT_EQ(f.sheet(), nullptr);
}

// Return belongs to the control that has the keys: the sheet opens on Export…, which Return
// presses; a closed select opens its list, and the Return that chooses a row only chooses it.
TEST(ExportSheet, ReturnOnAFocusedSelectOpensItsListAndOnExportExports) {
  Sheet f;
  f.open();
  EXPECT_EQ(QApplication::focusWidget(), &f.sheet()->exportButton()) << "the sheet opens on Export…";
  GSelect* format = f.find<GSelect>("format.select");
  ASSERT_NE(format, nullptr);
  format->setFocus(Qt::TabFocusReason);
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
    // Taken anew on each pass, since the first one has already moved the selection a row on.
    const ExportFormat before = f.state().format();
    // The keypad modifier goes with Enter because that is how Qt delivers the key from a real
    // number pad.
    QTest::keyClick(format, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    f.settle();
    ASSERT_TRUE(format->isOpen()) << "the list opened";
    EXPECT_TRUE(f.panels.saves.empty()) << "the export started";
    // The list's keys, as a person presses them in a run: the next row, then Return.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // The key reaches the list and must stop there. If it went on to the sheet, a panel would be
    // recorded.
    QTest::keyClick(QApplication::focusWidget(), key);
    f.settle();
    EXPECT_FALSE(format->isOpen());
    EXPECT_TRUE(f.panels.saves.empty()) << "the Return that chose went on to export";
    EXPECT_NE(f.state().format(), before) << "no row was chosen";
    EXPECT_EQ(QApplication::focusWidget(), format) << "the keys went back to the select";
  }
  f.sheet()->exportButton().setFocus(Qt::TabFocusReason);
  QTest::keyClick(&f.sheet()->exportButton(), Qt::Key_Return);
  f.settle();
  // The loop left the record empty, so this one request comes from the button.
  EXPECT_EQ(f.panels.saves.size(), 1u) << "Return on Export… exports";
}

// The sheet is no stop of its own: Tab goes round its controls, each showing the ring or a caret.
TEST(ExportSheet, EveryTabStopIsAControlThatShowsItHasTheKeys) {
  Sheet f;
  f.open();
  // The starting point by which the round trip is recognised.
  QWidget* first = QApplication::focusWidget();
  ASSERT_NE(first, nullptr);
  int stops = 0;
  // The bound ends the walk when focus gets caught in a circle that leaves out the first control.
  // In a ring of five, the fifth Tab comes back while stops is 4.
  for (; stops < 60; ++stops) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    f.settle();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_NE(focus, f.sheet()) << "the sheet itself took the keys";
    // A window may have no ring yet, so the result is tested for null before use.
    const GFocusRing* ring = GFocusRing::of(*focus->window());
    // A line edit is excused from the ring because its caret shows the focus. Any other control
    // must be the ring's target, with the ring visible.
    EXPECT_TRUE((ring && ring->target() == focus && ring->isVisible()) || qobject_cast<QLineEdit*>(focus))
        << focus->metaObject()->className() << " " << focus->accessibleName().toStdString()
        << " has the keys and shows nothing";
    // Leaves before the counter goes up, so stops is one less than the number of controls and the
    // check for more than 3 asks for at least five.
    if (focus == first) break;
  }
  EXPECT_GT(stops, 3);
  EXPECT_LT(stops, 60) << "Tab never came round";
}

TEST(ExportSheet, TheMaximumSaysItsRangeWhenTypingIsRefusedOrHeldAtABound) {
  // Return must not export with a size other than the one typed; the line under the field says why.
  struct Case {
    const char* typed;
    qint64 kept;
    const char* said;
  };
  // The two ways an entry can miss: 0.15 is no whole number and is refused, so the earlier 5
  // stays; 150 is a number out of range and is held at the upper bound, 100.
  for (const Case& c : {Case{"0.15", 5, "Whole numbers only, from 1 to 100 MB."},
                        Case{"150", 100, "150 is out of range: from 1 to 100 MB."}}) {
    SCOPED_TRACE(c.typed);
    Sheet f;
    f.open();
    f.choose("format.select", int(ExportFormat::gif));
    f.click(*f.find<GCheckbox>("fit"));
    GStepperField* maximum = f.find<GStepperField>("maximum.stepper");
    ASSERT_NE(maximum, nullptr);
    ASSERT_EQ(maximum->value(), 5);
    maximum->entry().setFocus();
    maximum->entry().selectAll();
    QTest::keyClicks(&maximum->entry(), c.typed);
    QTest::keyClick(&maximum->entry(), Qt::Key_Return);
    f.settle();
    EXPECT_EQ(f.state().targetMB(), c.kept);
    // One Return both commits the entry and would export. When the committed value differs from
    // the typed one, the second half must not happen.
    EXPECT_TRUE(f.panels.saves.empty()) << "Return exported with a size that was not typed";
    // Looked up again, since settling may have rebuilt the row that the earlier pointer referred
    // to.
    maximum = f.find<GStepperField>("maximum.stepper");
    ASSERT_NE(maximum, nullptr);
    EXPECT_EQ(maximum->entry().text(), QString::number(c.kept));
    EXPECT_TRUE(maximum->refusal().isVisibleTo(f.sheet()));
    EXPECT_EQ(maximum->refusal().text(), c.said);
    // The same words go to assistive technology, which would not notice a line appearing below the
    // field.
    EXPECT_EQ(maximum->accessibleHint(), c.said);
    // The kept value is part of the name, so the pictures of the two cases do not overwrite each
    // other.
    testkit::grab(*f.sheet())
        .save(testkit::artefactPath(QStringLiteral("export-sheet-maximum-refused-%1.png").arg(c.kept)));

    // A single keystroke is enough to clear the note, before anything is committed. It was added
    // to the old text, so the entry is selected and typed afresh below.
    QTest::keyClicks(&maximum->entry(), "2");
    EXPECT_TRUE(maximum->refusal().isHidden()) << "the note outlived the correction";
    maximum->entry().selectAll();
    QTest::keyClicks(&maximum->entry(), "2");
    QTest::keyClick(&maximum->entry(), Qt::Key_Return);
    f.settle();
    EXPECT_EQ(f.state().targetMB(), 2);
    // One panel in all: the refused Return asked for none, the corrected one went through.
    EXPECT_EQ(f.panels.saves.size(), 1u);
  }
}

TEST(ExportSheet, BatchExportsTheTickedPresetsInStoreOrder) {
  Sheet f;
  f.open();
  f.tick({});
  ASSERT_NE(f.batchExport(), nullptr);
  // The title counts the ticks, and with none the button is there but disabled.
  EXPECT_EQ(f.batchExport()->title(), "Export 0…");
  EXPECT_FALSE(f.batchExport()->isEnabled());
  EXPECT_EQ(f.find<GCheckbox>("batch.preset.slack")->title(), "Slack (GIF)");
  // Ticked against the order of the list on purpose: the first export below must still be Slack's.
  f.tick({"video", "slack"});
  EXPECT_EQ(f.batchExport()->title(), "Export 2…");
  EXPECT_TRUE(f.batchExport()->isEnabled());

  // Again a cancelled panel first, after which the sheet must still be open with its ticks.
  f.click(*f.batchExport());
  ASSERT_EQ(f.panels.folders.size(), 1u);
  EXPECT_EQ(f.panels.folders[0].message, QString());
  EXPECT_EQ(f.panels.folders[0].prompt, "Export Here");
  EXPECT_TRUE(f.model->exportJobs().exportSheetVisible());

  QTemporaryDir out;
  f.panels.folderAnswer = QUrl::fromLocalFile(out.path());
  f.click(*f.batchExport());
  EXPECT_FALSE(f.model->exportJobs().exportSheetVisible());
  ASSERT_TRUE(f.waitForExports(2));
  // Files are named after the media and the preset, then get the format's ending. The second
  // preset is itself called "Video (MP4)", which is why its format appears twice.
  EXPECT_EQ(f.exports.taken()[0].path, out.filePath("clip - Slack.gif"));
  EXPECT_EQ(f.exports.taken()[1].path, out.filePath("clip - Video (MP4).mp4"));
  EXPECT_EQ(f.kit.events()[0], "command.used command=export.batch via=button");
}

TEST(ExportSheet, TicksOfPresetsThatLeaveTheListAreDropped) {
  Sheet f;
  f.open();
  f.tick({"slack", "discord"});
  std::vector<ExportPreset> fewer = ExportPreset::defaults();
  fewer.erase(fewer.begin() + 1);  // Discord
  Sheet::usePresets(fewer);
  // The sheet is open while the list shrinks, so it has to follow the store and not just read it
  // when opening.
  f.settle();
  // The count on the button and the presets to be exported must both lose the missing one, or the
  // batch would promise more than it can do.
  EXPECT_EQ(f.batchExport()->title(), "Export 1…");
  ASSERT_EQ(f.state().batchPresets().size(), 1u);
  EXPECT_EQ(f.state().batchPresets()[0].id, "slack");
}

TEST(ExportSheet, EditAndRestoreThePresetsFile) {
  // Declared before the sheet, so the real workspace actions return only after the sheet is gone.
  RecordingWorkspace workspace;
  Sheet f;
  f.open();
  f.tick({});
  f.click(*f.find<GButton>("batch.edit"));
  // The file is shown in its folder and not opened, and the sheet stays up meanwhile.
  EXPECT_EQ(workspace.revealed, std::vector<QUrl>{QUrl::fromLocalFile(ExportPresets::file())});
  EXPECT_TRUE(f.model->exportJobs().exportSheetVisible());
  EXPECT_EQ(f.kit.events(), std::vector<std::string>{"command.used command=presets.edit via=export_sheet"});

  // Confirmed, the file holds the defaults again and the sheet comes back as it was left.
  const QString file = ExportPresets::file();
  // A list that differs from the defaults, so that the restore has something to undo.
  Sheet::usePresets({preset("mine", ExportFormat::gif, std::nullopt, 100)});
  f.settle();
  f.click(*f.find<GButton>("batch.restore"));
  GConfirm* confirm = GConfirm::nearest(*f.content);
  ASSERT_NE(confirm, nullptr);
  ASSERT_TRUE(confirm->request().has_value());
  // Stands in for pressing the confirm button: first the action of the request, then the closing
  // of the question. The test calls both, in this order.
  confirm->request()->action();
  confirm->presenter().write(false);
  f.settle();
  // The restore has to reach the file as well as the shared store. With only one of them changed,
  // the next opening would bring the old list back or the open sheet would keep showing it.
  EXPECT_EQ(ExportPresets::load(), ExportPreset::defaults());
  EXPECT_EQ(ExportPresetStore::shared().presets(), ExportPreset::defaults());
  ASSERT_NE(f.sheet(), nullptr);
  EXPECT_TRUE(f.find<GDisclosure>("batch")->expanded());
  EXPECT_EQ(f.find<GStatusLine>("batch.error"), nullptr);

  // A rewrite that fails shows why under the buttons, also once the question has gone.
  QFile::remove(file);
  // A folder in the file's place makes the rewrite fail in a way that does not depend on
  // permissions.
  ASSERT_TRUE(QDir().mkdir(file));
  f.click(*f.find<GButton>("batch.restore"));
  confirm->request()->action();
  confirm->presenter().write(false);
  f.settle();
  // Removed before the assertions, so that a failed one cannot leave the folder where the
  // fixture's destructor has to save the defaults.
  QDir(file).removeRecursively();
  ASSERT_NE(f.find<GStatusLine>("batch.error"), nullptr);
  EXPECT_TRUE(f.line("batch.error").startsWith("Couldn't restore the presets: "));
  // The fixed beginning is 30 characters long, so anything above that means a reason follows it.
  EXPECT_GT(f.line("batch.error").size(), 30);
  f.click(*f.find<GButton>("batch.restore"));
  EXPECT_EQ(f.state().presetError(), std::nullopt) << "cleared by the next restore";
  // Closes the question without running its action. The error must stay gone although nothing was
  // restored.
  confirm->presenter().write(false);
  f.settle();
  EXPECT_EQ(f.find<GStatusLine>("batch.error"), nullptr);
}

TEST(ExportSheet, ReportsItsScreenAndCancelNotesItsCommand) {
  std::vector<QString> screens;
  // The hook is global and the lambda refers to a local list, so it is reset further down, before
  // the sheet opens a second time.
  ZoetraIntegration::screen() = [&](const QString& name) { screens.push_back(name); };
  Sheet f;
  f.open();
  // One more round of events gives a repeated report the chance to show up; the list must hold
  // exactly one.
  f.settle();
  ZoetraIntegration::resetToDefaults();
  EXPECT_EQ(screens, std::vector<QString>{"export"});
  f.click(f.sheet()->cancelButton());
  EXPECT_FALSE(f.model->exportJobs().exportSheetVisible());
  EXPECT_EQ(f.kit.events(), std::vector<std::string>{"command.used command=export.sheetcancel via=button"});

  // The backdrop closes it too, noting nothing of the sheet's own.
  f.open();
  GDialogLayer* layer = GDialogHost::nearest(*f.content)->layer();
  ASSERT_NE(layer, nullptr);
  // A point near the layer's corner, clear of the sheet, so the click lands on the backdrop.
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
  f.settle();
  EXPECT_FALSE(f.model->exportJobs().exportSheetVisible());
  // Reopening emptied the events, so a cancel command noted by the backdrop would be seen here.
  EXPECT_TRUE(f.kit.events().empty());
}

// A GIF preset and a batch of two in both themes: the sheet on the panel colour, inside the window
// and drawn whole.
TEST(ExportSheet, Pictures) {
  for (const bool dark : {false, true}) {
    // Made ahead of the sheets of this pass, so they are built and drawn in its theme.
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    const QString mode = dark ? "dark" : "light";
    // Saves the picture before checking it, so a failed check leaves something to look at. Its
    // ASSERT leaves the lambda, not the test.
    const auto expectWhole = [&](Sheet& f, const QString& name) {
      SCOPED_TRACE(name.toStdString());
      QWidget* sheet = f.sheet();
      ASSERT_NE(sheet, nullptr);
      const QImage picture = testkit::grab(*sheet);
      picture.save(testkit::artefactPath("export-sheet-" + name + "-" + mode + ".png"));
      // Three pixels in from the left edge, halfway down, lies beside the rows, so the plain panel
      // colour is expected there.
      EXPECT_TRUE(testkit::sameColour(picture.pixelColor(3, picture.height() / 2),
                                      ZoetraThemeManager::shared().palette().panel()));
      EXPECT_TRUE(f.window.rect().contains(testkit::areaIn(*sheet, f.window)));
      EXPECT_TRUE(testkit::drawnWhole(*sheet));
    };
    {
      Sheet f({{1600, 900}});
      f.open();
      // At the preset's 50 % the picture reads about 850 KB, a quarter of this figure.
      testing::exportsOf(*f.model).setEstimate(DocumentEstimateState::ready(3'400'000));
      f.choose("preset.select", QStringLiteral("slack"));
      expectWhole(f, "gif-fit");
    }
    {
      // The background is transparent, so choosing MP4 brings the banner into the picture together
      // with the open batch list.
      Sheet f({{1920, 1080, QStringLiteral("#00000000")}});
      f.open();
      f.choose("format.select", int(ExportFormat::mp4));
      f.tick({"slack", "video"});
      expectWhole(f, "mp4-batch");
    }
  }
}

}  // namespace
}  // namespace zoetra
