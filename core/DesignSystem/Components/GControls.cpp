// Check box, switch, disclosure, badge, status line, progress bar and spinner.
#include "DesignSystem/Components/GControls.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

#include "DesignSystem/Components/GFocusRing.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Motion/MotionAnimation.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"

namespace zoetra {

namespace {

// Sizes and paints the small controls from the current palette, with text measured in the same
// font it is drawn in. Toggles and the disclosure keep their logical state apart from the drawn
// one: a change sets a target on a G::Transition, whose changed signal brings the in-between value
// to the screen. The toggle base applies the disabled opacity and leaves the rest to paintToggle,
// while the disclosure drives both its chevron and its content's opacity from one transition. The
// spinner instead has a looping animation, paused while hidden and stopped under reduced motion.
QFont sans(qreal size, G::FontWeight weight = G::FontWeight::regular) { return G::font(size, weight); }

}  // namespace

// Toggles ----------------------------------------------------------------------------------------

GToggleBase::GToggleBase(const QString& title, bool on, QWidget* parent)
    : QAbstractButton(parent), title_(title), on_(new G::Transition(this)) {
  setCheckable(true);
  // Done before toggled is connected below, so the starting state emits no isOnChanged and starts
  // no motion.
  setChecked(on);
  on_->setTarget(on, std::nullopt);
  setFocusPolicy(Qt::StrongFocus);
  GFocusRing::attach(*this);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  G::followTheme(*this);
  connect(on_, &G::Transition::changed, this, qOverload<>(&QWidget::update));
  // Clicks and setOn both arrive here, and only when the state really changes. isOnChanged goes
  // out at once, while the drawn value is still on its way.
  connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
    on_->setTarget(checked, ZoetraMotion::interaction());
    emit isOnChanged(checked);
  });
}

double GToggleBase::onProgress() const { return on_->value(); }

void GToggleBase::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Set before paintToggle so that it covers the whole control; a subclass that changes the
  // opacity has to multiply into it.
  if (!isEnabled()) painter.setOpacity(disabledOpacity);
  paintToggle(painter, G::palette(), on_->value());
}

GCheckbox::GCheckbox(const QString& title, bool on, QWidget* parent) : GToggleBase(title, on, parent) {}

// A 50-px title gives 16 + 8 + 50 = 74; without a title the gap goes too and only the box remains.
QSize GCheckbox::sizeHint() const {
  const QFontMetricsF metrics(sans(12));
  const qreal text = title_.isEmpty() ? 0 : spacing + metrics.horizontalAdvance(title_);
  return {ceilInt(boxSize + text), ceilInt(std::max<qreal>(boxSize, metrics.height()))};
}

