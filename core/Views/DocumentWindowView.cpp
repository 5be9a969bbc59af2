// The document window's root: its regions placed by phase and size, the palette overlay and drops.
#include "Views/DocumentWindowView.h"

#include <QApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <utility>

#include "App/Document/DocumentRouter.h"
#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Window/DocumentWindowSlices.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GEffects.h"
#include "DesignSystem/Components/GFade.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GNotice.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Components/ZoetraHeaderStrip.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraDesign.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Integration/ZoetraEventSink.h"
#include "Integration/ZoetraIntegration.h"
#include "Views/DocumentKeyboard.h"
#include "Views/DocumentPhaseScreens.h"
#include "Views/Drops/DropTarget.h"
#include "Views/Drops/WindowDrop.h"
#include "Views/PanelMotion.h"
#include "Views/RegionSlide.h"
#include "Views/ZoetraCommands.h"

namespace zoetra {

namespace L = DocumentWindowLayout;

namespace {

constexpr int exportOverlayInset = 16;

// The palette's scrim: a click anywhere on it closes the palette.
class PaletteScrim : public QWidget {
 public:
  PaletteScrim(WindowParts window, QWidget* parent) : QWidget(parent), window_(std::move(window)) {
    G::followTheme(*this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), G::withAlpha(G::palette().canvasBackdrop(), L::paletteScrimOpacity));
  }
  void mousePressEvent(QMouseEvent*) override {
    if (WindowPanels* panels = window_.panels()) panels->showPalette(false);
  }

 private:
  WindowParts window_;
};

// The palette's overlay, scrim and palette as one, fading in on the item spring (at once under
// reduced motion) and, once closed, out and away. A child of the scrim.
class PaletteFade : public QObject {
 public:
  PaletteFade(QWidget& scrim, QWidget& palette)
      : QObject(&scrim), scrim_(&scrim), palette_(&palette), shown_(new G::Transition(this)) {
    connect(shown_, &G::Transition::changed, this, &PaletteFade::apply);
    apply();
    shown_->setTarget(true, ZoetraMotion::item());
  }

  void leave() {
    // While it fades out the overlay takes no clicks or keys: a new palette may already be open.
    leaving_ = true;
    scrim_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (palette_) palette_->setEnabled(false);
    shown_->setTarget(false, ZoetraMotion::item());
    apply();
  }

 private:
  void apply() {
    const double value = std::clamp(shown_->value(), 0.0, 1.0);
    if (leaving_ && value <= 0) {
      for (QWidget* part : {static_cast<QWidget*>(palette_.data()), scrim_.data()}) {
        if (!part) continue;
        part->hide();
        part->deleteLater();
      }
      return;
    }
    for (QWidget* part : {static_cast<QWidget*>(scrim_.data()), palette_.data()})
      if (part) G::setFadeOpacity(*part, value);
  }

  QPointer<QWidget> scrim_;
  QPointer<QWidget> palette_;
  G::Transition* shown_;
  bool leaving_ = false;
};

// A region may go while one of its own controls is handling an event (a click that changes the
// phase), so it is hidden now and deleted once that event is over.
void retire(QWidget*& region) {
  if (!region) return;
  region->hide();
  region->deleteLater();
  region = nullptr;
}

void noteCommand(const char* command) {
  ZoetraEventSink::command(QString::fromLatin1(command), QStringLiteral("button"));
}

}  // namespace

