// Context menus: items, the list and the right-click attachment.
#include "DesignSystem/Components/GContextMenu.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "DesignSystem/Components/GDropdown.h"
#include "DesignSystem/Components/GDropdownList.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

// Turns a right click on a widget into a dropdown panel of menu rows and runs the row that is
// chosen. The attachment's event filter sets the anchor point and calls setOpen(true), which takes
// a fresh snapshot of the items into shown_ and presents the dropdown, whose factory builds a
// GMenuList from that snapshot. Rows and keys share one highlight, held by GDropdownList, so
// pointer and keyboard move the same mark. A click and a key choice both end in GMenuList::run,
// which closes the panel first and runs the action on a later turn of the event loop.
GMenuItem GMenuItem::divider() {
  GMenuItem item(QString(), std::nullopt, Role::normal, true, [] {});
  item.isDivider = true;
  return item;
}

namespace {

QFont rowFont() { return G::font(13, G::FontWeight::regular); }

// A 1-px borderSubtle line with 2 px above and below; not a button, ignores the pointer.
class DividerRow : public QWidget, public GAccessibleControl {
 public:
  DividerRow() {
    // 2 + 1 + 2: paintEvent fills the line at y = 2, so the height and that offset change
    // together.
    setFixedHeight(5);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    G::followTheme(*this);
  }
  QAccessible::Role accessibleRole() const override { return QAccessible::Separator; }
  QString accessibleName() const override { return {}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRectF(0, 2, width(), 1), G::palette().borderSubtle());
  }
};

}  // namespace

// One item: icon and title in the row colour, selectionInactive behind it while highlighted and
// enabled; hovering highlights it, a disabled row too, without drawing it.
class GMenuRow : public QAbstractButton, public GAccessibleControl {
 public:
  GMenuRow(GMenuList& list, int index) : list_(list), index_(index) {
    // Clicking a row must not take the focus from the list, which receives the keys for all rows.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setEnabled(!item().disabled);
    G::followTheme(*this);
    connect(this, &QAbstractButton::clicked, this, [this] { list_.run(index_); });
  }
  // Looks the item up by index instead of keeping a copy. The constructor already calls this, so
  // the list must have filled items_ before it creates rows, as its initialiser list does.
  const GMenuItem& item() const { return list_.items()[index_]; }
  QColor colour() const {
    const ZoetraPalette& colours = G::palette();
    if (item().disabled) return colours.textMuted();
    return item().role == GMenuItem::Role::destructive ? colours.error() : colours.textPrimary();
  }
  // Mirrors the offsets in paintEvent: with an icon the title starts at 8 + 12 + 8 = 28, so a
  // 50-px title gives a width of 86. The height is the taller of text and icon plus 4 above and
  // below.
  QSize sizeHint() const override {
    const QFontMetricsF metrics(rowFont());
    const qreal icon = item().icon ? 12 + 8 : 0;
    return {static_cast<int>(std::ceil(8 + icon + metrics.horizontalAdvance(item().title) + 8)),
            static_cast<int>(std::ceil(std::max<qreal>(metrics.height(), 12) + 8))};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::MenuItem; }
  QString accessibleName() const override { return item().title; }
  // A disabled row can hold the highlight, but it is neither reported as selected nor painted as
  // such; paintEvent relies on this same test.
  bool accessibleSelected() const override { return list_.highlighted() == index_ && !item().disabled; }
  // The row never has Qt focus, so the highlight stands in for it towards assistive tools.
  bool accessibleFocused() const override { return accessibleSelected(); }

 protected:
  // The row's whole rectangle takes the click.
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  // Moves the shared highlight to this row, so arrow keys continue from where the pointer last
  // entered. The row does nothing when the pointer leaves.
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    list_.setHighlighted(index_);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (accessibleSelected())
      painter.fillPath(G::continuousRect(QRectF(rect()), 4), G::palette().selectionInactive());
    const QColor colour = this->colour();
    qreal x = 8;
    if (item().icon) {
      G::paintIcon(painter, QRectF(x, (height() - 12) / 2.0, 12, 12), *item().icon, colour);
      x += 12 + 8;
    }
    painter.setFont(rowFont());
    painter.setPen(colour);
    painter.drawText(QRectF(x, 4, std::max<qreal>(0, width() - x - 8), height() - 8),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item().title);
  }

 private:
  GMenuList& list_;
  int index_;
};

// List ----------------------------------------------------------------------------------------------

GMenuList::GMenuList(QList<GMenuItem> items, std::function<void(bool)> setOpen, qreal available,
                     QWidget* parent)
    : QWidget(parent),
      items_(std::move(items)),
      setOpen_(std::move(setOpen)),
      keys_(new GDropdownList(*this, [this](int index) { run(index); })) {
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QWidget;
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(4, 4, 4, 4);
  stack->setSpacing(2);
  QList<GDropdownList::Row> keyRows;
  // Dividers get an entry too, marked as not enabled, so that an index means the same item in
  // items_, rows_ and keyRows and can go straight from the key handling to run().
  for (int i = 0; i < items_.size(); ++i) {
    QWidget* row = items_[i].isDivider ? static_cast<QWidget*>(new DividerRow) : new GMenuRow(*this, i);
    stack->addWidget(row);
    rows_.append(row);
    keyRows.append({row, items_[i].title, !items_[i].isDivider && !items_[i].disabled});
  }
  keys_->setRows(keyRows);
  // Measured on the bare column, before a scroll view may wrap it and give size hints of its own.
  const QSize natural = column->sizeHint();
  // The column's margins are already in its hint: a widest row of 150 gives 158, which is raised
  // to 180.
  const int width = std::max(minimumWidth, natural.width());
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // A list taller than the room beside the pointer would lose rows under the card's edge, where
  // they could still be highlighted and run unseen: it scrolls instead.
  if (natural.height() > available) {
    scroll_ = new GScrollView(column);
    scroll_->setFocusPolicy(Qt::NoFocus);
    // Rounded down so the view never exceeds the room (120.7 gives 120); a negative room gives 0.
    scroll_->setFixedHeight(std::max(0, static_cast<int>(std::floor(available))));
    keys_->setScrollView(scroll_);
    outer->addWidget(scroll_);
  } else {
    outer->addWidget(column);
  }
  setMinimumWidth(width);
}

