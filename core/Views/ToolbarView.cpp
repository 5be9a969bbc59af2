// The document window's toolbar: twelve items in three groups, their popovers and enabling rules.
#include "Views/ToolbarView.h"

#include <QBoxLayout>
#include <QPainter>

#include "App/Model/Crop/CropSession.h"
#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Window/CanvasSlice.h"
#include "App/Model/Window/DocumentSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/InspectorSlice.h"
#include "DesignSystem/Components/GConfirm.h"
#include "DesignSystem/Components/GDropdown.h"
#include "DesignSystem/Components/GPanel.h"
#include "DesignSystem/Components/GToolbarItem.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Integration/ZoetraEvent.h"
#include "Views/CanvasPopover.h"
#include "Views/PanelMotion.h"
#include "Views/ResizePopover.h"
#include "Views/StickerPickerPanel.h"

namespace zoetra {

namespace {

using Item = ToolbarView::Item;

// One row of the table below. title and icon are read as Latin-1, and title also becomes the
// item's object name; syncEnabled combines the two flags.
struct ItemSpec {
  const char* title;
  const char* icon;
  // Whether the item changes the picture, and so waits while a crop is edited.
  bool changesPicture;
  // Whether it works before the document is ready.
  bool always;
};

// Indexed by the numeric value of Item, so rows must keep the order of that enum. Too few rows
// would still compile and leave the last items with null titles. Crop is not marked as changing
// the picture: it has to stay enabled while cropping, as a click on it is how the toolbar leaves
// crop mode.
constexpr std::array<ItemSpec, ToolbarView::itemCount> specs = {{
    {"Media", "photo.on.rectangle", false, false},
    {"Resize", "arrow.up.left.and.arrow.down.right", true, false},
    {"Crop", "crop", false, false},
    {"Canvas", "square.dashed", true, false},
    {"Text", "textformat", true, false},
    {"Stickers", "face.smiling", true, false},
    {"Effects", "camera.filters", true, false},
    {"Animate", "sparkles", true, false},
    {"Clip", "film", false, false},
    {"Overlays", "square.3.layers.3d", false, false},
    {"Frames", "square.grid.3x3", false, false},
    {"Settings", "gearshape", false, true},
}};

// Pairs each inspector item with its tab. makeItems takes the click action from it and syncActive
// the lit state, so a new tab item needs an entry here as well as a row in specs.
constexpr std::array<std::pair<Item, InspectorTab>, 6> tabItems = {{
    {Item::effects, InspectorTab::effects},
    {Item::animate, InspectorTab::animate},
    {Item::clip, InspectorTab::clip},
    {Item::overlays, InspectorTab::overlays},
    {Item::frames, InspectorTab::frames},
    {Item::settings, InspectorTab::settings},
}};

// The hint tooltips sit on a view around the item, where its built-in title tooltip gives way.
QWidget* withHint(GToolbarItem& item, const char* hint) {
  // Has no parent yet: the caller's row layout adopts it, and the layout below moves the item into
  // it.
  auto* holder = new QWidget;
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(&item);
  const QString text = QString::fromUtf8(hint);
  GTooltip::attach(*holder, text, true);
  // The tooltip belongs to the holder, so the item itself is given the same text for assistive
  // technology.
  item.setAccessibleDescription(text);
  return holder;
}

}  // namespace

ToolbarView::ToolbarView(DocumentWindowProperties& state, WindowPanels& panels, const MediaFiles& media,
                         CanvasSlice& canvas, InspectorSlice& inspector, DocumentSlice& document,
                         QWidget* parent)
    : QWidget(parent),
      state_(state),
      panels_(panels),
      media_(media),
      canvas_(canvas),
      inspector_(inspector),
      document_(document) {
  setObjectName(QStringLiteral("Toolbar"));
  G::followTheme(*this);
  // Must come before the popovers, which anchor to items through item(). The click actions made
  // here read the popover pointers only when they run, so those may still be null.
  makeItems();
  // Belongs to no layout; resizeEvent positions it.
  rule_ = new GRule(false, this);

  resizePopover_ = GDropdown::popover(item(Item::resize), [this](qreal, qreal) -> QWidget* {
    return new ResizePopover(state_, media_, canvas_);
  });
  // showResize_ changes through this signal, not in the click action, so it follows what the
  // popover reports.
  connect(resizePopover_, &GDropdown::presentedChanged, this, [this](bool shown) { setShowResize(shown); });
  canvasPopover_ = GDropdown::popover(
      item(Item::canvas), [this](qreal, qreal) -> QWidget* { return new CanvasPopover(state_, canvas_); });
  connect(canvasPopover_, &GDropdown::presentedChanged, this, [this](bool shown) { setShowCanvas(shown); });
  stickerPopover_ = GDropdown::popover(item(Item::stickers), [this](qreal, qreal) -> QWidget* {
    // The picker asks to close through the model's flag; the connection to
    // stickerPickerVisibleChanged below then takes the popover down.
    QWidget* picker = makeStickerPicker(document_, [this] { panels_.showStickerPicker(false); });
    picker->setFixedSize(stickerPickerWidth, stickerPickerHeight);
    GConfirm::install(*picker);
    return picker;
  });
  // Popover and model drive each other: a change reported by the popover goes to the model here,
  // and a change in the model goes back to the popover in the next connection.
  connect(stickerPopover_, &GDropdown::presentedChanged, this,
          [this](bool shown) { panels_.showStickerPicker(shown); });
  connect(&panels, &WindowPanels::stickerPickerVisibleChanged, this, [this] {
    stickerPopover_->setPresented(panels_.stickerPickerVisible());
    syncActive();
  });

  for (auto signal : {&WindowPanels::mediaBinVisibleChanged, &WindowPanels::inspectorChanged,
                      &WindowPanels::inspectorVisibleChanged})
    connect(&panels, signal, this, &ToolbarView::syncActive);
  connect(&state, &DocumentWindowProperties::phaseChanged, this, &ToolbarView::syncEnabled);
  // A crop draft affects both states: it disables the items that change the picture and lights the
  // Crop item.
  connect(&canvas.crop(), &CropSession::draftChanged, this, [this] {
    syncEnabled();
    syncActive();
  });
  // The signals above report only later changes, so the initial state is read here, including a
  // sticker picker the model already shows.
  syncEnabled();
  syncActive();
  stickerPopover_->setPresented(panels.stickerPickerVisible());
}

void ToolbarView::makeItems() {
  // Builds the click action for one item. Popover, panel and crop items toggle, Text acts at once,
  // and the rest are looked up in tabItems.
  const auto action = [this](Item which) -> std::function<void()> {
    switch (which) {
      case Item::media:
        return [this] {
          PanelMotion::run(ZoetraMotion::panel(),
                           [this] { panels_.showMediaBin(!panels_.mediaBinVisible()); });
        };
      case Item::resize:
        return [this] { resizePopover_->setPresented(!showResize_); };
      case Item::crop:
        return [this] { toggleCrop(); };
      case Item::canvas:
        return [this] { canvasPopover_->setPresented(!showCanvas_); };
      case Item::text:
        return [this] { inspector_.addText(ProjectSnapshot::TextPreset::none); };
      case Item::stickers:
        return [this] { panels_.showStickerPicker(!panels_.stickerPickerVisible()); };
      default:
        break;
    }
    for (const auto& [tabItem, tab] : tabItems) {
      if (tabItem != which) continue;
      // A plain copy, because a lambda cannot capture a structured binding before C++20.
      const InspectorTab selected = tab;
      return [this, selected] { select(selected); };
    }
    // An item with neither a case above nor a tab would get this empty function; the present
    // twelve are covered, six by each route.
    return {};
  };

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(paddingX, 0, paddingX, 0);
  row->setSpacing(0);
  for (int index = 0; index < itemCount; ++index) {
    const Item which = Item(index);
    const ItemSpec& spec = specs[std::size_t(index)];
    auto* made = new GToolbarItem(QString::fromLatin1(spec.title), QString::fromLatin1(spec.icon), false,
                                  action(which));
    made->setObjectName(QString::fromLatin1(spec.title));
    items_[std::size_t(index)] = made;
    // Stretches before Text (4) and Clip (8) split the row into three groups of four. The numbers
    // depend on the order of Item.
    if (index == 4 || index == 8) row->addStretch();
    if (which == Item::text) {
      row->addWidget(
          withHint(*made, "Add a caption at the playhead (Timeline › Add Title Text for meme captions)"), 0,
          Qt::AlignVCenter);
    } else if (which == Item::animate) {
      row->addWidget(withHint(*made, "Fade, slide, pop and shimmer: animate the selected clip"), 0,
                     Qt::AlignVCenter);
    } else {
      row->addWidget(made, 0, Qt::AlignVCenter);
    }
  }
}

// The width comes from the layout and so shrinks when the items go compact; the height is fixed.
QSize ToolbarView::sizeHint() const { return {QWidget::sizeHint().width(), barHeight}; }

void ToolbarView::syncEnabled() {
  const bool ready = state_.phase().kind == DocumentPhase::Kind::ready;
  const bool cropping = canvas_.isCropping();
  for (int index = 0; index < itemCount; ++index) {
    const ItemSpec& spec = specs[std::size_t(index)];
    // With the document ready and a crop under way, Resize gives true && !(true && true), so it is
    // disabled, while Crop gives true && !(false && true) and stays enabled. Settings skips both
    // tests.
    items_[std::size_t(index)]->setEnabled(spec.always || (ready && !(spec.changesPicture && cropping)));
  }
}

// Recomputes the lit state from the flags and the model, so it can be called after any change.
// Text is left out, as it opens nothing that could stay active.
void ToolbarView::syncActive() {
  item(Item::media).setActive(panels_.mediaBinVisible());
  item(Item::resize).setActive(showResize_);
  item(Item::crop).setActive(canvas_.isCropping());
  item(Item::canvas).setActive(showCanvas_);
  item(Item::stickers).setActive(panels_.stickerPickerVisible());
  // The model can keep a selected tab while the inspector is hidden, so both are tested; with the
  // inspector hidden no tab item is lit.
  for (const auto& [tabItem, tab] : tabItems)
    item(tabItem).setActive(panels_.inspectorVisible() && panels_.inspector() == tab);
}

void ToolbarView::setShowResize(bool show) {
  // A repeated value stops here, so one opening is noted once. Closing updates the lit state but
  // notes nothing.
  if (show == showResize_) return;
  showResize_ = show;
  if (show) state_.note(ZoetraEvent::panelOpened(QStringLiteral("resize"), QStringLiteral("toolbar")));
  syncActive();
}

void ToolbarView::setShowCanvas(bool show) {
  // Same rule as setShowResize: only a real change passes, and only opening is noted.
  if (show == showCanvas_) return;
  showCanvas_ = show;
  if (show) state_.note(ZoetraEvent::panelOpened(QStringLiteral("canvas"), QStringLiteral("toolbar")));
  syncActive();
}

void ToolbarView::toggleCrop() {
  if (!canvas_.isCropping()) {
    canvas_.beginCrop();
    return;
  }
  // Leaving through the toolbar discards the draft; applying it belongs to the crop bar.
  state_.note(ZoetraEvent::command(QStringLiteral("crop.cancel"), QStringLiteral("toolbar")));
  canvas_.cancelCrop();
}

void ToolbarView::select(InspectorTab tab) {
  PanelMotion::run(ZoetraMotion::panel(), [this, tab] {
    // Clicking the current tab's item toggles the inspector: shown on Effects, a click on Effects
    // hides it and a second shows it again. Another tab's item opens that tab instead.
    if (panels_.inspector() == tab) {
      panels_.showInspector(!panels_.inspectorVisible());
      return;
    }
    panels_.openInspector(tab);
  });
}

void ToolbarView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), G::palette().panel()); }

