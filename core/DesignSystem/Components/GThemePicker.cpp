// The theme picker: mode switch, cards, thumbnails and the grid that carries their shadows.
#include "DesignSystem/Components/GThemePicker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Effects/ZoetraShadow.h"
#include "DesignSystem/Theme/ZoetraDesign.h"
#include "DesignSystem/Theme/ZoetraHex.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"

namespace zoetra {

namespace {

ZoetraThemeManager& manager() { return ZoetraThemeManager::shared(); }

constexpr ZoetraDesign::ShadowStyle raisedShadow{8, 0.18, 4};
constexpr ZoetraDesign::ShadowStyle restingShadow{2, 0.08, 1};

// The current card's name is set heavier, so its width differs from that of the same name on
// another card.
QFont captionFont(bool current) {
  return G::font(13, current ? G::FontWeight::medium : G::FontWeight::regular);
}

// The cards' shadows sit outside the cards, so the grid paints them before its children.
class CardGrid : public QWidget {
 public:
  explicit CardGrid(const std::vector<GThemeCard*>& cards) : cards_(cards) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    for (const GThemeCard* card : cards_) {
      // The cards are the grid's children, so their positions are already in the grid's
      // coordinates.
      const QRectF thumbnail = card->thumbnailRect().translated(card->pos());
      const bool raised = card->isCurrent() || card->hovering();
      ZoetraShadow::paint(painter, thumbnail, GThemeCard::cornerRadius,
                          raised ? raisedShadow : restingShadow);
    }
  }

 private:
  // A reference to the picker's own list, which is still empty when the grid is made. Cards
  // appended later are therefore painted too. The grid reads it only while painting.
  const std::vector<GThemeCard*>& cards_;
};

}  // namespace

