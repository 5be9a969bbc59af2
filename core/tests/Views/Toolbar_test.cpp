// The toolbar through its items: enabling by phase and crop mode, highlights, the inspector tabs
// and the media bin under the panel spring, crop mode in and out, the caption, and its three
// popovers opening, noting and closing; its pictures in both themes.
#include <gtest/gtest.h>

#include <QTest>

#include "App/Model/Panels/WindowPanels.h"
#include "DesignSystem/Components/GConfirm.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Support/WidgetKit.h"
#include "ToolbarKit.h"
#include "Views/CanvasPopover.h"
#include "Views/Inspector/InspectorText.h"
#include "Views/Overlays/StickerPicker.h"
#include "Views/PanelMotion.h"
#include "Views/ResizePopover.h"

namespace zoetra {
namespace {

using Item = ToolbarView::Item;
using testing::FramingDocument;
using testing::ToolbarHost;
using testing::waitFor;

// The items enabled now, by title, left to right.
std::string enabledItems(const ToolbarView& toolbar) {
  std::string titles;
  // Casting the index to Item relies on the enumeration running from 0 to itemCount - 1 in the
  // order the bar shows.
  for (int index = 0; index < ToolbarView::itemCount; ++index) {
    const GToolbarItem& item = toolbar.item(Item(index));
    if (!item.isEnabled()) continue;
    if (!titles.empty()) titles += ' ';
    titles += item.text().toStdString();
  }
  return titles;
}

TEST(Toolbar, ItemsFollowThePhaseAndCropMode) {
  // Comparing the whole list as one string catches an item wrongly enabled as well as one wrongly
  // disabled.
  const std::string everything =
      "Media Resize Crop Canvas Text Stickers Effects Animate Clip Overlays Frames Settings";
  struct Case {
    const char* name;
    // FramingDocument leaves a ready document with its media loaded, so a row without a phase sets
    // nothing.
    std::optional<DocumentPhase> phase;  // none: ready
    bool cropping;
    std::string enabled;
  };
  const Case cases[] = {
      {"loading", DocumentPhase::loading(QStringLiteral("Clip.mov")), false, "Settings"},
      {"failed", DocumentPhase::failed(QStringLiteral("No.")), false, "Settings"},
      {"empty", DocumentPhase::empty(), false, "Settings"},
      {"missing media", DocumentPhase::missingMedia(QStringLiteral("Clip.mov"), QStringLiteral("/x")), false,
       "Settings"},
      {"ready", std::nullopt, false, everything},
      {"crop mode", std::nullopt, true, "Media Crop Clip Overlays Frames Settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramingDocument d;
    // No window is needed: the enabled state can be read from a toolbar that was never shown.
    ToolbarView toolbar(d.model, d.model.panels(), d.model.mediaFiles(), d.model, d.model, d.model);
    // The phase and crop mode change after the toolbar is built, so the items must follow the
    // model and not just read it once at construction.
    if (c.phase) testing::setPhase(d.model, *c.phase);
    if (c.cropping) d.model.beginCrop();
    EXPECT_EQ(enabledItems(toolbar), c.enabled);
    if (c.cropping) {
      // The same toolbar is used on the way out, which shows that the six items crop mode disabled
      // come back without a rebuild.
      d.model.cancelCrop();
      EXPECT_EQ(enabledItems(toolbar), everything) << "leaving crop mode enables them again";
    }
  }
}

TEST(Toolbar, SettingsStillTogglesTheInspectorBeforeTheDocumentIsReady) {
  FramingDocument d;
  // Set before the toolbar exists, so here the items take their state from the phase they find
  // when built.
  testing::setPhase(d.model, DocumentPhase::loading(QStringLiteral("Clip.mov")));
  ToolbarHost host(d.model);
  ASSERT_TRUE(d.model.panels().inspectorVisible());
  host.click(Item::settings);
  EXPECT_FALSE(d.model.panels().inspectorVisible());
  // Had the click acted, it would have shown the hidden inspector on the Clip tab; the two checks
  // below rule out both halves of that.
  host.click(Item::clip);  // disabled: no action
  EXPECT_FALSE(d.model.panels().inspectorVisible());
  EXPECT_EQ(d.model.panels().inspector(), InspectorTab::settings);
}

TEST(Toolbar, TabItemsHideShowAndSwitchTheInspector) {
  FramingDocument d;
  ToolbarHost host(d.model);
  ASSERT_EQ(d.model.panels().inspector(), InspectorTab::settings);
  ASSERT_TRUE(d.model.panels().inspectorVisible());
  EXPECT_TRUE(host.item(Item::settings).active());

  // A click on the item of the tab already showing hides the inspector but keeps the tab, so the
  // next click brings back the same one. An item is active only while its tab is chosen and the
  // inspector is visible.
  host.click(Item::settings);
  EXPECT_FALSE(d.model.panels().inspectorVisible());
  EXPECT_FALSE(host.item(Item::settings).active());
  host.click(Item::settings);
  EXPECT_TRUE(d.model.panels().inspectorVisible());
  EXPECT_EQ(d.model.panels().inspector(), InspectorTab::settings);

  // Hidden, then another tab: shown on that tab at once.
  host.click(Item::settings);
  // Here the tab differs from the one kept while hidden, so a single click must both switch and
  // show.
  host.click(Item::effects);
  EXPECT_TRUE(d.model.panels().inspectorVisible());
  EXPECT_EQ(d.model.panels().inspector(), InspectorTab::effects);
  EXPECT_TRUE(host.item(Item::effects).active());
  EXPECT_FALSE(host.item(Item::settings).active());

  const std::pair<Item, InspectorTab> tabs[] = {{Item::animate, InspectorTab::animate},
                                                {Item::clip, InspectorTab::clip},
                                                {Item::overlays, InspectorTab::overlays},
                                                {Item::frames, InspectorTab::frames}};
  // The inspector is visible on Effects, and each click names a tab other than the current one, so
  // each switches and none hides.
  for (const auto& [item, tab] : tabs) {
    host.click(item);
    EXPECT_EQ(d.model.panels().inspector(), tab);
    EXPECT_TRUE(host.toolbar->item(item).active());
  }
}

TEST(Toolbar, PanelChangesRunUnderThePanelSpringUnlessMotionIsReduced) {
  for (const bool reduced : {true, false}) {
    SCOPED_TRACE(reduced ? "reduced" : "full");
    // The scope turns full motion on for its pass alone; without it the reduced setting of the
    // tests applies. It is declared before the document and the toolbar, so it outlives both.
    std::optional<testkit::FullMotion> full;
    if (!reduced) full.emplace();
    FramingDocument d;
    ToolbarHost host(d.model);
    std::vector<std::optional<ZoetraMotion::Animation>> seen;
    // The animation is read inside the signal, because it is set only while the panel change runs;
    // after the click there would be nothing left to see.
    const auto record = [&] { seen.push_back(PanelMotion::current()); };
    QObject::connect(&d.model.panels(), &WindowPanels::inspectorChanged, host.toolbar, record);
    QObject::connect(&d.model.panels(), &WindowPanels::inspectorVisibleChanged, host.toolbar, record);
    QObject::connect(&d.model.panels(), &WindowPanels::mediaBinVisibleChanged, host.toolbar, record);
    host.click(Item::clip);
    host.click(Item::media);
    EXPECT_TRUE(d.model.panels().mediaBinVisible());
    EXPECT_TRUE(host.item(Item::media).active());
    // A fixed count also keeps the loop below from passing on an empty list.
    ASSERT_EQ(seen.size(), 3u);
    // With motion reduced the changes still happen and still signal, but with no animation in
    // force.
    const std::optional<ZoetraMotion::Animation> expected =
        reduced ? std::nullopt
                : std::optional(ZoetraMotion::Animation::springWith(ZoetraMotion::SpringSpec{0.5, 0.8}));
    for (const auto& animation : seen) EXPECT_EQ(animation, expected);
    EXPECT_EQ(PanelMotion::current(), std::nullopt) << "only while the change runs";
  }
}

TEST(Toolbar, CropEntersCropModeAndLeavesItDiscardingTheDraft) {
  FramingDocument d;
  ToolbarHost host(d.model);
  host.click(Item::crop);
  ASSERT_TRUE(d.model.isCropping());
  EXPECT_TRUE(host.item(Item::crop).active());
  EXPECT_EQ(d.events("panel.opened"), std::vector<std::string>{"panel.opened panel=crop via=ui"});
  // A draft unlike the full crop the clip starts with, so that applying it by mistake would show
  // in the clip.
  d.model.setCropDraft(ProjectSnapshot::Crop{0.1, 0.1, 0.5, 0.5});
  // Clears what entering crop mode and setting the draft sent to the preview, leaving only the
  // calls made on the way out.
  d.doc.kit.preview->calls.clear();

  // The same item leaves the mode. The second click is noted as crop.cancel via the toolbar, not
  // as another opening of the panel.
  host.click(Item::crop);
  EXPECT_FALSE(d.model.isCropping());
  EXPECT_FALSE(host.item(Item::crop).active());
  EXPECT_EQ(d.events("command.used"),
            std::vector<std::string>{"command.used command=crop.cancel via=toolbar"});
  // The fixture forgot its own set-up edits, so anything in this list would come from the clicks.
  EXPECT_TRUE(d.doc.kit.applied.empty()) << "the draft is discarded, not applied";
  EXPECT_EQ(d.model.clip(QStringLiteral("c1"))->crop, ProjectSnapshot::Crop::full());
  EXPECT_EQ(d.doc.kit.preview->calls, std::vector<std::string>{"source none"});
}

TEST(Toolbar, TextAddsACaptionAndTheHintsNameTheirItems) {
  FramingDocument d;
  ToolbarHost host(d.model);
  host.click(Item::text);
  // The click reaches the document as exactly one applied edit.
  ASSERT_EQ(d.doc.kit.applied.size(), 1u);
  // The document starts with the single track t1, so the caption has a track of its own, stored
  // last.
  EXPECT_EQ(d.model.snapshot()->tracks.size(), 2u);
  EXPECT_TRUE(d.model.snapshot()->tracks.back().clips.front().text.has_value());

  const std::pair<Item, const char*> hints[] = {
      {Item::text, "Add a caption at the playhead (Timeline › Add Title Text for meme captions)"},
      {Item::animate, "Fade, slide, pop and shimmer: animate the selected clip"}};
  for (const auto& [item, hint] : hints) {
    GToolbarItem& shown = host.toolbar->item(item);
    // The hint's tooltip belongs to the widget around the item, not to the item itself, which has
    // its own title tooltip. That one must be inactive, or two tooltips would answer the same
    // hover.
    const GTooltip* tooltip = GTooltip::of(*shown.parentWidget());
    ASSERT_NE(tooltip, nullptr);
    // The text holds the character ›, which is outside ASCII, so it is read as UTF-8 on both
    // sides.
    EXPECT_EQ(tooltip->text(), QString::fromUtf8(hint));
    EXPECT_EQ(shown.accessibleDescription(), QString::fromUtf8(hint));
    EXPECT_FALSE(GTooltip::of(shown)->active()) << "the hint stands in for the title tooltip";
  }
  // An item without a hint gets no tooltip on its surrounding widget.
  EXPECT_EQ(GTooltip::of(*host.item(Item::media).parentWidget()), nullptr);
}

TEST(Toolbar, FramingPopoversOpenOnTheirItemsAndNoteEachOpeningOnce) {
  FramingDocument d;
  ToolbarHost host(d.model);
  ASSERT_NE(host.open<ResizePopover>(Item::resize), nullptr);
  EXPECT_TRUE(host.toolbar->showResize());
  EXPECT_TRUE(host.item(Item::resize).active());
  // A click on the item closes it and opens nothing again.
  host.click(Item::resize);
  // Closing finishes in the event loop, so the test waits for the popover to be gone before it
  // reads the flag and the highlight.
  ASSERT_TRUE(waitFor([&] { return host.shown<ResizePopover>() == nullptr; }));
  EXPECT_FALSE(host.toolbar->showResize());
  EXPECT_FALSE(host.item(Item::resize).active());

  ASSERT_NE(host.open<CanvasPopover>(Item::canvas), nullptr);
  // Escape is the other way to close; it goes to the popover's content and must clear the
  // toolbar's flag as the click did.
  QTest::keyClick(host.shown<CanvasPopover>(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return host.shown<CanvasPopover>() == nullptr; }));
  EXPECT_FALSE(host.toolbar->showCanvas());

  ASSERT_NE(host.open<ResizePopover>(Item::resize), nullptr);
  // Three openings give three notes in order, and the two closings between them give none. Resize
  // is noted again because each opening counts, not each popover.
  EXPECT_EQ(d.events("panel.opened"), (std::vector<std::string>{"panel.opened panel=resize via=toolbar",
                                                                "panel.opened panel=canvas via=toolbar",
                                                                "panel.opened panel=resize via=toolbar"}));
}

TEST(Toolbar, TheStickerPickerFollowsTheModel) {
  FramingDocument d;
  ToolbarHost host(d.model);
  // Looked up anew at each use, since closing destroys the picker and a kept pointer would dangle.
  const auto picker = [&] { return host.window.findChild<StickerPicker*>(); };
  host.click(Item::stickers);
  EXPECT_TRUE(d.model.panels().stickerPickerVisible());
  ASSERT_TRUE(waitFor([&] { return picker() && picker()->isVisible(); }));
  EXPECT_EQ(picker()->size(), QSize(420, 440));
  // The picker must find a confirmation host among the widgets around it.
  EXPECT_NE(GConfirm::nearest(*picker()), nullptr);
  EXPECT_TRUE(host.item(Item::stickers).active());

  // First direction: the model changes and the picker follows. The wait is for the object to be
  // gone, not merely hidden.
  d.model.panels().showStickerPicker(false);
  ASSERT_TRUE(waitFor([&] { return !picker(); }));
  EXPECT_FALSE(host.item(Item::stickers).active());

  // Opened from elsewhere (a command), closed by Escape: the model hears of it.
  d.model.panels().showStickerPicker(true);
  ASSERT_TRUE(waitFor([&] { return picker() && picker()->isVisible(); }));
  // Other direction: the picker closes itself and the model must learn of it, or the flag would
  // stay set with nothing on screen.
  QTest::keyClick(picker(), Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !d.model.panels().stickerPickerVisible(); }));
}

