// The command palette's view: the search field, the rows with their key caps, and running a row.
#include "Views/CommandPalette.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <cmath>

#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/WindowParts.h"
#include "DesignSystem/Components/GAccessible.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GPanel.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GTextInput.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraDesign.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Integration/SearchUseNotifier.h"
#include "Integration/ZoetraEventSink.h"
#include "Views/Inspector/GIcon.h"

namespace zoetra {

namespace {

constexpr int inset = 16;
constexpr int rowInsetX = 16;
constexpr int rowInsetY = 6;
constexpr int groupSpacing = 8;

QFont titleFont() { return G::font(13, G::FontWeight::regular); }
QFont groupFont() { return G::font(11, G::FontWeight::regular); }

// One row: the title, its group in muted caption text and the key cap at the trailing edge. For
// accessibility one button, selected while selected.
class PaletteRow : public QAbstractButton, public GAccessibleControl {
 public:
  PaletteRow(const CommandPalette::Command& command, bool selected, std::function<void()> pressed)
      : command_(command), selected_(selected) {
    // Rows never take the focus, so typing goes on in the search field even after a click on a
    // row.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The position after the "#" tells apart rows whose commands share an id.
    setObjectName(command.id + QLatin1Char('#') + QString::number(command.position));
    G::followTheme(*this);
    // Stays null for a command without a shortcut. Sizing, placing and painting each check for
    // that.
    if (!command.shortcut.isEmpty()) keyCap_ = new GKeyCap(command.shortcut, this);
    connect(this, &QAbstractButton::clicked, this, std::move(pressed));
  }

  void setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
  }
  GKeyCap* keyCap() const { return keyCap_; }

  // The taller of title and key cap sets the height, plus 6 above and below: a 16 high title
  // beside a 20 high cap gives 32.
  QSize sizeHint() const override {
    const int text = int(std::ceil(QFontMetricsF(titleFont()).height()));
    const int cap = keyCap_ ? keyCap_->sizeHint().height() : 0;
    return {CommandPalette::paletteWidth, std::max(text, cap) + 2 * rowInsetY};
  }
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleName() const override {
    QString name = command_.title + QStringLiteral(", ") + command_.group;
    if (!command_.shortcut.isEmpty()) name += QStringLiteral(", ") + command_.shortcut;
    return name;
  }
  bool accessibleSelected() const override { return selected_; }
  // The key cap is a child widget, but its shortcut is already part of the row's name and would
  // otherwise be read twice.
  bool accessibleHidesChildren() const override { return true; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (!keyCap_) return;
    const QSize cap = keyCap_->sizeHint();
    // Flush with the right inset and centred in height: in a row 500 wide, a cap 30 wide starts at
    // 500 - 16 - 30 = 454. paintEvent() takes the end of the text from this position.
    keyCap_->setGeometry(width() - rowInsetX - cap.width(), (height() - cap.height()) / 2, cap.width(),
                         cap.height());
  }
  void paintEvent(QPaintEvent*) override {
    const ZoetraPalette& palette = G::palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_) painter.fillRect(rect(), palette.surfaceElevated());
    // Selection wins over the disabled colour, so a disabled command shows the accent while
    // selected, though run() will not run it.
    const QColor title = selected_          ? palette.accent()
                         : command_.enabled ? palette.textPrimary()
                                            : palette.textMuted();
    const QFontMetricsF titleMetrics(titleFont());
    const qreal right = keyCap_ ? keyCap_->x() - groupSpacing : width() - rowInsetX;
    // The width is held at zero or more, for a row narrower than its insets and key cap.
    const QRectF text(rowInsetX, 0, std::max<qreal>(0, right - rowInsetX), height());
    painter.setFont(titleFont());
    painter.setPen(title);
    const QString shownTitle = titleMetrics.elidedText(command_.title, Qt::ElideRight, text.width());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shownTitle);
    // Measured from the elided title, so the group follows what is really drawn. A title that
    // fills the row leaves no room, and the group is then left out.
    const qreal groupLeft = text.left() + titleMetrics.horizontalAdvance(shownTitle) + groupSpacing;
    if (groupLeft < text.right()) {
      painter.setFont(groupFont());
      painter.setPen(palette.textMuted());
      painter.drawText(
          QRectF(groupLeft, 0, text.right() - groupLeft, height()), Qt::AlignLeft | Qt::AlignVCenter,
          QFontMetricsF(groupFont()).elidedText(command_.group, Qt::ElideRight, text.right() - groupLeft));
    }
  }

 private:
  CommandPalette::Command command_;
  bool selected_;
  GKeyCap* keyCap_ = nullptr;
};

}  // namespace

