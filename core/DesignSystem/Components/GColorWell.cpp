// The colour well and its popover.
#include "DesignSystem/Components/GColorWell.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GDropdown.h"
#include "DesignSystem/Components/GEffects.h"
#include "DesignSystem/Components/GFieldBox.h"
#include "DesignSystem/Components/GFocusRing.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraHex.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

namespace {

// sizeHint measures with the font paintEvent draws with, and the popover's entry shares it, so
// change it here and not at one use.
QFont monoFont() { return G::font(12, G::FontWeight::regular, true); }

// One preset: its swatch at 24 × 24, selected when it equals the value character for character.
class PresetSwatch : public QAbstractButton, public GAccessibleControl {
 public:
  // `current` reads the well's value at each paint, so an outside change shows without a rebuild.
  PresetSwatch(const QString& preset, std::function<QString()> current)
      : preset_(preset), current_(std::move(current)) {
    setFixedSize(24, 24);
    // A click on a swatch leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    G::followTheme(*this);
  }
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleName() const override { return preset_; }
  bool accessibleSelected() const override { return current_() == preset_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The painted mark and the accessible selected state come from the same comparison, so they
    // cannot disagree.
    GColorWell::paintSwatch(painter, QRectF(rect()), preset_, accessibleSelected());
  }
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  QString preset_;
  std::function<QString()> current_;
};

// The entry's ground: input, 4-px corners, no border.
class EntryBox : public QWidget {
 public:
  EntryBox() { G::followTheme(*this); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(G::continuousRect(QRectF(rect()), 4), G::palette().input());
  }
};

// Lower-case letters fail, so the caller upper-cases first. An empty view passes, so the caller
// also has to check the length.
bool isHexDigits(QStringView digits) {
  for (QChar c : digits)
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
  return true;
}

}  // namespace

// The upper-case, eight-digit form matters because selection is an exact string match: typing
// 3f8cff commits "#3F8CFFFF", which then marks that preset.
const QStringList GColorWell::presets = {
    QStringLiteral("#000000FF"), QStringLiteral("#FFFFFFFF"), QStringLiteral("#1B1B1FFF"),
    QStringLiteral("#6B6B74FF"), QStringLiteral("#C8C8CEFF"), QStringLiteral("#E5484DFF"),
    QStringLiteral("#F2994AFF"), QStringLiteral("#F5C542FF"), QStringLiteral("#3FCF6AFF"),
    QStringLiteral("#2BB5A3FF"), QStringLiteral("#3F8CFFFF"), QStringLiteral("#7A52D1FF"),
    QStringLiteral("#E0247AFF"), QStringLiteral("#8B5A2BFF"), QStringLiteral("#0E3B5CFF"),
    QStringLiteral("#FFF4E0FF"),
};

// The length test keeps a seven-character "#FF0000" from counting as transparent merely because
// its blue pair is 00.
bool GColorWell::isTransparent(const QString& hex) { return hex.size() == 9 && hex.endsWith(u"00"); }

// Partial alpha is dropped from the text: "#3F8CFF80" reads "#3F8CFF". A value shorter than seven
// characters comes back whole.
QString GColorWell::displayText(const QString& hex) {
  return isTransparent(hex) ? QStringLiteral("Transparent") : hex.left(7);
}

