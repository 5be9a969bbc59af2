// The segmented control: track, segments and the marking spring.
#include "DesignSystem/Components/GSegmented.h"

#include <QPainter>
#include <cmath>

#include "DesignSystem/Components/GFocusRing.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

// Runs a row of titled buttons inside one rounded track and fades a mark onto the chosen one. A
// click reaches the control's write by index, which stores that option's value, retargets the
// marks and then emits the signal; setSelection does the same without the signal. Segments hold no
// choice of their own: they compare their option's value with the control's selection, so the
// selection has to be stored before the marks are synced. Positions are worked out by hand from
// the segments' size hints, again on each resize.
GSegment::GSegment(int index, const QString& title, GSegmented& control)
    : QAbstractButton(&control), index_(index), control_(control), mark_(new G::Transition(this)) {
  setText(title);
  // Reached with Tab and chosen with Space, as a row of linked buttons is; a click leaves the focus
  // where it was.
  setFocusPolicy(Qt::TabFocus);
  GFocusRing::attach(*this, 4);
  // The mark is only a number until it is painted, so each step of the transition has to ask for a
  // repaint.
  connect(mark_, &G::Transition::changed, this, qOverload<>(&QWidget::update));
  connect(this, &QAbstractButton::clicked, this, [this] { control_.write(index_); });
  // This already reads the control's options and selection, so the control must have both in place
  // before it makes its segments.
  syncMark(false);
}

// Compared by value, not by index: options with equal values are marked together, and a selection
// that matches no option leaves the whole row unmarked.
bool GSegment::selected() const { return control_.options()[index_].first == control_.selection(); }

double GSegment::markProgress() const { return mark_->value(); }

void GSegment::syncMark(bool animated) {
  mark_->setTarget(selected(), animated ? ZoetraMotion::interaction() : std::nullopt);
}

QSize GSegment::sizeHint() const {
  const bool compact = control_.compact();
  const QFontMetricsF metrics(G::font(GSegmented::fontSize(compact), G::FontWeight::medium));
  // Rounded up, so a fraction of a pixel never cuts the title: 30.2 px of text in the compact size
  // needs 30.2 + 16 = 46.2 and gets 47.
  return {static_cast<int>(
              std::ceil(metrics.horizontalAdvance(text()) + 2 * GSegmented::horizontalPadding(compact))),
          static_cast<int>(std::ceil(metrics.height() + 2 * GSegmented::verticalPadding(compact)))};
}

void GSegment::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& colours = G::palette();
  if (!isEnabled()) painter.setOpacity(GSegmented::disabledOpacity);
  // Both the fill's alpha and the text colour follow this one value, held to 0 ... 1 so a mark
  // past its target cannot push either out of range.
  const double t = std::clamp(mark_->value(), 0.0, 1.0);
  if (t > 0)
    painter.fillPath(G::continuousRect(QRectF(rect()), 4), G::withAlpha(colours.surfaceElevated(), t));
  painter.setFont(G::font(GSegmented::fontSize(control_.compact()), G::FontWeight::medium));
  painter.setPen(G::mix(colours.textSecondary(), colours.accent(), t));
  painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}

GSegmented::GSegmented(const QString& label, QVariant selection, QList<Option> options, bool compact,
                       QWidget* parent)
    : QWidget(parent),
      label_(label),
      selection_(std::move(selection)),
      options_(std::move(options)),
      compact_(compact) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  G::followTheme(*this);
  // The index given here stays valid for the segment's life, as the options are not changed after
  // construction.
  for (int i = 0; i < options_.size(); ++i) segments_.append(new GSegment(i, options_[i].second, *this));
  layoutSegments();
}

void GSegmented::setSelection(const QVariant& value) {
  selection_ = value;
  // Every segment is synced, since the one losing the mark has to fade out while the new one fades
  // in.
  for (GSegment* segment : segments_) segment->syncMark(true);
}

void GSegmented::write(int index) {
  if (!isEnabled()) return;
  // Stored before the signal, so a receiver that asks for the selection already gets the new
  // value.
  setSelection(options_[index].first);
  emit selectionWritten(selection_);
}

QSize GSegmented::sizeHint() const {
  // Padding at both ends plus a gap before each segment but the first: widths of 40, 50 and 60
  // give 4 + 150 + 4 = 158.
  qreal width = 2 * trackPadding, height = 0;
  for (int i = 0; i < segments_.size(); ++i) {
    const QSize segment = segments_[i]->sizeHint();
    width += segment.width() + (i > 0 ? segmentSpacing : 0);
    height = std::max<qreal>(height, segment.height());
  }
  return {static_cast<int>(width), static_cast<int>(height + 2 * trackPadding)};
}

void GSegmented::resizeEvent(QResizeEvent*) { layoutSegments(); }

void GSegmented::layoutSegments() {
  qreal x = trackPadding;
  const int inner = std::max(0, height() - 2 * static_cast<int>(trackPadding));
  // A row narrower than the hint takes the shortfall from every segment's padding alike, so the
  // last one never runs past the track.
  const int count = static_cast<int>(segments_.size());
  const int shortfall = width() > 0 && count > 0 ? std::max(0, sizeHint().width() - width()) : 0;
  for (int i = 0; i < count; ++i) {
    GSegment* segment = segments_[i];
    const QSize hint = segment->sizeHint();
    // The remainder of the division goes to the first segments, one pixel each: 7 px short over
    // three segments takes 3, 2 and 2.
    const int narrowed = hint.width() - shortfall / count - (i < shortfall % count ? 1 : 0);
    segment->setGeometry(static_cast<int>(x), static_cast<int>(trackPadding), narrowed,
                         std::max(inner, hint.height()));
    x += narrowed + segmentSpacing;
  }
}

void GSegmented::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& colours = G::palette();
  if (!isEnabled()) painter.setOpacity(disabledOpacity);
  const QRectF track(rect());
  painter.fillPath(G::continuousRect(track, 6), G::withAlpha(colours.surface(), 0.92));
  G::strokeInside(painter, track, 6, colours.border());
}

}  // namespace zoetra
