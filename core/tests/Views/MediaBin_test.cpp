// The media bin through its widgets on a document model: the rows of loaded and missing media, the
// payloads its rows drag, its tabs, its place in the document window, the transitions' action, and
// pictures of both tabs in both themes.
#include "Views/Timeline/MediaBin.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QMimeData>
#include <QTest>

#include "App/Model/Panels/WindowPanels.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Document/EditSliceKit.h"
#include "DocumentWindowKit.h"
#include "Support/WidgetKit.h"
#include "Views/Timeline/MediaBinRows.h"

namespace zoetra {
namespace {

using testing::ClipRow;
using testing::TrackRow;

// Fills in an asset as if its file had already been read. The URL is a made-up path ending in the
// name, so a test needs no real media; a still is given 0 seconds.
MediaAsset loaded(MediaAsset::Kind kind, const QString& name, int width, int height, double seconds) {
  MediaAsset media;
  media.kind = kind;
  media.name = name;
  media.url = QUrl::fromLocalFile(QStringLiteral("/nowhere/") + name);
  media.width = width;
  media.height = height;
  media.duration = Flicks::from(seconds);
  return media;
}

// A video, a still, a GIF and a file that is gone, the first three loaded; the still decodes to a
// red picture.
struct BinFixture {
  // Members are destroyed in reverse order: the bin goes first, then the document and the model
  // the bin refers to, and the kit last. Keep this order when adding members.
  testing::DocumentKit kit;
  std::unique_ptr<DocumentWindowSlices> model;
  Document document;
  std::unique_ptr<MediaBin> bin;

