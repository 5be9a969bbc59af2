// The transport bar and its playhead clock text.
#include "Views/Transport/TransportBar.h"

#include <QBoxLayout>
#include <QPainter>
#include <cmath>

#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Transport/Timecode.h"
#include "App/Model/Transport/TransportSlice.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Views/Transport/ButtonCommand.h"
#include "Views/Transport/RangeScrubber.h"

namespace zoetra {

namespace {

// Builds the bar's row of buttons, scrubber and clock text, and keeps the button faces in step
// with the model. Clicks go to the model, and the play and auto-key faces change only when its
// signals call syncPlay and syncAutoKey, so a change made elsewhere shows here too. The clock text
// listens to the playhead clock directly and repaints without involving the bar.
QFont clockFont() { return G::font(12, G::FontWeight::medium, true); }

}  // namespace

// ---- PlayheadClockText

PlayheadClockText::PlayheadClockText(PlayheadClock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
  // The size is fixed once from the font's height and the constant width, so a longer time never
  // triggers a new layout.
  setFixedSize(sizeHint());
  // Opaque on the bar's panel colour, so a playhead tick repaints this text and not the bar.
  setAttribute(Qt::WA_OpaquePaintEvent);
  G::followTheme(*this);
  connect(&clock, &PlayheadClock::timeChanged, this, qOverload<>(&QWidget::update));
}

// Both the painting and the accessible value go through this, so they show the same time.
QString PlayheadClockText::text() const { return Timecode::clock(clock_.time()); }

QSize PlayheadClockText::sizeHint() const {
  // The height is rounded up, because cutting a fractional font height down could clip the glyphs.
  return {textWidth, static_cast<int>(std::ceil(QFontMetricsF(clockFont()).height()))};
}

void PlayheadClockText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // An opaque widget has to fill its whole area itself, or the previous digits would remain under
  // the new ones.
  painter.fillRect(rect(), G::palette().panel());
  painter.setFont(clockFont());
  painter.setPen(G::palette().textSecondary());
  painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text());
}

// ---- TransportBar

TransportBar::TransportBar(TransportSlice& model, QWidget* parent) : GPanel(nullptr, parent), model_(model) {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(inset, 0, inset, 0);
  row->setSpacing(spacing);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  // The actions capture this, which holds because the buttons end up inside the bar and do not
  // outlive it.
  previous_ = new GIconButton(QStringLiteral("backward.frame.fill"), QStringLiteral("Previous frame"),
                              GButtonRole::ghost, GButtonSize::small, false,
                              buttonCommand(model, "nav.stepPrev", [this] { model_.step(-1); }));
  play_ = new GIconButton(QStringLiteral("play.fill"), QStringLiteral("Play"), GButtonRole::ghost,
                          GButtonSize::small, false,
                          buttonCommand(model, "playback.toggle", [this] { model_.togglePlay(); }));
  next_ = new GIconButton(QStringLiteral("forward.frame.fill"), QStringLiteral("Next frame"),
                          GButtonRole::ghost, GButtonSize::small, false,
                          buttonCommand(model, "nav.stepNext", [this] { model_.step(1); }));
  // The hint tooltip sits on a view around the button, where the button's built-in one gives way.
  autoKeyHolder_ = new QWidget;
  auto* holderLayout = new QHBoxLayout(autoKeyHolder_);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  // The flag is read at the click, not when the button is made, so each click reverses the model's
  // current state. Unlike the three buttons before it, this one is not wrapped in buttonCommand.
  autoKey_ = new GIconButton(QStringLiteral("record.circle"), QStringLiteral("Auto-key"), GButtonRole::ghost,
                             GButtonSize::small, false, [this] { model_.setAutoKey(!model_.autoKey()); });
  holderLayout->addWidget(autoKey_);
  // The list type is spelled out because the pointers have different types, from which no common
  // element type can be deduced.
  for (QWidget* button : std::initializer_list<QWidget*>{previous_, play_, next_, autoKeyHolder_})
    buttons->addWidget(button);
  // Until this call the buttons' layout belongs to no widget. Adding it to the row makes body the
  // parent of the widgets in it.
  row->addLayout(buttons);

  auto* rule = new GRule(true);
  rule->setFixedHeight(ruleHeight);
  row->addWidget(rule, 0, Qt::AlignVCenter);
  scrubber_ = new RangeScrubber(model);
  // The scrubber alone has a stretch factor, so it takes the width left over by the fixed parts.
  row->addWidget(scrubber_, 1, Qt::AlignVCenter);
  clockText_ = new PlayheadClockText(model.clock());
  row->addWidget(clockText_, 0, Qt::AlignVCenter);
  setContent(body);
  setFixedHeight(barHeight);

  connect(&model, &TransportSlice::isPlayingChanged, this, &TransportBar::syncPlay);
  connect(&model, &TransportSlice::autoKeyChanged, this, &TransportBar::syncAutoKey);
  // The signals report later changes only, so both faces are set once from the current state. This
  // has to follow the creation of the buttons, which the two methods dereference.
  syncPlay();
  syncAutoKey();
}

QSize TransportBar::sizeHint() const { return {600, barHeight}; }

void TransportBar::syncPlay() {
  const bool playing = model_.isPlaying();
  // The icon and label name what a click will do, not the current state: a playing model shows
  // Pause.
  play_->setSystemImage(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
  play_->setLabel(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

void TransportBar::syncAutoKey() {
  const bool on = model_.autoKey();
  autoKey_->setSystemImage(on ? QStringLiteral("record.circle.fill") : QStringLiteral("record.circle"));
  autoKey_->setLabel(on ? QStringLiteral("Stop auto-keying") : QStringLiteral("Auto-key"));
  autoKey_->setRole(on ? GButtonRole::danger : GButtonRole::ghost);
  const QString hint = on ? QStringLiteral("Auto-key is on: changes at the playhead add keyframes")
                          : QStringLiteral("Auto-key: changes at the playhead add keyframes");
  // The tooltip is replaced only when its text differs, so a repeated sync with the same flag
  // leaves it alone. On the first call there is none yet, and one is attached. The old one is
  // deleted first, so the holder does not carry two.
  if (GTooltip* old = GTooltip::of(*autoKeyHolder_); !old || old->text() != hint) {
    delete old;
    GTooltip::attach(*autoKeyHolder_, hint, true);
  }
  // The tooltip sits on the holder, so the button itself is given the same text for accessibility.
  autoKey_->setAccessibilityHint(hint);
}

}  // namespace zoetra

#include "moc_TransportBar.cpp"