// However narrow a tiling desktop makes the window, the items stand apart inside the bar, each as
// wide as what it draws: titled while every title fits, icons alone once they do not.
TEST(Toolbar, ItemsStandApartAtEveryWidthAndLoseTheirTitlesOnlyWhenShort) {
  FramingDocument d;
  ToolbarHost host(d.model);
  struct Case {
    int width;
    bool titled;
  };
  // The last row returns to 1280 after the narrow ones, so the titles must come back and not only
  // go away. The change from titles to icons lies somewhere between 840 and 476.
  for (const Case c :
       {Case{1280, true}, Case{840, true}, Case{476, false}, Case{400, false}, Case{1280, true}}) {
    SCOPED_TRACE(c.width);
    host.toolbar->setGeometry(0, 0, c.width, ToolbarView::barHeight);
    // Delivers the posted layout requests now, so that the positions read below belong to the new
    // width.
    QCoreApplication::sendPostedEvents();
    // Starts null, and a null rectangle intersects nothing, so the first item passes the overlap
    // check.
    QRect previous;
    for (int index = 0; index < ToolbarView::itemCount; ++index) {
      const GToolbarItem& item = host.item(Item(index));
      SCOPED_TRACE(item.text().toStdString());
      // Items sit inside widgets of their own, so their corners are mapped to the toolbar before
      // they are compared with each other.
      const QRect at(item.mapTo(host.toolbar, QPoint()), item.size());
      EXPECT_TRUE(item.isVisible());
      EXPECT_EQ(item.compact(), !c.titled);
      EXPECT_TRUE(host.toolbar->rect().contains(at)) << "outside the bar";
      EXPECT_FALSE(at.intersects(previous)) << "over the item before it";
      // A compact item needs at least 22; a titled one needs the width of its title in the 11
      // point medium font. Layouts that squeeze items below this would clip what they draw.
      const int drawn = item.compact()
                            ? 22
                            : QFontMetrics(G::font(11, G::FontWeight::medium)).horizontalAdvance(item.text());
      EXPECT_GE(at.width(), drawn) << "narrower than what it draws";
      previous = at;
    }
  }
}