// Sums the titled sizes, not the current ones, so the result does not depend on compact mode.
// Measuring the current widths could make the bar flip between the two forms.
int ToolbarView::titledWidth() const {
  int width = 2 * paddingX;
  for (const GToolbarItem* item : items_) width += item->titledSize().width();
  return width;
}

void ToolbarView::resizeEvent(QResizeEvent*) {
  // Only a window a tiling desktop makes narrower than the document window's minimum gets here
  // with too little room: the titles go rather than run into each other.
  const bool compact = width() < titledWidth();
  // All items switch together, so the first one speaks for all, and a resize that does not cross
  // the limit skips the new layout.
  if (compact != items_.front()->compact()) {
    // Laid out again at once, the views that carry a hint around their item first, so that no
    // frame shows the items at their old widths.
    for (GToolbarItem* item : items_) {
      item->setCompact(compact);
      // Items without a hint sit directly in the toolbar; for those the parent is this, and the
      // activation after the loop covers them.
      if (QWidget* holder = item->parentWidget(); holder != this && holder->layout())
        holder->layout()->activate();
    }
    layout()->activate();
  }
  // Along the bottom edge: in a bar 60 high, a rule 1 thick lies at y = 59. It is raised so that
  // no item covers it.
  const int thickness = rule_->sizeHint().height();
  rule_->setGeometry(0, height() - thickness, width(), thickness);
  rule_->raise();
}

}  // namespace zoetra

#include "moc_ToolbarView.cpp"