// Draws a small picture of the program in the colours of the given definition, not of the current
// palette. Sizes are shares of the frame, so one drawing serves any card width. The painter comes
// back in the state it was handed over in.
void GThemeThumbnail::paint(QPainter& painter, const QRectF& frame, const ZoetraThemeDefinition& definition) {
  const auto colour = [&](ZoetraColorRole role) { return ZoetraHex::color(definition.value(role)); };
  using R = ZoetraColorRole;
  const qreal W = frame.width(), H = frame.height();
  // Written this way round, the test also turns away a size that is not a number.
  if (!(W > 0) || !(H > 0)) return;
  const qreal r = std::max(0.012 * W, 1.0);
  const qreal b = std::max(W / 160, 1.0);
  // The middle part M is what the title bar T and the timeline L leave, so the three fill the
  // height exactly. A 160 by 100 frame gives T 13, M 57, L 30, a side panel P of 43.2 and a text
  // bar v of 3.5. The lower limits on r, b and v keep lines and corners visible in small frames.
  const qreal T = 0.13 * H, L = 0.3 * H, M = H - T - L, P = 0.27 * W, v = std::max(0.035 * H, 2.0);
  const qreal x0 = frame.left(), y0 = frame.top();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The brush stays set after a call, so the shapes drawn directly below choose their own first. A
  // radius of 0 takes the plain rectangle.
  const auto fill = [&](const QRectF& rect, const QColor& c, qreal radius = 0) {
    painter.setBrush(c);
    if (radius > 0)
      painter.drawPath(G::continuousRect(rect, radius));
    else
      painter.drawRect(rect);
  };
  fill(frame, colour(R::base));

  // Title bar.
  fill(QRectF(x0, y0, W, T), colour(R::panel));
  fill(QRectF(x0, y0 + T - b, W, b), colour(R::border));
  const qreal square = 0.035 * W;
  // At width 160 each square is 5.6 wide with a gap of 4, so they start at 6.4, 16, 25.6 and 35.2.
  for (int i = 0; i < 4; ++i)
    fill(QRectF(x0 + 0.04 * W + i * (square + 0.025 * W), y0 + (T - square) / 2, square, square),
         colour(R::textSecondary), r);
  const QRectF pill(x0 + W - 0.04 * W - 0.13 * W, y0 + (T - 0.42 * T) / 2, 0.13 * W, 0.42 * T);
  painter.setBrush(colour(R::accent));
  painter.drawPath(G::capsule(pill));

  // Canvas with its picture.
  const qreal middle = y0 + T;
  fill(QRectF(x0, middle, W - P, M), colour(R::canvasBackdrop));
  const qreal w = 0.62 * (W - P), h = 0.66 * M;
  const QRectF picture(x0 + (W - P - w) / 2, middle + (M - h) / 2, w, h);
  painter.save();
  // The two lower ellipses reach past the picture's edges on purpose, and the clip cuts them into
  // hills. The inner save and restore end the clip before the side panel is drawn.
  painter.setClipPath(G::continuousRect(picture, r));
  fill(picture, colour(R::accentSubtle));
  const qreal sun = 0.28 * h;
  painter.setBrush(colour(R::accent));
  painter.drawEllipse(QRectF(picture.left() + 0.62 * w, picture.bottom() - 0.52 * h - sun, sun, sun));
  painter.setBrush(colour(R::trackImage));
  // The ellipse is 0.5 h tall and ends 0.22 h below the picture, which leaves its top 0.28 h in
  // view.
  painter.drawEllipse(
      QRectF(picture.left() - 0.2 * w, picture.bottom() + 0.22 * h - 0.5 * h, 0.9 * w, 0.5 * h));
  // The second hill starts at 0.35 w and is 0.8 w wide, so it runs out past the right edge as the
  // first does past the left. Drawn later, it covers the first where they meet.
  painter.setBrush(colour(R::trackVideo));
  painter.drawEllipse(
      QRectF(picture.left() + 0.35 * w, picture.bottom() + 0.2 * h - 0.42 * h, 0.8 * w, 0.42 * h));
  painter.restore();

  // Side panel: heading, then three label and field rows.
  const qreal side = x0 + W - P;
  fill(QRectF(side, middle, P, M), colour(R::panel));
  fill(QRectF(side, middle, b, M), colour(R::border));
  const qreal inset = 0.1 * P;
  qreal y = middle + inset;
  fill(QRectF(side + inset, y, 0.5 * P, v), colour(R::textPrimary), r);
  y += v + 0.07 * M;
  const qreal rowWidth = P - 2 * inset;
  // In the 160 by 100 frame the first row starts 11.81 below the top of the panel and each takes
  // 10.99 with its gap. The three end at 44.78, inside the 57 available.
  for (int row = 0; row < 3; ++row) {
    const qreal rowHeight = 2 * v;
    fill(QRectF(side + inset, y + (rowHeight - 0.8 * v) / 2, 0.28 * P, 0.8 * v), colour(R::textMuted), r);
    const QRectF field(side + inset + 0.28 * P + 0.06 * P, y, rowWidth - 0.28 * P - 0.06 * P, rowHeight);
    // The first field gets the focus colour, so the picture shows one active field among resting
    // ones.
    fill(field, colour(row == 0 ? R::borderFocus : R::borderSubtle), r);
    // The border is the part of the larger shape left uncovered. The inner radius shrinks by b to
    // keep it even round the corners. At width 80 both r and b are 1, so the inner shape becomes a
    // plain rectangle.
    fill(field.adjusted(b, b, -b, -b), colour(R::input), std::max<qreal>(r - b, 0));
    y += rowHeight + 0.07 * M;
  }

  // Timeline.
  const qreal top = y0 + T + M;
  // With a left margin of 0.06 W, this width leaves the same margin on the right.
  const qreal Wt = 0.88 * W;
  fill(QRectF(x0, top, W, L), colour(R::panel));
  fill(QRectF(x0, top, W, b), colour(R::border));
  fill(QRectF(x0 + 0.06 * W + 0.08 * Wt, top + 0.1 * L, 0.62 * Wt, 0.14 * L), colour(R::rangeFill));
  const QRectF clip(x0 + 0.06 * W, top + 0.32 * L, 0.8 * Wt, 0.26 * L);
  fill(clip, colour(R::clipSelected), r);
  fill(clip.adjusted(b, b, -b, -b), colour(R::trackVideo), std::max<qreal>(r - b, 0));
  fill(QRectF(x0 + 0.06 * W + 0.3 * Wt, top + 0.68 * L, 0.34 * Wt, 0.18 * L), colour(R::trackText), r);
  // Drawn last so that it crosses the rest: at 0.46 Wt it lies within the range (0.08 to 0.70),
  // the clip (0 to 0.80) and the text (0.30 to 0.64).
  fill(QRectF(x0 + 0.06 * W + 0.46 * Wt, top + 0.08 * L, std::max(1.5 * b, 1.0), 0.86 * L),
       colour(R::playhead));
  painter.restore();
}