void GCheckbox::paintToggle(QPainter& painter, const ZoetraPalette& colours, double on) {
  const QRectF box(0, (height() - boxSize) / 2, boxSize, boxSize);
  // Keeps a transition value outside 0 to 1 from reaching the colour mixes and the opacity.
  const double t = std::clamp(on, 0.0, 1.0);
  painter.fillPath(G::continuousRect(box, 4), G::mix(colours.input(), colours.accent(), t));
  G::strokeInside(painter, box, 4, G::mix(colours.border(), colours.accent(), t));
  if (t > 0) {
    painter.save();
    // setOpacity replaces the current value, so the product is needed to keep the disabled look:
    // halfway on and disabled gives 0.45 × 0.5 = 0.225.
    painter.setOpacity(painter.opacity() * t);
    G::paintIcon(painter, QRectF(box.center() - QPointF(5, 5), QSizeF(10, 10)), QStringLiteral("checkmark"),
                 colours.textInverse());
    painter.restore();
  }
  if (title_.isEmpty()) return;
  painter.setFont(sans(12));
  painter.setPen(colours.textPrimary());
  painter.drawText(QRectF(boxSize + spacing, 0, width() - boxSize - spacing, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
}

GSwitch::GSwitch(const QString& title, bool on, bool labelHidden, QWidget* parent)
    : GToggleBase(title, on, parent), labelHidden_(labelHidden) {}

// The knob travels 30 - 14 - 4 = 12 px, so it sits at 2 when off, 8 halfway and 14 when on. The
// progress is not clamped here, so a value past 1 would carry the knob past 14 while the colours
// stay at their end.
qreal GSwitch::knobX() const { return 2 + (trackWidth - knobSize - 4) * onProgress(); }

QSize GSwitch::sizeHint() const {
  const QFontMetricsF metrics(sans(12, G::FontWeight::medium));
  const qreal text = labelHidden_ || title_.isEmpty() ? 0 : spacing + metrics.horizontalAdvance(title_);
  // Only a hidden label drops the text height; a switch with an empty title still reserves a line.
  return {ceilInt(trackWidth + text),
          ceilInt(std::max<qreal>(trackHeight, labelHidden_ ? 0 : metrics.height()))};
}

void GSwitch::paintToggle(QPainter& painter, const ZoetraPalette& colours, double on) {
  const double t = std::clamp(on, 0.0, 1.0);
  const QRectF track(0, (height() - trackHeight) / 2, trackWidth, trackHeight);
  painter.fillPath(G::capsule(track), G::mix(colours.input(), colours.accent(), t));
  // The outline fades out by alpha alone as the accent fills the track, keeping its own hue on the
  // way.
  G::strokeInside(painter, track, trackHeight / 2,
                  G::mix(colours.border(), G::withAlpha(colours.border(), 0), t));
  const QRectF knob(knobX(), track.top() + 2, knobSize, knobSize);
  painter.setPen(Qt::NoPen);
  // The shadow is the same circle 1 px lower, drawn first so that the knob covers all but its
  // lower edge.
  painter.setBrush(G::withAlpha(colours.shadow(), 0.35));
  painter.drawEllipse(knob.translated(0, 1));
  painter.setBrush(G::mix(colours.textMuted(), colours.surfaceElevated(), t));
  painter.drawEllipse(knob);
  if (labelHidden_ || title_.isEmpty()) return;
  painter.setFont(sans(12, G::FontWeight::medium));
  painter.setPen(colours.textSecondary());
  painter.drawText(QRectF(trackWidth + spacing, 0, width() - trackWidth - spacing, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
}

// Disclosure -------------------------------------------------------------------------------------

GDisclosure::GDisclosure(const QString& title, bool initiallyExpanded, QWidget* content, QWidget* parent)
    : QWidget(parent),
      expanded_(initiallyExpanded),
      header_(new GDisclosureHeader(title, *this)),
      box_(new QWidget),
      content_(content ? content : new QWidget),
      fade_(new QGraphicsOpacityEffect(box_)),
      turn_(new G::Transition(this)) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);
  stack->addWidget(header_, 0, Qt::AlignLeft);
  // Adding content_ to this layout makes box_ its parent, and adding box_ to the outer one makes
  // the disclosure the parent of box_, so both are deleted with it. A null content was replaced by
  // an empty widget, which keeps content() valid.
  auto* inner = new QVBoxLayout(box_);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(10);
  // Content takes the width it is given, as any stack's content does; fixed-size content keeps its
  // own width at the leading edge.
  inner->addWidget(content_);
  stack->addWidget(box_);
  box_->setGraphicsEffect(fade_);
  // Starts settled in either state: no motion, and the effect enabled only when collapsed.
  turn_->setTarget(expanded_, std::nullopt);
  fade_->setOpacity(expanded_ ? 1 : 0);
  fade_->setEnabled(!expanded_);
  // Has to follow the addWidget that gives box_ its parent: a parentless widget made visible would
  // open as a window of its own.
  box_->setVisible(expanded_);
  // Runs as the transition moves. The hiding step tests expanded_ as well as the value, so a
  // disclosure opened again while its fade is near 0 keeps its content.
  connect(turn_, &G::Transition::changed, this, [this] {
    const double t = std::clamp(turn_->value(), 0.0, 1.0);
    fade_->setOpacity(t);
    // Drawn through the effect only while fading: settled content paints directly.
    fade_->setEnabled(t < 1);
    header_->update();
    // Gone from the layout only once faded out.
    if (!expanded_ && turn_->value() <= 0) box_->hide();
  });
  connect(header_, &QAbstractButton::clicked, this, &GDisclosure::toggle);
}

// The state flips first because the transition's handler and the header's accessible value both
// read it. When opening, the box is shown before the fade so there is something to fade in; when
// closing, it stays in the layout until the handler hides it.
void GDisclosure::toggle() {
  expanded_ = !expanded_;
  if (expanded_) box_->show();
  turn_->setTarget(expanded_, ZoetraMotion::item());
  header_->update();
  // The event is built only when an assistive tool is listening; it carries the value after the
  // flip.
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(header_, header_->accessibleValue());
    QAccessible::updateAccessibility(&event);
  }
}

// Follows the transition directly: halfway gives 45 degrees.
qreal GDisclosure::chevronAngle() const { return 90 * turn_->value(); }

// A disabled effect is not applied, so the content then counts as fully opaque whatever opacity
// the effect holds. The result is also 0 while an ancestor is hidden, because isVisible covers the
// whole chain.
qreal GDisclosure::contentOpacity() const {
  if (!box_->isVisible()) return 0;
  return fade_->isEnabled() ? fade_->opacity() : 1;
}

GDisclosureHeader::GDisclosureHeader(const QString& title, GDisclosure& disclosure)
    : QAbstractButton(&disclosure), disclosure_(disclosure) {
  setText(title);
  setFocusPolicy(Qt::StrongFocus);
  GFocusRing::attach(*this, 4);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  G::followTheme(*this);
}

QSize GDisclosureHeader::sizeHint() const {
  const QFontMetricsF metrics(sans(12));
  // 12 for the chevron and a gap of 4 make the 16 at which paintEvent starts the title.
  return {ceilInt(12 + 4 + metrics.horizontalAdvance(text())),
          ceilInt(std::max<qreal>(12, metrics.height()))};
}

QString GDisclosureHeader::accessibleValue() const {
  return disclosure_.expanded() ? QStringLiteral("Expanded") : QStringLiteral("Collapsed");
}

void GDisclosureHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& colours = G::palette();
  const QRectF chevron(0, (height() - 12) / 2.0, 12, 12);
  painter.save();
  // Moves the origin to the chevron's centre so that it turns in place; the icon is then drawn
  // from -6 to 6 around it. The restore has to come before the title, which would turn as well
  // otherwise.
  painter.translate(chevron.center());
  painter.rotate(disclosure_.chevronAngle());
  G::paintIcon(painter, QRectF(-6, -6, 12, 12), QStringLiteral("chevron.right"), colours.textMuted());
  painter.restore();
  painter.setFont(sans(12));
  painter.setPen(colours.textSecondary());
  painter.drawText(QRectF(16, 0, width() - 16, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

// Tones, badge, status line -------------------------------------------------------------------------

QColor GTone::badgeColor(const ZoetraPalette& palette, GBadgeTone tone) {
  // There is no default case, so compilers that check enum switches can point out a tone added
  // without a colour. The return after the switch covers values outside the enum.
  switch (tone) {
    case GBadgeTone::neutral:
      return palette.textSecondary();
    case GBadgeTone::success:
      return palette.success();
    case GBadgeTone::warning:
      return palette.warning();
    case GBadgeTone::error:
      return palette.error();
    case GBadgeTone::info:
      return palette.info();
    case GBadgeTone::accent:
      return palette.accent();
  }
  return palette.textSecondary();
}

// Differs from the badge only for neutral, which is muted here.
QColor GTone::statusColor(const ZoetraPalette& palette, GBadgeTone tone) {
  return tone == GBadgeTone::neutral ? palette.textMuted() : badgeColor(palette, tone);
}

std::optional<QString> GTone::statusIcon(GBadgeTone tone) {
  switch (tone) {
    case GBadgeTone::success:
      return QStringLiteral("checkmark.circle");
    case GBadgeTone::warning:
      return QStringLiteral("exclamationmark.triangle");
    case GBadgeTone::error:
      return QStringLiteral("xmark.octagon");
    case GBadgeTone::info:
      return QStringLiteral("info.circle");
    default:
      return std::nullopt;
  }
}

GBadge::GBadge(const QString& text, GBadgeTone tone, std::optional<QString> systemImage, QWidget* parent)
    : QWidget(parent), text_(text), tone_(tone), systemImage_(std::move(systemImage)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  G::followTheme(*this);
}

// A 30-px text with an icon gives 6 + 12 + 3 + 30 + 6 = 57. The offsets match those in paintEvent.
QSize GBadge::sizeHint() const {
  const QFontMetricsF metrics(sans(11, G::FontWeight::medium));
  const qreal icon = systemImage_ ? 12 + 3 : 0;
  return {ceilInt(6 + icon + metrics.horizontalAdvance(text_) + 6),
          ceilInt(2 + std::max<qreal>(systemImage_ ? 12 : 0, metrics.height()) + 2)};
}

void GBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = GTone::badgeColor(G::palette(), tone_);
  G::strokeInside(painter, QRectF(rect()), 2, G::withAlpha(colour, 0.7));
  qreal x = 6;
  if (systemImage_) {
    G::paintIcon(painter, QRectF(x, (height() - 12) / 2.0, 12, 12), *systemImage_, colour);
    x += 12 + 3;
  }
  painter.setFont(sans(11, G::FontWeight::medium));
  painter.setPen(colour);
  painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   text_);
}

GStatusLine::GStatusLine(const QString& text, GBadgeTone tone, QWidget* parent)
    : QWidget(parent), text_(text), tone_(tone) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  G::followTheme(*this);
}