std::optional<int> GMenuList::highlighted() const { return keys_->highlighted(); }

void GMenuList::setHighlighted(std::optional<int> index) { keys_->setHighlighted(index); }

void GMenuList::move(int delta) { keys_->move(delta); }

// Common end of a row click and a key choice.
void GMenuList::run(int index) {
  if (index < 0 || index >= items_.size()) return;
  const GMenuItem& item = items_[index];
  // A disabled button emits no click, but the index can also come from the keys or a direct
  // caller, so the item is checked again here.
  if (item.isDivider || item.disabled) return;
  // The list goes with the panel: the action is copied out before the close.
  std::function<void()> action = item.action;
  // This may take the list away, so no member is touched afterwards. The timer below is tied to
  // the application object instead of this list, otherwise the action would be dropped along with
  // it.
  if (setOpen_) setOpen_(false);
  // After the close has finished, so the action may open a dialog or another menu.
  QTimer::singleShot(0, QCoreApplication::instance(), [action] {
    if (action) action();
  });
}

void GMenuList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setFocus(Qt::PopupFocusReason);
}

// Attachment ----------------------------------------------------------------------------------------

GContextMenu* GContextMenu::attach(QWidget& widget, Items items) {
  // The constructor makes the widget the parent, so the attachment lives as long as the widget and
  // the caller need not delete it.
  return new GContextMenu(widget, std::move(items));
}

GContextMenu::GContextMenu(QWidget& widget, Items items)
    : QObject(&widget), widget_(&widget), items_(std::move(items)) {
  GDropdown::Options options;
  options.fitsContent = true;
  options.keyHandler = closesOnEscape([this](bool open) { setOpen(open); });
  // Builds from shown_, not from a new call to items_, so the list holds exactly the items that
  // setOpen found to be non-empty.
  dropdown_ = new GDropdown(widget, options, [this](qreal, qreal available) -> QWidget* {
    return new GMenuList(
        shown_, [this](bool open) { setOpen(open); }, available);
  });
  dropdown_->presenter().keyHandler = options.keyHandler;
  widget.installEventFilter(this);
}

bool GContextMenu::isOpen() const { return dropdown_->isPresented(); }

void GContextMenu::setOpen(bool open) {
  if (!open) {
    dropdown_->setPresented(false);
    return;
  }
  // Filled before the dropdown is presented because the list factory reads it. An unset items_
  // counts as an empty menu.
  shown_ = items_ ? items_() : QList<GMenuItem>();
  if (shown_.isEmpty()) {
    // Nothing opens, so the point left by the click is dropped and cannot place a later menu that
    // is opened without a pointer.
    dropdown_->presenter().anchorPoint.reset();
    return;
  }
  dropdown_->setPresented(true);
}

GMenuList* GContextMenu::list() const {
  GDropdownCard* card = dropdown_->presenter().card();
  return card ? qobject_cast<GMenuList*>(card->content()) : nullptr;
}

// One false anywhere up the parent chain is enough, even if a nearer widget says true; widgets
// without the property are skipped.
bool GContextMenu::interactive() const {
  for (const QWidget* at = widget_; at; at = at->parentWidget()) {
    const QVariant value = at->property("zoetraInteractive");
    if (value.isValid() && !value.toBool()) return false;
  }
  return true;
}

bool GContextMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched != widget_) return false;
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint local = mouse->position().toPoint();
    // Other buttons, inert widgets and clicks the dropdown does not count pass on to the widget
    // untouched. An accepted right press is consumed by returning true.
    if (mouse->button() != Qt::RightButton || !interactive() ||
        !GDropdown::countsContextClick(*widget_, local))
      return false;
    // A menu of this view already open closes first, then opens again at the new point.
    dropdown_->presenter().dismiss(false);
    // In window coordinates: a click at (10, 5) in a widget at (100, 40) of its window gives (110,
    // 45). It is set after the dismiss and before setOpen, which presents the panel.
    dropdown_->presenter().anchorPoint = widget_->mapTo(widget_->window(), local);
    setOpen(true);
    return true;
  }
  // Asked once per attachment, at the first Show that finds the widget interactive; a Show while
  // it is inert leaves asked_ false, so a later one can still ask.
  if (event->type() == QEvent::Show && !asked_ && interactive()) {
    asked_ = true;
    GDropdownEvidence::openMenuIfPrefix(
        widget_,
        [this]() -> std::optional<QString> {
          // Evaluates the items just for the first title; setOpen evaluates them again when it
          // opens, so the callback has to cope with being called more than once.
          const QList<GMenuItem> items = items_ ? items_() : QList<GMenuItem>();
          return items.isEmpty() ? std::nullopt : std::optional(items.first().title);
        },
        [this] {
          // At the view, not at a pointer.
          dropdown_->presenter().anchorPoint.reset();
          setOpen(true);
        });
  }
  return false;
}

}  // namespace zoetra