GThemeModeSwitch::GThemeModeSwitch(QWidget* parent) : QWidget(parent) {
  struct Choice {
    const char* title;
    const char* symbol;
    ZoetraThemeMode mode;
    const char* hint;
  };
  static constexpr Choice choices[] = {
      {"Light", "sun.max", ZoetraThemeMode::light, "Use the light mode of the current theme"},
      {"Dark", "moon", ZoetraThemeMode::dark, "Use the dark mode of the current theme"},
      {"System", "desktopcomputer", ZoetraThemeMode::system,
       "Switch between the current theme's light and dark mode with the system"},
  };
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  for (const Choice& choice : choices) {
    auto* button =
        new GButton(QString::fromUtf8(choice.title), QString::fromUtf8(choice.symbol), GButtonRole::ghost,
                    GButtonSize::small, false, [this, mode = choice.mode] { choose(mode); });
    button->setAccessibilityHint(QString::fromUtf8(choice.hint));
    // The mode travels with its button, so refresh() needs no second list kept in the same order.
    button->setProperty("zoetraMode", static_cast<int>(choice.mode));
    layout->addWidget(button, 0, Qt::AlignVCenter);
    buttons_.push_back(button);
  }
  layout->addStretch(1);
  connect(&manager(), &ZoetraThemeManager::themeDidChange, this, &GThemeModeSwitch::refresh);
  // Sets the buttons for the mode in force before any change is announced. Nobody can be connected
  // to darkChanged yet, which is why the picker reads the starting darkness itself.
  refresh();
}

void GThemeModeSwitch::choose(ZoetraThemeMode mode) {
  if (manager().mode() == mode) return;
  manager().selectMode(mode);
  // The palette is asked after the change because System does not say by itself whether the result
  // is dark. A listener may hear the same darkness more than once; the picker's setDark() ignores
  // repeats.
  emit darkChanged(manager().palette().isDark());
}

// The buttons follow the mode and not the darkness: under System only its own button is on,
// whichever palette is showing.
void GThemeModeSwitch::refresh() {
  for (GButton* button : buttons_)
    button->setOn(static_cast<ZoetraThemeMode>(button->property("zoetraMode").toInt()) == manager().mode());
  emit darkChanged(manager().palette().isDark());
}

// The card does not ask the manager for anything. Its family is fixed here, and the picker hands
// it the darkness and the current mark through setState(). The click only runs the given action.
GThemeCard::GThemeCard(ZoetraThemeFamily family, bool dark, bool isCurrent, int width,
                       std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent),
      family_(family),
      dark_(dark),
      isCurrent_(isCurrent),
      width_(std::max(width, 1)),
      hover_(new G::Transition(this)) {
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  GFocusRing::attach(*this, cornerRadius);
  G::followTheme(*this);
  // Each step of the hover transition repaints the card, which is what fades the border in and
  // out.
  connect(hover_, &G::Transition::changed, this, qOverload<>(&QWidget::update));
  connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
}

void GThemeCard::setState(bool dark, bool isCurrent) {
  if (dark == dark_ && isCurrent == isCurrent_) return;
  dark_ = dark;
  isCurrent_ = isCurrent;
  updateGeometry();
  update();
}