void GStatusLine::setText(const QString& text) {
  text_ = text;
  // New text can need a different number of lines, so the layout has to ask for the height again;
  // a repaint alone would keep the old one.
  updateGeometry();
  update();
}

// 16 for tones with an icon, 0 for neutral and accent. Measuring and painting both use this, so
// the text wraps at the same width in each.
qreal GStatusLine::textLeft() const { return GTone::statusIcon(tone_) ? iconSize + spacing : 0; }

// Wraps the text in the width left beside the icon, taken as at least 1, with a height limit too
// large to matter. The result is never less than one line or the icon, so empty text still keeps
// its line.
int GStatusLine::heightForWidth(int width) const {
  const QFontMetricsF metrics(sans(11));
  const qreal room = std::max<qreal>(1, width - textLeft());
  const QRectF text = metrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, text_);
  return ceilInt(std::max({text.height(), metrics.height(), GTone::statusIcon(tone_) ? iconSize : 0.0}));
}

QSize GStatusLine::sizeHint() const {
  const QFontMetricsF metrics(sans(11));
  // The extra pixel is slack against rounding, so text given its natural width stays on one line.
  const int width = ceilInt(textLeft() + metrics.horizontalAdvance(text_) + 1);
  return {width, heightForWidth(width)};
}

// Leaves 24 px for text, so the minimum width is 40 with an icon and 24 without.
QSize GStatusLine::minimumSizeHint() const {
  return {ceilInt(textLeft() + 24), heightForWidth(ceilInt(textLeft() + 24))};
}

void GStatusLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = GTone::statusColor(G::palette(), tone_);
  const QFont font = sans(11);
  const QFontMetricsF metrics(font);
  if (const std::optional<QString> icon = GTone::statusIcon(tone_)) {
    // Centred on the first line, which is where the first baseline sits.
    const qreal top = (metrics.height() - iconSize) / 2;
    G::paintIcon(painter, QRectF(0, top, iconSize, iconSize), *icon, colour);
  }
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(QRectF(textLeft(), 0, width() - textLeft(), height()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
}

// Progress -------------------------------------------------------------------------------------------

GProgressBar::GProgressBar(double fraction, const QString& label, QWidget* parent)
    : QWidget(parent), fraction_(clampFraction(fraction)), label_(label) {
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  G::followTheme(*this);
}

double GProgressBar::clampFraction(double fraction) {
  // Negated on purpose: comparisons with NaN are false, so a test for fraction <= 0 would let NaN
  // through to the std::min below.
  if (!(fraction > 0)) return 0;
  return std::min(fraction, 1.0);
}

int GProgressBar::percent(double fraction) {
  // Truncation keeps 100 for a bar that is full to within the tolerance: 0.999 reads 99.
  return static_cast<int>(std::trunc(clampFraction(fraction) * 100 + 1e-9));
}

void GProgressBar::setFraction(double fraction) {
  fraction_ = clampFraction(fraction);
  update();
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(this, accessibleValue());
    QAccessible::updateAccessibility(&event);
  }
}