TEST(Toolbar, PicturesReadyInCropModeAndWithEachPopover) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // In force before the document and the toolbar are built and until the pass ends, so each
    // picture and the palette it is checked against share one theme.
    testkit::ThemeScope theme({ZoetraThemeFamily::zoetra, dark});
    FramingDocument d;
    ToolbarHost host(d.model);
    const auto save = [&](const char* state, QWidget& what) {
      // Lets pending layout and state changes settle before the picture is taken.
      QApplication::processEvents();
      const QImage picture = testkit::grab(what);
      picture.save(testkit::artefactPath(
          QStringLiteral("toolbar-%1-%2.png").arg(QLatin1String(state), dark ? "dark" : "light")));
      return picture;
    };
    // The bar: every item's icon and title drawn, in the accent just where the item is active, as
    // the crop item is while cropping.
    const auto checkBar = [&](const QImage& picture, bool cropping) {
      EXPECT_TRUE(testkit::drawnWhole(*host.toolbar));
      for (int index = 0; index < ToolbarView::itemCount; ++index) {
        const GToolbarItem& item = host.item(Item(index));
        // The area is in the toolbar's coordinates, so the picture passed in must be one of the
        // toolbar itself, not of the window.
        const QRect area = testkit::areaIn(item, *host.toolbar);
        EXPECT_TRUE(testkit::writtenIn(picture, area)) << item.text().toStdString();
        // Compared both ways: an active item without the accent fails, and so does an inactive one
        // that shows it.
        EXPECT_EQ(bool(testkit::showsColour(picture, area, G::palette().accent())), item.active())
            << item.text().toStdString();
      }
      EXPECT_EQ(host.item(Item::crop).active(), cropping);
    };
    // A popover: its card whole inside the window on the elevated surface, its title written on it.
    const auto checkPopover = [&](const QImage& picture, const QWidget& content, const QString& title) {
      // The content sits directly in its card, and the card is what has to fit and be painted.
      // Areas here are in the window's coordinates, so this check needs a picture of the whole
      // window.
      const auto* card = qobject_cast<const GDropdownCard*>(content.parentWidget());
      ASSERT_NE(card, nullptr);
      const QRect area = testkit::areaIn(*card, host.window);
      const int inset = GDropdownPresenter::boundsInset;
      // The window is shrunk by the inset on all four sides, so a card touching the window's edge
      // fails even though it is wholly visible.
      EXPECT_TRUE(host.window.rect().adjusted(inset, inset, -inset, -inset).contains(area));
      EXPECT_TRUE(testkit::drawnWhole(*card));
      const int middle = area.height() / 2;
      // Three points 6 inside the left, right and top edges, each halfway along its edge and so
      // away from the corners, where the bare surface shows.
      for (const QPoint at :
           {QPoint(area.left() + 6, area.top() + middle), QPoint(area.right() - 6, area.top() + middle),
            QPoint(area.left() + area.width() / 2, area.top() + 6)})
        EXPECT_TRUE(testkit::sameColour(picture.pixelColor(at), G::palette().surfaceElevated()))
            << at.x() << "," << at.y();
      const auto* heading = content.findChild<InspectorText*>();
      ASSERT_NE(heading, nullptr);
      EXPECT_EQ(heading->text(), title);
      // The heading's row may stand taller than its text, which is written at the top.
      QRect titleArea = testkit::areaIn(*heading, host.window);
      titleArea.setHeight(heading->heightForWidth(heading->width()));
      // Checked with the shortened area, so the written part of the heading must lie within the
      // card.
      EXPECT_TRUE(area.contains(titleArea));
      EXPECT_TRUE(testkit::writtenIn(picture, titleArea));
    };
    checkBar(save("ready", *host.toolbar), false);
    host.click(Item::crop);
    checkBar(save("crop", *host.toolbar), true);
    // Crop mode disables Resize and Canvas, so it has to be left before either popover can be
    // opened.
    host.click(Item::crop);
    ResizePopover* resize = host.open<ResizePopover>(Item::resize);
    ASSERT_NE(resize, nullptr);
    checkPopover(save("resize", host.window), *resize, QStringLiteral("Output Size"));
    host.click(Item::resize);
    // The resize popover must be gone before the next picture, or it could appear beside the
    // canvas one.
    ASSERT_TRUE(waitFor([&] { return host.shown<ResizePopover>() == nullptr; }));
    // Made transparent before the popover opens, so the picture shows its content for a canvas
    // without a background colour.
    testing::apply(d.model, {{"op", "canvas.set"}, {"background", "#00000000"}});
    CanvasPopover* canvas = host.open<CanvasPopover>(Item::canvas);
    ASSERT_NE(canvas, nullptr);
    checkPopover(save("canvas", host.window), *canvas, QStringLiteral("Canvas"));
  }
}

}  // namespace
}  // namespace zoetra