// All commands are read once, here, and a query only filters that copy. shown_ is copied from
// commands_, so commands_ has to be declared ahead of it in the class.
CommandPalette::CommandPalette(const WindowParts& window, QWidget* parent)
    : QWidget(parent),
      state_(*window.state()),
      panels_(*window.panels()),
      commands_(commands(window)),
      shown_(commands_) {
  setObjectName(QStringLiteral("CommandPalette"));
  G::followTheme(*this);
  new GFloatingShadow(*this, ZoetraDesign::Shadow::menu, cornerRadius);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(inset, inset, inset, inset);
  header->setSpacing(8);
  // A search mark: no key of a Linux keyboard carries the command symbol.
  header->addWidget(new GIcon(QStringLiteral("magnifyingglass"), 16, &ZoetraPalette::textMuted));
  field_ = new GCommandField(
      QStringLiteral("Type a command"), [this] { run(); }, [this](int by) { move(by); },
      [this] { cancel(); });
  header->addWidget(field_, 1);
  column->addLayout(header);
  column->addWidget(new GRule(false));

  listContent_ = new QWidget;
  auto* rows = new QVBoxLayout(listContent_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  rows->setAlignment(Qt::AlignTop);
  scroll_ = new GScrollView(listContent_);
  column->addWidget(scroll_, 1);

  // Made before the signal is connected, since setQuery() uses search_ on every change of the
  // text.
  search_ = std::make_unique<SearchUseNotifier>(QStringLiteral("palette"), QString());
  connect(field_, &QLineEdit::textChanged, this, &CommandPalette::setQuery);
  // Connecting emits nothing, so the first, unfiltered rows have to be built by hand.
  rebuildRows();
}

// Defined here, where SearchUseNotifier is a complete type, as deleting it through the unique_ptr
// requires.
CommandPalette::~CommandPalette() = default;

void CommandPalette::setQuery(const QString& query) {
  search_->queryChanged(query);
  shown_ = filter(commands_, query);
  // Reset before the rows are rebuilt, because rebuildRows() marks the row at index_ as selected.
  // The old index could also lie past the end of the shorter list.
  index_ = 0;
  rebuildRows();
}

void CommandPalette::rebuildRows() {
  auto* layout = static_cast<QVBoxLayout*>(listContent_->layout());
  // Deleting a widget also takes it out of its layout, so the new rows start from an empty column.
  // Pointers to the old rows are dead from here on.
  for (QAbstractButton* row : rows_) delete row;
  rows_.clear();
  delete noMatch_;
  noMatch_ = nullptr;
  for (std::size_t at = 0; at < shown_.size(); ++at) {
    const int position = int(at);
    // The row remembers its position, not its command. rows_ and shown_ run in step, so they may
    // only change together, and a click selects that position and then runs it just as Return
    // would.
    auto* row = new PaletteRow(shown_[at], position == index_, [this, position] {
      select(position);
      run();
    });
    rows_.push_back(row);
    layout->addWidget(row);
  }
  if (shown_.empty()) {
    noMatch_ = new GStatusLine(QStringLiteral("No command matches “") + field_->text() + QStringLiteral("”."),
                               GBadgeTone::neutral);
    noMatch_->setContentsMargins(inset, inset, inset, inset);
    layout->addWidget(noMatch_);
  }
  listContent_->adjustSize();
  scroll_->verticalScrollBar()->setValue(0);
  announce();
}

void CommandPalette::announce() {
  // The field keeps the keys and the reader's focus: which command Return would run is the list's
  // selected row, and that none matches is what the field says of itself.
  if (const QString said = noMatch_ ? noMatch_->text() : QString(); field_->accessibleDescription() != said) {
    field_->setAccessibleDescription(said);
    if (QAccessible::isActive()) {
      QAccessibleEvent changed(field_, QAccessible::DescriptionChanged);
      QAccessible::updateAccessibility(&changed);
    }
  }
  // A turn later, once the rows made now are shown.
  QTimer::singleShot(0, this, [this] {
    if (QAccessible::isActive() && index_ >= 0 && index_ < int(rows_.size()))
      G::announceHighlight(*rows_[std::size_t(index_)]);
  });
}

void CommandPalette::move(int by) {
  // With no rows, last is 0 and index_ stays 0. Otherwise the step stops at the ends: at index 3
  // of 5 rows, a step of 10 gives 4.
  const int last = std::max(int(shown_.size()) - 1, 0);
  select(std::clamp(index_ + by, 0, last));
}

void CommandPalette::select(int index) {
  if (index == index_) return;
  // Only the two rows concerned are repainted. The old index is checked as well, since index_ is 0
  // even when there are no rows.
  if (index_ >= 0 && index_ < int(rows_.size()))
    static_cast<PaletteRow*>(rows_[std::size_t(index_)])->setSelected(false);
  index_ = index;
  if (index_ < 0 || index_ >= int(rows_.size())) return;
  auto* row = static_cast<PaletteRow*>(rows_[std::size_t(index_)]);
  row->setSelected(true);
  // Rows made by this turn's typing are placed once the layout runs: run it before scrolling.
  listContent_->layout()->activate();
  scroll_->ensureWidgetVisible(row, 0, 0);
  announce();
}

void CommandPalette::run() {
  if (index_ < 0 || index_ >= int(shown_.size())) return;
  const Command& command = shown_[std::size_t(index_)];
  // A disabled command leaves the palette open and is not reported.
  if (!command.enabled) return;
  // `command` refers into shown_, which belongs to the palette, so what is needed after closing is
  // copied out first.
  const std::function<void()> action = command.run;
  const QString event = command.event;
  const DocumentWindowProperties& state = state_;
  // Closing takes this palette away; what runs later holds nothing of it.
  panels_.showPalette(false);
  ZoetraEventSink::command(event, QStringLiteral("palette"));
  // The action runs from the event loop, after this call has returned and the palette has been
  // told to close. state_ is the context, so the action is dropped if the window's state is
  // destroyed before then. A command without an action still closes the palette and is reported.
  if (action) QTimer::singleShot(0, &state, action);
}

void CommandPalette::cancel() { panels_.showPalette(false); }

void CommandPalette::paintEvent(QPaintEvent*) {
  const ZoetraPalette& palette = G::palette();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Fill and border use the same cornerRadius as the shadow made in the constructor. The three
  // have to change together to keep one outline.
  const QPainterPath shape = G::continuousRect(QRectF(rect()), cornerRadius);
  painter.fillPath(shape, palette.panel());
  G::strokeInside(painter, QRectF(rect()), cornerRadius, palette.border());
}

}  // namespace zoetra

#include "moc_CommandPalette.cpp"