void GColorWell::paintSwatch(QPainter& painter, const QRectF& rect, const QString& hex, bool selected) {
  // The clip, pen, brush and render hint set below must not leak, since GColorWell::paintEvent
  // goes on drawing its text with the same painter.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& colours = G::palette();
  const QPainterPath shape = G::continuousRect(rect, 2);
  painter.setClipPath(shape);
  if (isTransparent(hex)) {
    // Without the effects library the plain checkerA fill is the whole look.
    painter.fillPath(shape, colours.checkerA());
    G::paintCheckerboard(painter, shape, 4, colours.checkerA(), colours.checkerB());
  } else {
    painter.fillPath(shape, ZoetraHex::color(hex));
  }
  if (selected) {
    // Two pixels wholly inside the edge: the stroke's centre line one pixel in.
    QPen pen(colours.accent(), 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // On a 24-px swatch the centre line runs at 1 and the stroke covers 0 to 2, so the clip cuts
    // none of the straight edges. The corner radius drops from 2 to 1 to match the inset.
    painter.drawPath(G::continuousRect(rect.adjusted(1, 1, -1, -1), 1));
  } else {
    G::strokeInside(painter, rect, 2, colours.border());
  }
  painter.restore();
}

GColorWell::GColorWell(const QString& label, const QString& hex, bool allowsTransparent, QWidget* parent)
    : QAbstractButton(parent), label_(label), hex_(hex), allowsTransparent_(allowsTransparent) {
  setFocusPolicy(Qt::StrongFocus);
  GFocusRing::attach(*this, 4);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  G::followTheme(*this);
  dropdown_ = GDropdown::popover(*this, [this](qreal, qreal) { return panel(); });
  // The border colour depends on isOpen(), so the well repaints when the popover opens or closes.
  // qOverload<> picks the update() that takes no arguments.
  connect(dropdown_, &GDropdown::presentedChanged, this, qOverload<>(&QWidget::update));
  // Opens and seeds the draft; never toggles, since a click while open goes to the presenter.
  connect(this, &QAbstractButton::clicked, this, [this] {
    // This has to come before setOpen, because panel() fills the entry from draft_. Alpha is cut
    // off: a transparent "#00000000" seeds "#000000", and pressing Set then writes opaque black,
    // "#000000FF".
    draft_ = hex_.left(7);
    setOpen(true);
  });
}

// Unlike write(), this emits no hexWritten, so a handler of that signal can call it without
// starting a loop.
void GColorWell::setHex(const QString& hex) {
  hex_ = hex;
  update();
  // Only the grid's marks change: rebuilding the popover would take the field's text and focus.
  if (GDropdownCard* card = dropdown_->presenter().card()) {
    // The swatches fetch hex_ through their callback while painting, so a repaint is enough to
    // move the selection mark.
    for (QWidget* child : card->findChildren<QWidget*>()) child->update();
  }
}

bool GColorWell::isOpen() const { return dropdown_->isPresented(); }

void GColorWell::setOpen(bool open) { dropdown_->setPresented(open); }

// The open check hides a line edit that outlives the closing of its popover; the QPointer turns
// null once the line edit is destroyed.
QLineEdit* GColorWell::entry() const { return isOpen() ? entry_.data() : nullptr; }

void GColorWell::write(const QString& hex) {
  // Stored before the signal, so a slot that calls hex() sees the new value. The signal goes out
  // even when the value is unchanged, and callers close the popover only afterwards.
  hex_ = hex;
  update();
  emit hexWritten(hex);
}

// For example, " 3f8cff" is trimmed and raised to "3F8CFF", gains its "#", passes at seven
// characters and is written as "#3F8CFFFF". Eight typed digits make nine characters and are
// refused, leaving the popover open.
bool GColorWell::commitDraft() {
  // Works on a copy, so a refused entry stays in draft_ exactly as typed.
  QString text = draft_;
  // Spaces and tabs only, at both ends.
  qsizetype start = 0, end = text.size();
  while (start < end && (text[start] == u' ' || text[start] == u'\t')) ++start;
  while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  text = text.mid(start, end - start).toUpper();
  if (!text.startsWith(u'#')) text.prepend(u'#');
  // An empty draft has become "#" by now and fails on length, before isHexDigits could accept its
  // empty remainder.
  if (text.size() != 7 || !isHexDigits(QStringView(text).mid(1))) return false;
  write(text + QStringLiteral("FF"));
  setOpen(false);
  return true;
}

// Builds a fresh, parentless widget tree from the current draft_ and hands it to the dropdown;
// entry_ then points at the newest line edit.
QWidget* GColorWell::panel() {
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(8);
  stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(4);
  for (int i = 0; i < presets.size(); ++i) {
    const QString preset = presets[i];
    auto* swatch = new PresetSwatch(preset, [this] { return hex_; });
    // The preset is captured by value because the loop variable is gone by the time of a click.
    connect(swatch, &QAbstractButton::clicked, this, [this, preset] {
      write(preset);
      setOpen(false);
    });
    // Fills row by row: index 10 lands in row 1, column 2.
    grid->addWidget(swatch, i / 8, i % 8);
  }
  stack->addLayout(grid);

  auto* entryRow = new QHBoxLayout;
  entryRow->setSpacing(4);
  auto* box = new EntryBox;
  auto* boxLayout = new QHBoxLayout(box);
  boxLayout->setContentsMargins(8, 4, 8, 4);
  auto* entry = new QLineEdit(draft_);
  entry->setFont(monoFont());
  entry->setPlaceholderText(QStringLiteral("#RRGGBB"));
  entry->setAccessibleName(label_);
  G::stylePlainText(*entry);
  boxLayout->addWidget(entry);
  // textEdited reports the user's edits and not setText, so draft_ follows typing alone.
  connect(entry, &QLineEdit::textEdited, this, [this](const QString& text) { draft_ = text; });
  connect(entry, &QLineEdit::returnPressed, this, &GColorWell::commitDraft);
  entryRow->addWidget(box, 1, Qt::AlignVCenter);
  entryRow->addWidget(new GButton(QStringLiteral("Set"), {}, GButtonRole::secondary, GButtonSize::small,
                                  false, [this] { commitDraft(); }),
                      0, Qt::AlignVCenter);
  stack->addLayout(entryRow);
  entry_ = entry;

  if (allowsTransparent_)
    stack->addWidget(new GButton(QStringLiteral("Transparent"), QStringLiteral("checkerboard.rectangle"),
                                 GButtonRole::secondary, GButtonSize::small, false,
                                 [this] {
                                   write(QString::fromLatin1(transparentValue));
                                   setOpen(false);
                                 }),
                     0, Qt::AlignLeft);
  return content;
}

QSize GColorWell::sizeHint() const {
  const QFontMetricsF metrics(monoFont());
  const qreal text = metrics.horizontalAdvance(displayText(hex_));
  // Left padding, swatch, gap, text and right padding; paintEvent uses the same offsets, so change
  // both together. Text 50 wide gives 102.
  return {static_cast<int>(std::ceil(8 + 28 + 8 + text + 8)),
          static_cast<int>(std::ceil(std::max<qreal>(16, metrics.height()) + 8))};
}

QSize GColorWell::minimumSizeHint() const { return sizeHint(); }

void GColorWell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& colours = G::palette();
  const QRectF box(rect());
  painter.fillPath(G::continuousRect(box, 4), colours.input());
  G::strokeInside(painter, box, 4, isOpen() ? colours.borderFocus() : colours.border());
  // Centred vertically: a height of 24 puts the 16-px swatch at 4. The accent mark belongs to the
  // popover's grid, hence false.
  paintSwatch(painter, QRectF(8, (height() - 16) / 2.0, 28, 16), hex_, false);
  painter.setFont(monoFont());
  painter.setPen(colours.textPrimary());
  // Below a width of 52 no room is left for text, and the clamp keeps the rectangle from going
  // negative.
  painter.drawText(QRectF(8 + 28 + 8, 0, std::max(0, width() - 8 - 28 - 8 - 8), height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, displayText(hex_));
}

}  // namespace zoetra