  BinFixture() {
    QImage red(64, 32, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The URL is ignored, so any still that is asked for comes back as the same 64 by 32 red
    // image.
    kit.decodeStill = [red](const QUrl&) { return std::optional<QImage>(red); };
    model = kit.window();
    const std::map<QString, MediaAsset> media{
        {"v1", loaded(MediaAsset::Kind::video, "clip.mov", 320, 240, 3.5)},
        {"i1", loaded(MediaAsset::Kind::image, "still.png", 1920, 1080, 0)},
        {"g1", loaded(MediaAsset::Kind::gif, "party.gif", 100, 80, 2)}};
    nlohmann::json assets = nlohmann::json::array();
    // The ids are listed by hand because the map would iterate as g1, i1, v1. The tests find rows
    // by position: 0 is the video, 1 the still, 2 the GIF and 3 the missing file.
    for (const char* id : {"v1", "i1", "g1"}) assets.push_back(media.at(id).engineAsset(id));
    // This asset goes into the project's list but not into the map given to setMedia, and that is
    // what makes it the missing one.
    assets.push_back(loaded(MediaAsset::Kind::video, "gone.mov", 640, 480, 1).engineAsset("m1"));
    testing::open(*model, testing::projectOf({{"t1", {{"c1", 0, 2}}}}, assets), &document);
    testing::setMedia(*model, media);
    // Forgets what was recorded during setup, so a later check on applied edits sees only what the
    // test itself caused.
    kit.applied.clear();
    bin = std::make_unique<MediaBin>(*model, *model);
    bin->resize(230, 600);
    bin->show();
    // An ASSERT macro returns from the function it is in, which a constructor does not allow, so
    // this has to be an EXPECT.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(bin.get()));
  }
  std::vector<std::string> binTabs() const {
    std::vector<std::string> values;
    // The prefix is 41 characters long, so substr(41) leaves just the value: a line ending in
    // "value=media" gives "media". Lines for other controls are skipped.
    for (const std::string& line : kit.events())
      if (line.rfind("view.changed control=media_bin_tab value=", 0) == 0) values.push_back(line.substr(41));
    return values;
  }
};

TEST(MediaBin, RowsShowEachAssetsPictureNameAndDetail) {
  BinFixture f;
  // The still's and the GIF's pictures arrive from their decodes, each in its own time.
  ASSERT_TRUE(testing::waitFor([&] {
    // The size is tested first so that indexing rows 1 and 2 is valid while the list is still
    // filling. Rows 0 and 3 are not waited for, since they are expected to have no picture.
    return f.bin->assetRows().size() == 4 && f.bin->assetRows()[1]->content().picture &&
           f.bin->assetRows()[2]->content().picture;
  }));
  struct Expected {
    const char* name;
    const char* detail;
    bool missing;
    bool picture;
  };
  // Same order as the rows. A duration is written with two decimals, so 3.5 seconds gives "3.50s";
  // the still says "Image" in place of its zero duration, and the missing file shows neither its
  // length nor its size.
  const std::vector<Expected> expected{
      {"clip.mov", "3.50s \u00b7 320\u00d7240", false, false},  // no strip yet: the icon stands in
      {"still.png", "Image \u00b7 1920\u00d71080", false, true},
      {"party.gif", "2.00s \u00b7 100\u00d780", false, true},
      {"gone.mov", "Missing", true, false},
  };
  const ZoetraPalette& palette = ZoetraThemeManager::shared().palette();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    MediaAssetRow& row = *f.bin->assetRows()[i];
    EXPECT_EQ(row.content().name, QString::fromUtf8(expected[i].name));
    EXPECT_EQ(row.content().detail, QString::fromUtf8(expected[i].detail));
    EXPECT_EQ(row.content().missing, expected[i].missing);
    EXPECT_EQ(row.content().picture.has_value(), expected[i].picture);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&row);
    // The accessible name joins both texts, as in "gone.mov, Missing", so a screen reader also
    // tells that a file is missing.
    EXPECT_EQ(element->text(QAccessible::Name),
              QString::fromUtf8(expected[i].name) + ", " + QString::fromUtf8(expected[i].detail));
    EXPECT_EQ(element->text(QAccessible::Description),
              QStringLiteral("Drag onto the timeline to add another clip"));
    // The picture fills the thumbnail; without one, the warning folder sits in its middle.
    const QImage picture = testkit::grab(row);
    const QRectF thumb = row.thumbnailRect();
    if (expected[i].picture) {
      // The centre alone could be red with a picture that is too small; the second point, two
      // pixels in from the left edge, shows that it reaches the side.
      EXPECT_TRUE(testkit::sameColour(picture.pixelColor(thumb.center().toPoint()), Qt::red));
      EXPECT_TRUE(
          testkit::sameColour(picture.pixelColor(int(thumb.left()) + 2, int(thumb.center().y())), Qt::red));
    } else {
      // The icon's strokes are thin: its most saturated pixel carries the warning hue.
      QColor strongest = palette.surface();
      for (int y = int(thumb.top()); y < int(thumb.bottom()); ++y)
        for (int x = int(thumb.left()); x < int(thumb.right()); ++x)
          if (picture.pixelColor(x, y).hsvSaturation() > strongest.hsvSaturation())
            strongest = picture.pixelColor(x, y);
      // Hue is an angle, so the shorter way round counts: 355 and 10 are 345 apart by subtraction,
      // but 360 - 345 = 15, which passes.
      const int apart = std::abs(strongest.hsvHue() - palette.warning().hsvHue());
      EXPECT_LT(std::min(apart, 360 - apart), 20) << strongest.name().toStdString();
      // Qt gives a grey pixel the hue -1, which could pass as close to a hue near 0. Requiring
      // real saturation rules that out.
      EXPECT_GT(strongest.hsvSaturation(), 80);
    }
  }
  // Dragging the missing file's row still offers its asset, as text and nothing else.
  MediaAssetRow& gone = *f.bin->assetRows()[3];
  std::unique_ptr<QMimeData> mime = MediaBinDragRow::dragData(gone.payload());
  EXPECT_EQ(mime->text(), QStringLiteral("zoetra-asset:m1"));
  EXPECT_EQ(mime->formats(), QStringList{"text/plain"});
  // A click does nothing.
  QTest::mouseClick(&gone, Qt::LeftButton);
  EXPECT_TRUE(f.kit.applied.empty());
}

TEST(MediaBin, TheTabsSwitchListsAndNoteEachChoice) {
  BinFixture f;
  EXPECT_EQ(f.bin->tab(), MediaBin::Tab::media);
  // isVisible() is true only if the parents are shown too, so these checks rely on the fixture
  // having shown the bin.
  EXPECT_TRUE(f.bin->addButton().isVisible());
  EXPECT_TRUE(f.bin->mediaList().isVisible());
  QTest::mouseClick(f.bin->tabs().segments()[1], Qt::LeftButton);
  EXPECT_EQ(f.bin->tab(), MediaBin::Tab::transitions);
  EXPECT_FALSE(f.bin->addButton().isVisible());
  EXPECT_FALSE(f.bin->mediaList().isVisible());
  EXPECT_TRUE(f.bin->transitionList().isVisible());
  EXPECT_EQ(f.bin->transitionNote().text(),
            QStringLiteral("Drag onto a cut between two clips, or press Ctrl+T for a crossfade."));
  QTest::mouseClick(f.bin->tabs().segments()[0], Qt::LeftButton);
  EXPECT_TRUE(f.bin->addButton().isVisible());
  // Only the two clicks are noted, in their order; the tab the bin opens on gives no event.
  EXPECT_EQ(f.binTabs(), (std::vector<std::string>{"transitions", "media"}));

  // Every kind in order, each dragging its raw value.
  const std::vector<std::pair<QString, QString>> kinds{{"Crossfade", "crossfade"},
                                                       {"Dip to Color", "dip"},
                                                       {"Wipe Left", "wipe_left"},
                                                       {"Wipe Right", "wipe_right"},
                                                       {"Wipe Up", "wipe_up"},
                                                       {"Wipe Down", "wipe_down"},
                                                       {"Slide Left", "slide_left"},
                                                       {"Slide Right", "slide_right"},
                                                       {"Push Left", "push_left"},
                                                       {"Push Right", "push_right"},
                                                       {"Zoom", "zoom"}};
  // Stops the test on a wrong count, since the loop below indexes the rows by the positions in
  // this list.
  ASSERT_EQ(f.bin->transitionRows().size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    TransitionKindRow& row = *f.bin->transitionRows()[i];
    EXPECT_EQ(row.accessibleName(), kinds[i].first);
    // The value is not simply the title in lower case: "Dip to Color" is dragged as
    // "zoetra-transition:dip".
    EXPECT_EQ(MediaBinDragRow::dragData(row.payload())->text(), "zoetra-transition:" + kinds[i].second);
  }
}

TEST(MediaBin, TheWindowShowsANewBinOnTheMediaTabEachTime) {
  DocumentWindowRegions regions = DocumentWindowRegions::standIns();
  // Puts a real bin in the media bin's region; the other regions keep what standIns() gave them.
  // The model serves as both of the bin's model arguments, as in the fixture.
  regions.mediaBin = [](DocumentWindowSlices& model, QWidget* parent) -> QWidget* {
    return new MediaBin(model, model, parent);
  };
  testing::DocumentWindowKit window(regions);
  window.show();
  testing::open(*window.model, testing::projectOf({{"t1", {{"c1", 0, 2}}}}), &window.document);
  window.model->panels().showMediaBin(true);
  auto* bin = qobject_cast<MediaBin*>(window.view->mediaBin());
  ASSERT_NE(bin, nullptr);
  // Leaves the first bin on the other tab, so a bin that was hidden and reused would be caught
  // below.
  bin->chooseTab(MediaBin::Tab::transitions);
  window.model->panels().showMediaBin(false);
  window.model->panels().showMediaBin(true);
  ASSERT_TRUE(testing::waitFor([&] { return qobject_cast<MediaBin*>(window.view->mediaBin()) != nullptr; }));
  // The pointer is fetched again because the earlier one belongs to the bin that was hidden.
  bin = qobject_cast<MediaBin*>(window.view->mediaBin());
  EXPECT_EQ(bin->tab(), MediaBin::Tab::media);
  // The fixture resizes its bin to this same width, so the pictures below show the rows as wide as
  // they are in the window.
  EXPECT_EQ(bin->geometry().width(), 230);
}

TEST(MediaBin, AddAtTheNearestCutTakesTheModelsCutOrShowsWhyNot) {
  struct Case {
    const char* name;
    std::vector<TrackRow> tracks;
    // Without a value, the case expects a transition to be added and no banner.
    std::optional<QString> banner;
  };
  // Each clip is an id, a start and a length. In the first case c1 ends at 0 + 2 = 2, where c2
  // starts; in the second c2 starts at 3, so no cut joins them.
  const std::vector<Case> cases{
      {"clips that meet", {{"t1", {{"c1", 0, 2}, {"c2", 2, 2}}}}, std::nullopt},
      {"a gap between them",
       {{"t1", {{"c1", 0, 2}, {"c2", 3, 2}}}},
       QStringLiteral("Put two clips end to end on a track to add a transition between them.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case, so neither edits nor a banner carry over from the one before.
    testing::EditWindow document(c.tracks);
    MediaBin bin(*document.model, *document.model);
    bin.chooseTab(MediaBin::Tab::transitions);
    // Row 0 is the crossfade, hence the action name checked below. The action is called through
    // accessibility, so the bin need not be shown.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(bin.transitionRows()[0]);
    ASSERT_NE(element->actionInterface(), nullptr);
    EXPECT_TRUE(element->actionInterface()->actionNames().contains(QStringLiteral("Add at the nearest cut")));
    element->actionInterface()->doAction(QStringLiteral("Add at the nearest cut"));
    EXPECT_EQ(document.model->panels().banner(), c.banner);
    // A refusal must leave the project alone. The case ends here because the checks below read the
    // one applied edit.
    if (c.banner) {
      EXPECT_TRUE(document.kit.applied.empty());
      continue;
    }
    ASSERT_EQ(document.kit.applied.size(), 1u);
    EXPECT_EQ(document.kit.applied[0].actionName, QStringLiteral("Add Crossfade"));
    EXPECT_EQ(document.kit.applied[0].op["transition"]["left"], "c1");
    EXPECT_EQ(document.kit.applied[0].op["transition"]["right"], "c2");
  }
}

// Both tabs in both themes: the panel in the theme's colour, every row whole in the bin's width and
// below the tabs, and the still's picture in its thumbnail.
TEST(MediaBin, Pictures) {
  for (const bool dark : {false, true}) {
    // Made before the fixture, so the bin is built under this theme and is gone before the scope
    // ends.
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    BinFixture f;
    ASSERT_TRUE(testing::waitFor([&] {
      return f.bin->assetRows().size() == 4 && f.bin->assetRows()[1]->content().picture &&
             f.bin->assetRows()[2]->content().picture;
    }));
    const std::string suffix = dark ? "dark" : "light";
    const ZoetraPalette& palette = ZoetraThemeManager::shared().palette();
    const auto expectRowsWhole = [&](const QImage& picture, const std::vector<QWidget*>& rows) {
      // A point near the bottom left corner, chosen to show the panel's own background.
      EXPECT_TRUE(testkit::sameColour(picture.pixelColor(2, picture.height() - 3), palette.panel()));
      EXPECT_TRUE(testkit::drawnWhole(*f.bin));
      // QRect::bottom() is the last row of pixels inside the tabs, so a row that starts at a
      // greater y does not overlap them.
      const int belowTabs = testkit::areaIn(f.bin->tabs(), *f.bin).bottom();
      for (QWidget* row : rows) {
        const QRect area = testkit::areaIn(*row, *f.bin);
        EXPECT_TRUE(f.bin->rect().contains(area)) << row->accessibleName().toStdString();
        EXPECT_GT(area.top(), belowTabs) << row->accessibleName().toStdString();
      }
    };
    const QImage media = testkit::grab(*f.bin);
    media.save(testkit::artefactPath(QString::fromStdString("media-bin-" + suffix + ".png")));
    // The two iterators build a vector of plain QWidget pointers, which lets one check take both
    // kinds of row.
    expectRowsWhole(media, {f.bin->assetRows().begin(), f.bin->assetRows().end()});
    MediaAssetRow& still = *f.bin->assetRows()[1];
    // The thumbnail is in the row's coordinates but the picture is of the whole bin, so the point
    // is mapped first.
    const QPoint thumb = still.mapTo(f.bin.get(), still.thumbnailRect().center().toPoint());
    EXPECT_TRUE(testkit::sameColour(media.pixelColor(thumb), Qt::red));

    f.bin->chooseTab(MediaBin::Tab::transitions);
    const QImage transitions = testkit::grab(*f.bin);
    transitions.save(
        testkit::artefactPath(QString::fromStdString("media-bin-transitions-" + suffix + ".png")));
    // With no rows the check below would loop over nothing and pass.
    ASSERT_FALSE(f.bin->transitionRows().empty());
    expectRowsWhole(transitions, {f.bin->transitionRows().begin(), f.bin->transitionRows().end()});
  }
}

}  // namespace
}  // namespace zoetra