DocumentWindowView::DocumentWindowView(DocumentWindowSlices& model, const DocumentWindowRegions& regions,
                                       QWidget* parent)
    : QWidget(parent), window_(model), regions_(regions) {
  new DropTarget(*this, {.hover = [this](bool targeted) { setDropTargeted(targeted); },
                         .open = {},
                         .take =
                             [this](ImageDrop::Providers providers, ImageDrop::Promises promises) {
                               takeWindowDrop(window_, std::move(providers), std::move(promises), *this);
                             }});
  setMinimumSize(ZoetraDesign::Layout::minimumWindowSize.toSize());
  G::followTheme(*this);
  header_ = new ZoetraHeaderStrip(this);
  header_->setLeading(ZoetraCommands::shared().makeMenuBar());
  toolbar_ = regions_.toolbar(model, this);
  editorTop_ = new QWidget(this);
  exportOverlay_ = regions_.exportOverlay(model, editorTop_);
  screenReporter_ = new ScreenNameReporter(editorTop_, screenName());
  glow_ = new GDropGlowOverlay(*this);
  slide_ = new RegionSlide([this] { fitEditorTop(); }, this);
  const auto tint = [this] { glow_->setTint(G::palette().accent()); };
  tint();
  connect(&ZoetraThemeManager::shared(), &ZoetraThemeManager::paletteChanged, glow_, tint);
  // Dialogs and modal sheets of any region cover the whole window, not just their region. The host
  // comes first: a notice already waiting shows the moment its presenter is installed, and with no
  // host yet it would be drawn in place as well as by the host.
  GDialogHost::install(*this);
  GNotice::install(*this);

  using State = DocumentWindowProperties;
  connect(&model, &State::phaseChanged, this, &DocumentWindowView::syncPhase);
  WindowPanels& panels = model.panels();
  connect(&panels, &WindowPanels::mediaBinVisibleChanged, this, &DocumentWindowView::syncRegions);
  connect(&panels, &WindowPanels::inspectorVisibleChanged, this, &DocumentWindowView::syncRegions);
  connect(&panels, &WindowPanels::inspectorChanged, this, &DocumentWindowView::syncRegions);
  connect(&panels, &WindowPanels::paletteVisibleChanged, this, &DocumentWindowView::syncPalette);
  connect(&panels, &WindowPanels::timelineHeightChanged, this, &DocumentWindowView::arrange);
  syncPhase();
  syncPalette();
}

DocumentWindowView::~DocumentWindowView() = default;

QSize DocumentWindowView::minimumSizeHint() const { return ZoetraDesign::Layout::minimumWindowSize.toSize(); }

QString DocumentWindowView::screenName() const {
  const DocumentWindowProperties* state = window_.state();
  if (!state) return {};
  const WindowPanels& panels = *window_.panels();
  return L::screenName(state->phase(), panels.inspectorVisible(), panels.inspector());
}

QWidget* DocumentWindowView::makePhaseScreen() {
  DocumentWindowSlices& model = *window_.window();
  const DocumentPhase& phase = model.phase();
  switch (screenKind_) {
    case L::PhaseScreen::loading:
      return makeLoadingScreen(phase.text, editorTop_);
    case L::PhaseScreen::failed:
      return makeFailedScreen(
          phase.text,
          [] {
            noteCommand("open.another");
            DocumentRouter::shared().runOpenPanel();
          },
          editorTop_);
    case L::PhaseScreen::missingMedia:
      return makeMissingMediaScreen(
          phase.text, phase.lastPath,
          [window = window_] {
            noteCommand("media.locate");
            if (InspectorSlice* inspector = window.inspector()) inspector->relink();
          },
          editorTop_);
    case L::PhaseScreen::welcome: {
      QWidget* welcome = regions_.welcome(model, editorTop_);
      welcome->setProperty("dropTargeted", dropTargeted_);
      return welcome;
    }
    case L::PhaseScreen::canvas:
      return regions_.canvasArea(model, editorTop_);
  }
  return nullptr;
}

void DocumentWindowView::syncPhase() {
  const DocumentWindowProperties* state = window_.state();
  if (!state) return;
  const DocumentPhase& phase = state->phase();
  if (!shownPhase_ || *shownPhase_ != phase) {
    shownPhase_ = phase;
    screenKind_ = L::regions(phase, false, false).screen;
    retire(phaseScreen_);
    phaseScreen_ = makePhaseScreen();
    phaseScreen_->lower();
    phaseScreen_->show();
    focusFailedScreen();
  }
  syncRegions();
}