// The grid uses this same rectangle for the shadow, so the picture and its shadow keep to one
// size.
QRectF GThemeCard::thumbnailRect() const {
  return {0, 0, static_cast<qreal>(width_), GThemePicker::thumbnailHeight(width_)};
}

double GThemeCard::hoverProgress() const { return hover_->value(); }

QSize GThemeCard::sizeHint() const {
  // Measured in the heavier font whether or not the card is current, so choosing a card does not
  // change its height. The floor of 14 leaves room for the check mark.
  const qreal caption = std::max<qreal>(QFontMetricsF(captionFont(true)).height(), 14);
  return {width_,
          static_cast<int>(std::ceil(GThemePicker::thumbnailHeight(width_) + captionSpacing + caption))};
}

QString GThemeCard::accessibleName() const { return displayName(family_) + QStringLiteral(" theme"); }

void GThemeCard::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hovering_ = true;
  hover_->setTarget(true, ZoetraMotion::hover());
  // The shadow is the parent's to paint, so the parent has to be redrawn. It switches at once with
  // hovering_, while the border follows the slower transition.
  if (parentWidget()) parentWidget()->update();
}

void GThemeCard::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hovering_ = false;
  hover_->setTarget(false, ZoetraMotion::hover());
  if (parentWidget()) parentWidget()->update();
}

void GThemeCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& colours = G::palette();
  const QRectF thumbnail = thumbnailRect();
  const QPainterPath clip = G::continuousRect(thumbnail, cornerRadius);
  painter.save();
  painter.setClipPath(clip);
  // The thumbnail takes the colours of the card's own family and darkness; the ring and the
  // caption below use the palette in force.
  GThemeThumbnail::paint(painter, thumbnail, ZoetraThemeDefinition::table(ZoetraThemeID{family_, dark_}));
  painter.restore();
  if (isCurrent_) {
    painter.setPen(QPen(colours.accent(), 2));
    painter.setBrush(Qt::NoBrush);
    // A pen of 2 is centred on its path, so a path 1 px in covers exactly the outer 2 px of the
    // thumbnail. The radius is reduced by the same 1 px.
    painter.drawPath(G::continuousRect(thumbnail.adjusted(1, 1, -1, -1), cornerRadius - 1));
  } else {
    G::strokeInside(painter, thumbnail, cornerRadius,
                    G::mix(colours.borderSubtle(), colours.border(), hover_->value()));
  }

  const QRectF caption(2, thumbnail.bottom() + captionSpacing, width() - 4,
                       height() - thumbnail.bottom() - captionSpacing);
  const QFont font = captionFont(isCurrent_);
  const QFontMetricsF metrics(font);
  const QString name = displayName(family_);
  painter.setFont(font);
  painter.setPen(isCurrent_ ? colours.textPrimary() : colours.textSecondary());
  // The 18 is the 4 px gap and the 14 px check mark. On a current card 100 wide the caption has
  // 96, the name at most 78, and the mark then runs from 84 to 98, the caption's right edge. After
  // a shorter name it follows directly.
  const qreal textWidth = std::min(metrics.horizontalAdvance(name), caption.width() - (isCurrent_ ? 18 : 0));
  painter.drawText(QRectF(caption.left(), caption.top(), textWidth, caption.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   metrics.elidedText(name, Qt::ElideRight, textWidth));
  if (isCurrent_)
    G::paintIcon(painter, QRectF(caption.left() + textWidth + 4, caption.center().y() - 7, 14, 14),
                 QStringLiteral("checkmark.circle.fill"), colours.accent());
}

