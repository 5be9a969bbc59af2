// The select and its menu.
#include "DesignSystem/Components/GSelect.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "DesignSystem/Components/GDropdown.h"
#include "DesignSystem/Components/GDropdownList.h"
#include "DesignSystem/Components/GFocusRing.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

namespace {

// Shows the chosen option's title on a button and lists the options in a drop-down menu. The
// select hands its drop-down a function that builds the menu from the options and selection held
// at the time of the call. Inside the menu one key list holds the highlight, and each row asks it
// whether it is the highlighted one. A click on a row and a choice made through the key list both
// end in the same callback, which stores the value, emits the signal and closes the menu.
QFont rowFont(const GSelectOption& option) {
  return option.previewFont ? *option.previewFont : G::font(13, G::FontWeight::regular);
}

// A section's title, upper case, as a heading.
class SectionHeader : public QWidget, public GAccessibleControl {
 public:
  // Later sections get 8 px above their title to part them from the rows before; the first needs
  // only 2 at the top of the list.
  SectionHeader(const QString& title, bool first) : text_(title.toUpper()), top_(first ? 2 : 8) {
    G::followTheme(*this);
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    return {ceilInt(metrics.horizontalAdvance(text_) + 16), ceilInt(metrics.height() + top_)};
  }
  QAccessible::Role accessibleRole() const override { return QAccessible::Heading; }
  QString accessibleName() const override { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(G::palette().textMuted());
    painter.drawText(QRectF(8, top_, width() - 16, height() - top_), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  // Hides QWidget's own font(), so the size hint and the painting both measure with this one.
  static QFont font() { return G::font(10, G::FontWeight::semibold); }
  QString text_;
  int top_;
};

// One option: check mark, title (its preview font), detail; the whole row is the button. The
// pointer over it and the keys move the list's one highlight.
class OptionRow : public QAbstractButton, public GAccessibleControl {
 public:
  // The index is the option's place in the full list, headers not counted, and has to match the
  // row's place in the key list.
  OptionRow(const GSelectOption& option, bool selected, GDropdownList& keys, int index)
      : option_(option), selected_(selected), keys_(keys), index_(index) {
    setEnabled(option.enabled);
    // The highlight stands in for focus, so clicking a row does not move the keyboard focus to it.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    G::followTheme(*this);
  }
  QSize sizeHint() const override {
    const QFontMetricsF title(rowFont(option_));
    qreal height = title.height();
    qreal width = title.horizontalAdvance(option_.title);
    if (option_.detail) {
      const QFontMetricsF detail(G::font(11, G::FontWeight::regular));
      height += detail.height();
      width = std::max(width, detail.horizontalAdvance(*option_.detail));
    }
    // Across: margin, check mark, gap, text, margin, with the check mark's room kept on unchosen
    // rows too so titles line up. Down: at least the mark's 12 px plus 10, so a 16 px title with a
    // 13 px detail gives 39.
    return {ceilInt(8 + 12 + 8 + width + 8), ceilInt(std::max<qreal>(height, 12) + 10)};
  }
  QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }
  QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
  QString accessibleName() const override { return option_.title; }
  // The highlight is the reader's focus and the list's selection: what Return would choose. The
  // chosen option, which the check mark shows, is the checked one.
  bool accessibleSelected() const override { return highlighted(); }
  bool accessibleFocused() const override { return highlighted(); }
  std::optional<bool> accessibleChecked() const override { return selected_; }
  // A muted row's detail says why it cannot be chosen.
  QString accessibleHint() const override { return option_.detail.value_or(QString()); }
  // A disabled row never counts as highlighted, even when the list's highlight stands at its
  // index.
  bool highlighted() const { return keys_.highlighted() == index_ && isEnabled(); }

 protected:
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    keys_.setHighlighted(index_);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(GSelect::disabledOpacity);
    const ZoetraPalette& colours = G::palette();
    // The highlight wins over the chosen tint; a row that is both still shows its check mark and
    // accent title.
    if (highlighted())
      painter.fillPath(G::continuousRect(QRectF(rect()), 4), colours.selection());
    else if (selected_)
      painter.fillPath(G::continuousRect(QRectF(rect()), 4), colours.accentSubtle());
    if (selected_)
      G::paintIcon(painter, QRectF(8, (height() - 12) / 2.0, 12, 12), QStringLiteral("checkmark"),
                   colours.accent());
    const QFontMetricsF title(rowFont(option_));
    const qreal textLeft = 8 + 12 + 8;
    const qreal detailHeight =
        option_.detail ? QFontMetricsF(G::font(11, G::FontWeight::regular)).height() : 0;
    // Title and detail are centred as one block: in a 39 px row, 16 and 13 px of text start at 5.
    const qreal top = (height() - title.height() - detailHeight) / 2;
    painter.setFont(rowFont(option_));
    painter.setPen(selected_ ? colours.accent() : colours.textPrimary());
    painter.drawText(QRectF(textLeft, top, width() - textLeft - 8, title.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, option_.title);
    if (option_.detail) {
      painter.setFont(G::font(11, G::FontWeight::regular));
      painter.setPen(colours.textMuted());
      painter.drawText(QRectF(textLeft, top + title.height(), width() - textLeft - 8, detailHeight),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, *option_.detail);
    }
  }

 private:
  GSelectOption option_;
  bool selected_;
  GDropdownList& keys_;
  int index_;
};

}  // namespace

// One header for each run of neighbouring options with the same section. Sections A, A, B, none, B
// give 0, 2 and 4: a section that comes back after a break is titled again.
QList<int> GSelectMenu::headerIndices(const QList<GSelectOption>& options) {
  QList<int> indices;
  for (int i = 0; i < options.size(); ++i) {
    if (!options[i].section) continue;
    if (i == 0 || !options[i - 1].section || *options[i - 1].section != *options[i].section)
      indices.append(i);
  }
  return indices;
}

GSelectMenu::GSelectMenu(const QList<GSelectOption>& options, const QVariant& selection, qreal maxHeight,
                         qreal available, std::function<void(const QVariant&)> choose, QWidget* parent)
    : QWidget(parent) {
  // Made before the rows, which keep a reference to it. The callback holds its own copies of the
  // options and of choose, as it runs long after the constructor's arguments are gone.
  keys_ = new GDropdownList(*this, [choose, options](int index) {
    if (choose) choose(options[index].value);
  });
  // Without a parent for now; the scroll view or the outer layout takes it over below.
  auto* list = new QWidget;
  auto* stack = new QVBoxLayout(list);
  stack->setContentsMargins(4, 4, 4, 4);
  stack->setSpacing(2);
  const QList<int> headerAt = headerIndices(options);
  QList<GDropdownList::Row> keyRows;
  for (int i = 0; i < options.size(); ++i) {
    if (headerAt.contains(i)) {
      auto* header = new SectionHeader(*options[i].section, i == 0);
      stack->addWidget(header);
      headers_.append(header);
    }
    auto* row = new OptionRow(options[i], options[i].value == selection, *keys_, i);
    const QVariant value = options[i].value;
    connect(row, &QAbstractButton::clicked, this, [choose, value] {
      if (choose) choose(value);
    });
    stack->addWidget(row);
    rows_.append(row);
    // Disabled options are added too. Leaving one out would shift the later indices, and the key
    // list's callback would then choose the wrong option.
    keyRows.append({row, options[i].title, options[i].enabled});
  }
  keys_->setRows(keyRows);
  // A menu opens on the chosen row, as the platform's does, so Down goes on from it.
  for (int i = 0; i < options.size(); ++i)
    if (options[i].value == selection && options[i].enabled) {
      keys_->setHighlighted(i);
      break;
    }
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  const int natural = list->sizeHint().height();
  // A list taller than the card's room would be cut off with rows out of reach: it scrolls too.
  const bool many = options.size() > scrollThreshold;
  const qreal room = std::max<qreal>(available, 0);
  if (many || natural > room) {
    // A short list keeps its natural height and a long one takes the smaller of the two caps;
    // either is then cut to the room. Few rows with 300 px of content and 220 px of room end up at
    // 220.
    qreal height = many ? std::min(maxHeight, maxScrollHeight) : natural;
    height = std::min(height, room);
    scroll_ = new GScrollView(list);
    // Rounded down, so the view never passes the room by a fraction.
    scroll_->setFixedHeight(static_cast<int>(std::floor(height)));
    keys_->setScrollView(scroll_);
    outer->addWidget(scroll_);
    // The scroll view fits its content to its own width and never scrolls sideways, so the width
    // the rows need has to be asked for here.
    setMinimumWidth(list->sizeHint().width());
  } else {
    outer->addWidget(list);
  }
}

GSelect::GSelect(const QString& label, QVariant selection, QList<GSelectOption> options, QWidget* parent)
    : QAbstractButton(parent), label_(label), selection_(std::move(selection)), options_(std::move(options)) {
  setFocusPolicy(Qt::StrongFocus);
  GFocusRing::attach(*this, 4);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  G::followTheme(*this);
  GDropdown::Options dropdownOptions;
  dropdownOptions.minWidth = minMenuWidth;
  dropdown_ = new GDropdown(*this, dropdownOptions, [this](qreal maxHeight, qreal available) -> QWidget* {
    auto* menu = new GSelectMenu(options_, selection_, maxHeight, available, [this](const QVariant& value) {
      // Stored before the signal, so a receiver already finds the new title on the select, and
      // closed only after it. Choosing the current option again emits as well.
      selection_ = value;
      update();
      emit selectionWritten(value);
      setOpen(false);
    });
    menu->setAccessibleName(label_);
    return menu;
  });
  dropdown_->presenter().keyHandler = closesOnEscape([this](bool open) { setOpen(open); });
  // The border's colour depends on whether the menu is open, so opening and closing must repaint
  // the button, whatever caused them.
  connect(dropdown_, &GDropdown::presentedChanged, this, qOverload<>(&QWidget::update));
  connect(this, &QAbstractButton::clicked, this, [this] { setOpen(!isOpen()); });
}

// Emits nothing. The rows took their chosen state when they were built, so the drop-down is told
// to refresh.
void GSelect::setSelection(const QVariant& value) {
  selection_ = value;
  update();
  dropdown_->refresh();
}

// The selection is kept even when no new option has its value; the button then shows the
// placeholder until one matches.
void GSelect::setOptions(QList<GSelectOption> options) {
  options_ = std::move(options);
  update();
  dropdown_->refresh();
}

// The first option with the selected value gives the title. The size hint measures this text as
// well, placeholder included.
QString GSelect::selectedTitle() const {
  for (const GSelectOption& option : options_)
    if (option.value == selection_) return option.title;
  return QStringLiteral("Choose\u2026");
}

bool GSelect::isOpen() const { return dropdown_->isPresented(); }

void GSelect::setOpen(bool open) { dropdown_->setPresented(open); }

// Null when the drop-down has no card, so callers have to check.
GSelectMenu* GSelect::menu() const {
  GDropdownCard* card = dropdown_->presenter().card();
  return card ? qobject_cast<GSelectMenu*>(card->content()) : nullptr;
}

QSize GSelect::sizeHint() const {
  const QFontMetricsF metrics(G::font(12, G::FontWeight::regular));
  // Margin, title, gap, 14 px icon and margin: a title 50.3 px wide gives 84.3, rounded up to 85.
  return {ceilInt(8 + metrics.horizontalAdvance(selectedTitle()) + 4 + 14 + 8),
          ceilInt(metrics.height() + 8)};
}

// The same 34 px of fixed parts, with 24 left for the title, which is elided when it needs more.
QSize GSelect::minimumSizeHint() const { return {8 + 4 + 14 + 8 + 24, sizeHint().height()}; }

void GSelect::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(disabledOpacity);
  const ZoetraPalette& colours = G::palette();
  const QRectF box(rect());
  painter.fillPath(G::continuousRect(box, 4), colours.input());
  G::strokeInside(painter, box, 4, isOpen() ? colours.borderFocus() : colours.border());
  G::paintIcon(painter, QRectF(width() - 8 - 14, (height() - 14) / 2.0, 14, 14),
               QStringLiteral("chevron.up.chevron.down"), colours.accent());
  painter.setFont(G::font(12, G::FontWeight::regular));
  painter.setPen(colours.textPrimary());
  // Held at zero, since a button narrower than its fixed parts would otherwise give the text a
  // negative width.
  const QRectF text(8, 0, std::max(0, width() - 8 - 4 - 14 - 8), height());
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(painter.font()).elidedText(selectedTitle(), Qt::ElideRight, text.width()));
}

void GSelect::keyPressEvent(QKeyEvent* event) {
  // The desktop's drop-down lists also open with F4 and Alt+Down or Alt+Up; Space stays the
  // button's own.
  const bool altArrow =
      event->modifiers() == Qt::AltModifier && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up);
  // Modifiers must match exactly: Alt+Shift+Down, for one, goes on to the button's own handling.
  if ((event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier) || altArrow) {
    // Opens rather than toggles, so a repeated key does not close the menu again.
    setOpen(true);
    event->accept();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void GSelect::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  if (hooked_) return;
  // Set before the call, so the hook runs on the first show only, even if opening the menu leads
  // to another show event.
  hooked_ = true;
  GDropdownEvidence::openIfNamed(label_, this, [this] { setOpen(true); });
}

}  // namespace zoetra