void DocumentWindowView::focusFailedScreen() {
  if (screenKind_ != L::PhaseScreen::failed) return;
  // A failed open leaves one thing to do here: the keys start on it, not on the first control of
  // the panels beside it (the inspector's tabs). A window not yet active takes it as its focus.
  if (auto* banner = phaseScreen_->findChild<GBanner*>(); banner && banner->actionButton())
    banner->actionButton()->setFocus(Qt::OtherFocusReason);
}

void DocumentWindowView::syncRegions() {
  if (!window_) return;
  DocumentWindowSlices& model = *window_.window();
  const L::Regions shown =
      L::regions(model.phase(), model.panels().mediaBinVisible(), model.panels().inspectorVisible());
  // Where the regions were, so a panel change that asks for motion moves them from there.
  const std::optional<ZoetraMotion::Animation> motion = PanelMotion::current();
  QWidget* const binBefore = mediaBin_;
  QWidget* const inspectorBefore = inspector_;
  std::vector<RegionSlide::Frame> frames = {{editorTop_, editorTop_->geometry()}};
  if (mediaBin_) frames.push_back({mediaBin_, mediaBin_->geometry()});
  if (inspector_) frames.push_back({inspector_, inspector_->geometry()});
  if (bottomStack_) frames.push_back({bottomStack_, bottomStack_->geometry()});
  const auto keep = [&](QWidget*& region, bool wanted, const DocumentWindowRegions::Factory& make) {
    if (wanted && !region) {
      region = make(model, this);
      region->show();
    } else if (!wanted) {
      retire(region);
    }
  };
  keep(mediaBin_, shown.mediaBin, regions_.mediaBin);
  keep(inspector_, shown.inspector, regions_.inspector);
  if (shown.bottomStack && !bottomStack_) {
    bottomStack_ = new QWidget(this);
    transportBar_ = regions_.transportBar(model, bottomStack_);
    timelinePanel_ = regions_.timelinePanel(model, bottomStack_);
    actionBar_ = regions_.actionBar(model, bottomStack_);
    bottomStack_->show();
  } else if (!shown.bottomStack && bottomStack_) {
    retire(bottomStack_);
    transportBar_ = timelinePanel_ = actionBar_ = nullptr;
  }
  screenReporter_->setName(screenName());
  arrange();
  if (!motion || !isVisible()) return;
  // A region that comes in slides in from its own edge.
  if (mediaBin_ && mediaBin_ != binBefore)
    frames.push_back({mediaBin_, mediaBin_->geometry().translated(-mediaBin_->width(), 0)});
  if (inspector_ && inspector_ != inspectorBefore)
    frames.push_back({inspector_, inspector_->geometry().translated(inspector_->width(), 0)});
  slide_->run(std::move(frames), *motion);
}

void DocumentWindowView::syncPalette() {
  DocumentWindowSlices* model = window_.window();
  if (!model) return;
  const bool visible = model->panels().paletteVisible();
  if (visible && !scrim_) {
    QWidget* focus = QApplication::focusWidget();
    beforePalette_ = focus && isAncestorOf(focus) ? focus : nullptr;
    scrim_ = new PaletteScrim(window_, this);
    palette_ = regions_.commandPalette(*model, this);
    paletteFade_ = new PaletteFade(*scrim_, *palette_);
    scrim_->show();
    palette_->show();
  } else if (!visible && scrim_) {
    // The palette going leaves the keys nowhere (its field is disabled as it fades), where Space
    // would play: they go back to the control that had them. A command it runs takes them from
    // there on its next turn.
    QWidget* focus = QApplication::focusWidget();
    const bool paletteHadKeys = !focus || focus == palette_ || palette_->isAncestorOf(focus);
    if (paletteFade_) static_cast<PaletteFade*>(paletteFade_.data())->leave();
    scrim_ = nullptr;
    palette_ = nullptr;
    const QPointer<QWidget> before = std::exchange(beforePalette_, nullptr);
    if (paletteHadKeys && before && before->isVisible() && before->isEnabled())
      before->setFocus(Qt::OtherFocusReason);
  }
  arrange();
}

