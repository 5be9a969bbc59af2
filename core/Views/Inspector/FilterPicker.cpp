// The effects panel's searchable picker of filter kinds.
#include "Views/Inspector/FilterPicker.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/InspectorSlice.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GTextInput.h"
#include "Integration/ZoetraEvent.h"
#include "Views/Inspector/PickerTile.h"

namespace zoetra {

namespace {

using FilterKind = ProjectSnapshot::FilterKind;

// The names are also keys: rebuild compares them with the group in each kind's traits, so a kind
// whose group is not spelled exactly as here would get no tile. Their order is the order on
// screen.
const QStringList& groups() {
  static const QStringList names{QStringLiteral("Color"), QStringLiteral("Looks"), QStringLiteral("Stylize"),
                                 QStringLiteral("Keying")};
  return names;
}

std::vector<FilterKind> allKinds() {
  std::vector<FilterKind> kinds;
  // Casting each index back to the enum covers every kind as long as the enumerators count up from
  // 0 without gaps, in step with the token table.
  for (std::size_t i = 0; i < snapshot::EnumTable<FilterKind>::tokens.size(); ++i)
    kinds.push_back(static_cast<FilterKind>(i));
  return kinds;
}

}  // namespace

std::vector<FilterKind> FilterPicker::matching(const QString& query) {
  std::vector<FilterKind> kept;
  for (const FilterKind kind : allKinds()) {
    // Kinds are kept in enum order, which becomes the order of the tiles inside a group.
    if (query.isEmpty() || DocumentRules::traits(kind).title.contains(query, Qt::CaseInsensitive))
      kept.push_back(kind);
  }
  return kept;
}

FilterPicker::FilterPicker(DocumentWindowProperties& state, InspectorSlice& inspector,
                           const TransportReader& transport, ProjectSnapshot::Clip clip,
                           std::function<void()> dismiss, PickerPreviewHooks hooks, QWidget* parent)
    : QWidget(parent),
      state_(state),
      inspector_(inspector),
      transport_(transport),
      clip_(std::move(clip)),
      dismiss_(std::move(dismiss)),
      hooks_(std::move(hooks)),
      searchUse_(QStringLiteral("filters"), QString(),
                 [&state](const ZoetraEvent& event) { state.note(event); }),
      search_(new GSearchField(QStringLiteral("Search filters"), QString())),
      scroll_(new GScrollView(new QWidget)) {
  QVBoxLayout* stack = PickerFrame::frame(*this);
  stack->addWidget(search_);
  stack->addWidget(scroll_, 1);
  // rebuild fetches this layout back through the scroll view's content and fills it, so it must be
  // installed before the first call.
  auto* groupsStack = new QVBoxLayout(scroll_->content());
  groupsStack->setContentsMargins(0, 0, 0, 0);
  groupsStack->setSpacing(PickerFrame::spacing);
  connect(search_, &GSearchField::textWritten, this, &FilterPicker::setQuery);
  // The keys arrive at the inner entry, not at the search field around it, and eventFilter
  // compares against that same entry.
  search_->entry().installEventFilter(this);
  rebuild();
}

// The preview run holds a token of this source, and its image callback writes into this object, so
// it is told to stop as the picker goes.
FilterPicker::~FilterPicker() { stop_.request_stop(); }

void FilterPicker::setQuery(const QString& query) {
  // Unchanged text must not count as a search, nor replace the tiles, one of which may hold the
  // focus.
  if (query == query_) return;
  query_ = query;
  searchUse_.queryChanged(query_);
  rebuild();
}

void FilterPicker::rebuild() {
  QLayout* stack = scroll_->content()->layout();
  // takeAt gives up the layout item but leaves its widget alive. The widget is hidden at once so
  // it does not show among the new ones, and deleted later so that one still handling an event is
  // not destroyed under it.
  while (QLayoutItem* item = stack->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // These pointers refer to widgets now waiting for deletion, so they are dropped before anything
  // reads them. thumbnails_ stays, which spares rendering again after a query change.
  headers_.clear();
  tiles_.clear();
  shown_.clear();
  noMatch_ = nullptr;
  const std::vector<FilterKind> kept = matching(query_);
  if (kept.empty()) {
    // Said in the words the sticker picker and the command palette use for an empty search.
    noMatch_ = new GStatusLine(QStringLiteral("No filters match “") + query_ + QStringLiteral("”."),
                               GBadgeTone::neutral);
    stack->addWidget(noMatch_);
  }
  // Going group by group puts tiles_ in screen order, and the key handling relies on its front
  // being the first tile shown.
  for (const QString& group : groups()) {
    std::vector<PickerTile*> tiles;
    for (const FilterKind kind : kept) {
      const FilterTraits& traits = DocumentRules::traits(kind);
      if (traits.group != group) continue;
      // A kind whose picture has arrived gets it at once; the others start with a null image until
      // the callback in showEvent delivers theirs.
      const auto picture = thumbnails_.find(kind);
      // The model and the clip are read when the click comes; the picker may be gone after dismiss.
      auto* tile = new FilterTile(traits.title, picture == thumbnails_.end() ? QImage() : picture->second,
                                  [&inspector = inspector_, id = clip_.id, kind, dismiss = dismiss_] {
                                    inspector.addFilter(id, kind);
                                    if (dismiss) dismiss();
                                  });
      tile->installEventFilter(this);
      tiles_.push_back(tile);
      shown_[kind] = tile;
      tiles.push_back(tile);
    }
    if (tiles.empty()) continue;
    auto* header = new GInspectorHeader(group, std::nullopt);
    headers_.push_back(header);
    stack->addWidget(header);
    stack->addWidget(PickerFrame::grid(tiles));
  }
  // Takes up the spare height so that a few groups stay at the top. The loop above removes it with
  // everything else, so each rebuild adds it again.
  static_cast<QVBoxLayout*>(stack)->addStretch(1);
}

void FilterPicker::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget can be shown more than once, but the pictures are asked for a single time.
  if (started_) return;
  started_ = true;
  const std::vector<FilterKind> kinds = allKinds();
  const ProjectSnapshot::Clip clip = clip_;
  (void)PickerPreviewRun::start(
      state_, inspector_, transport_, this, stop_.get_token(), kinds.size(), std::nullopt,
      [kinds, clip](std::size_t index, int height) {
        return PickerPreviewRun::filterBatch(clip, kinds[index], height);
      },
      [this, kinds](std::size_t index, const QImage& image) {
        // Kept even if the query hides the kind, so a later rebuild finds it; a tile is updated
        // now only if the kind has one.
        thumbnails_[kinds[index]] = image;
        if (const auto tile = shown_.find(kinds[index]); tile != shown_.end()) tile->second->setImage(image);
      },
      hooks_);
}

void FilterPicker::paintEvent(QPaintEvent*) { PickerFrame::paint(*this); }

bool FilterPicker::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* press = static_cast<QKeyEvent*>(event);
  const int key = press->key();
  // Any modifier but the keypad flag leaves the key to the watched widget, so Shift+Down in the
  // field is not taken. The flag is let through because keypad arrows and Enter carry it.
  if (press->modifiers() & ~Qt::KeypadModifier) return false;
  if (watched == &search_->entry()) {
    if (key == Qt::Key_Down && !tiles_.empty()) {
      tiles_.front()->setFocus(Qt::TabFocusReason);
      return true;
    }
    // One kind left by the search: Return adds it, as a click on its tile would.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && tiles_.size() == 1) {
      tiles_.front()->press();
      return true;
    }
    return false;
  }
  // A tile that a rebuild has dropped but not yet deleted is not found here, and its keys pass
  // through.
  const auto tile = std::find(tiles_.begin(), tiles_.end(), watched);
  if (tile == tiles_.end()) return false;
  if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) return false;
  std::vector<PickerTile*> all(tiles_.begin(), tiles_.end());
  // No neighbour means the edge of the grid. There Up goes back to the search field, while the
  // other arrows move nothing but are still consumed.
  if (PickerTile* next = PickerFrame::neighbour(all, **tile, key)) {
    next->setFocus(Qt::TabFocusReason);
    scroll_->ensureWidgetVisible(next);
  } else if (key == Qt::Key_Up) {
    search_->entry().setFocus(Qt::BacktabFocusReason);
  }
  return true;
}

}  // namespace zoetra

#include "moc_FilterPicker.cpp"