// On a 200-px bar 0.5 fills 100 px, while 0.01 would be 2 px and is raised to 4. A fraction of 0
// therefore also shows 4 px, as wide as the bar is high, which makes a round dot.
qreal GProgressBar::fillWidth() const { return std::max(width() * fraction_, minimumFill); }

QString GProgressBar::accessibleValue() const {
  return QString::number(percent(fraction_)) + QStringLiteral(" percent");
}

void GProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& colours = G::palette();
  // height is the class constant here, hiding QWidget::height().
  painter.fillPath(G::capsule(QRectF(0, 0, width(), height)), colours.borderSubtle());
  painter.fillPath(G::capsule(QRectF(0, 0, fillWidth(), height)), colours.accent());
}

GSpinner::GSpinner(QWidget* parent) : QWidget(parent) {
  setFixedSize(side, side);
  turn_.setStartValue(0.0);
  // 360 draws the same as 0, so the endless loop has no visible jump.
  turn_.setEndValue(360.0);
  turn_.setDuration(1000);
  turn_.setLoopCount(-1);
  connect(&turn_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  connect(&ZoetraThemeManager::shared(), &ZoetraThemeManager::themeDidChange, this, [this] {
    sync();
    update();
  });
  sync();
}

// A stopped animation keeps its last value, so 0 is returned explicitly to draw the still ring
// upright; a paused one reports the angle it was held at.
qreal GSpinner::angle() const {
  return turn_.state() == QAbstractAnimation::Stopped ? 0 : turn_.currentValue().toDouble();
}

// Only a stopped turn is started, so calling this again does not restart a running or paused one.
// Started on a spinner that is not visible, as in the constructor, it is paused at once and waits
// for showEvent without ticking.
void GSpinner::sync() {
  if (ZoetraMotion::reduceMotion()) {
    turn_.stop();
  } else if (turn_.state() == QAbstractAnimation::Stopped) {
    turn_.start();
    if (!isVisible()) turn_.pause();
  }
  update();
}

void GSpinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Resumed before sync, which leaves a paused turn as it is. sync then stops the turn if motion
  // has been reduced meanwhile, or starts one that was stopped.
  if (turn_.state() == QAbstractAnimation::Paused) turn_.resume();
  sync();
}

void GSpinner::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Qt warns when a stopped animation is paused, hence the test; under reduced motion the turn is
  // already stopped.
  if (turn_.state() == QAbstractAnimation::Running) turn_.pause();
}

// Turns the whole coordinate system about the centre and draws a fixed arc in it. Qt takes arc
// angles in sixteenths of a degree, negative being clockwise: the start is -864, or 54 degrees,
// and the span -4896, or 306 degrees.
void GSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(side / 2.0, side / 2.0);
  painter.rotate(angle());
  // 7 - 1 = 6: the pen is centred on the path, so half its width is taken off to keep the stroke
  // inside the 14-px square.
  const qreal r = side / 2.0 - lineWidth / 2;
  QPen pen(G::palette().accent(), lineWidth);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // 85 % of the ring, the gap at the start of the path (three o'clock, going clockwise on screen).
  painter.drawArc(QRectF(-r, -r, 2 * r, 2 * r), static_cast<int>(-0.15 * 360 * 16),
                  static_cast<int>(-0.85 * 360 * 16));
}

}  // namespace zoetra