void DocumentWindowView::arrange() {
  const WindowPanels* panels = window_.panels();
  if (!panels) return;
  slide_->stop();
  const int w = width();
  const int h = height();
  const int top = int(L::headerStripHeight + L::toolbarHeight);
  const int body = std::max(0, h - top);
  header_->setGeometry(0, 0, w, int(L::headerStripHeight));
  toolbar_->setGeometry(0, int(L::headerStripHeight), w, int(L::toolbarHeight));
  int left = 0;
  int right = w;
  if (mediaBin_) {
    mediaBin_->setGeometry(0, top, int(L::mediaBinWidth), body);
    left = int(L::mediaBinWidth);
  }
  if (inspector_) {
    const int inspectorWidth = int(ZoetraDesign::Layout::inspectorWidthFor(w));
    right = std::max(left, w - inspectorWidth);
    inspector_->setGeometry(right, top, inspectorWidth, body);
  }
  const int editorWidth = right - left;
  if (bottomStack_) {
    const L::EditorHeights heights = L::editorHeights(h, panels->timelineHeight());
    const int canvas = int(heights.canvas);
    editorTop_->setGeometry(left, top, editorWidth, canvas);
    bottomStack_->setGeometry(left, top + canvas, editorWidth, std::max(0, body - canvas));
    const int innerX = int(L::bottomStackPaddingX);
    const int innerWidth = std::max(0, editorWidth - 2 * innerX);
    int y = int(L::bottomStackPaddingY);
    transportBar_->setGeometry(innerX, y, innerWidth, int(L::transportBarHeight));
    y += int(L::transportBarHeight + L::bottomStackSpacing);
    timelinePanel_->setGeometry(innerX, y, innerWidth, int(heights.timeline));
    y += int(heights.timeline + L::bottomStackSpacing);
    actionBar_->setGeometry(innerX, y, innerWidth, int(L::actionBarHeight));
  } else {
    editorTop_->setGeometry(left, top, editorWidth, body);
  }
  fitEditorTop();
  exportOverlay_->raise();
  glow_->raise();
  if (scrim_) {
    scrim_->setGeometry(rect());
    scrim_->raise();
    const QSize hint = palette_->sizeHint();
    const int paletteWidth = std::min(hint.width(), w);
    palette_->setGeometry((w - paletteWidth) / 2, int(L::paletteTop), paletteWidth,
                          std::min(hint.height(), std::max(0, h - int(L::paletteTop))));
    palette_->raise();
  }
  // Notices and questions stay above everything the window shows.
  if (GDialogHost* host = GDialogHost::nearest(*this); host && host->parentWidget() == this) host->raise();
}

void DocumentWindowView::fitEditorTop() {
  if (phaseScreen_) phaseScreen_->setGeometry(editorTop_->rect());
  exportOverlay_->setGeometry(editorTop_->rect().adjusted(exportOverlayInset, exportOverlayInset,
                                                          -exportOverlayInset, -exportOverlayInset));
}

void DocumentWindowView::resizeEvent(QResizeEvent*) { arrange(); }

void DocumentWindowView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  DocumentKeyboard::shared().install();
}

void DocumentWindowView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), G::palette().base()); }

void DocumentWindowView::setDropTargeted(bool targeted) {
  if (dropTargeted_ == targeted) return;
  dropTargeted_ = targeted;
  glow_->setActive(targeted);
  if (screenKind_ == L::PhaseScreen::welcome && phaseScreen_)
    phaseScreen_->setProperty("dropTargeted", targeted);
}

}  // namespace zoetra