GThemePicker::GThemePicker(int width, int columns, QWidget* parent)
    : QWidget(parent), columns_(std::max(columns, 1)), dark_(manager().palette().isDark()) {
  G::installWidgetLayer();
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(stackSpacing);
  switch_ = new GThemeModeSwitch;
  stack->addWidget(switch_, 0, Qt::AlignLeft);

  const int cw = cardWidth(width, columns_);
  // Made before the cards exist; it keeps a reference to cards_ and sees them as they are added.
  auto* grid = new CardGrid(cards_);
  auto* cells = new QGridLayout(grid);
  cells->setContentsMargins(gridInset, gridInset, gridInset, gridInset);
  cells->setHorizontalSpacing(gridSpacing);
  cells->setVerticalSpacing(gridSpacing);
  const auto layoutRows = rows(columns_);
  for (std::size_t r = 0; r < layoutRows.size(); ++r) {
    for (int c = 0; c < columns_; ++c) {
      if (static_cast<std::size_t>(c) < layoutRows[r].size()) {
        const ZoetraThemeFamily family = layoutRows[r][static_cast<std::size_t>(c)];
        auto* card = new GThemeCard(family, dark_, family == manager().family(), cw,
                                    [this, family] { select(family); });
        // The layout makes the card a child of the grid, which owns it from then on. The pointer
        // kept in cards_ is for updates and shadows only.
        cells->addWidget(card, static_cast<int>(r), c, Qt::AlignTop | Qt::AlignHCenter);
        cards_.push_back(card);
      } else {
        // Fillers stand in where the last row runs out of families. They hold the column at card
        // width even when there are fewer families than columns.
        auto* filler = new QWidget;
        filler->setFixedSize(cw, 1);
        cells->addWidget(filler, static_cast<int>(r), c, Qt::AlignTop | Qt::AlignHCenter);
        fillers_.push_back(filler);
      }
    }
  }
  stack->addWidget(grid, 0, Qt::AlignLeft);
  stack->addStretch(1);

  connect(switch_, &GThemeModeSwitch::darkChanged, this, &GThemePicker::setDark);
  // A change of family that keeps the darkness does not get past setDark(), so the cards also
  // listen to the manager directly.
  connect(&manager(), &ZoetraThemeManager::themeDidChange, this, &GThemePicker::refresh);
}

// Takes off the two outer insets and the gaps between columns, then rounds down so that the cards
// never need more than the width. A room of 301 for 3 columns gives 100 each and leaves 1 px over.
int GThemePicker::cardWidth(int width, int columns) {
  columns = std::max(columns, 1);
  const double room =
      static_cast<double>(width) - 2 * gridInset - static_cast<double>(columns - 1) * gridSpacing;
  return std::max(static_cast<int>(std::floor(room / columns)), 1);
}

std::vector<std::vector<ZoetraThemeFamily>> GThemePicker::rows(int columns) {
  columns = std::max(columns, 1);
  std::vector<std::vector<ZoetraThemeFamily>> result;
  for (std::size_t i = 0; i < allThemeFamilies.size(); ++i) {
    // Index 0 always opens a row, so back() has one to add to. Five families in two columns would
    // give rows of 2, 2 and 1.
    if (i % static_cast<std::size_t>(columns) == 0) result.emplace_back();
    result.back().push_back(allThemeFamilies[i]);
  }
  return result;
}

void GThemePicker::select(ZoetraThemeFamily family) {
  // The darkness the cards show is what the person picked; keep it across the family change.
  const bool wanted = dark_;
  // The wish had to be copied before this call, because a themeDidChange runs refresh(), which
  // overwrites dark_ with the new palette's darkness.
  manager().selectFamily(family);
  // The mode is touched only when the darkness came out different. If System already gives the
  // wanted one, this method leaves it chosen.
  if (manager().palette().isDark() != wanted)
    manager().selectMode(wanted ? ZoetraThemeMode::dark : ZoetraThemeMode::light);
}

// The argument only decides whether there is something to do; refresh() then reads the darkness
// from the manager again, and that is the value kept.
void GThemePicker::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  refresh();
}

void GThemePicker::refresh() {
  dark_ = manager().palette().isDark();
  for (GThemeCard* card : cards_) card->setState(dark_, card->family() == manager().family());
  // A card repaints its own area alone, but the shadows around it depend on which card is current,
  // so the whole picker is redrawn.
  update();
}

}  // namespace zoetra
