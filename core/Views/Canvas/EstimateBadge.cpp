// The estimate badge's four faces.
#include "Views/Canvas/EstimateBadge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "App/Model/Transport/Timecode.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

namespace {

// Shows a file size estimate as one row: a text, with an icon or a spinner before it depending on
// the state's kind. setState is the one way in after construction; it stores a copy, switches the
// spinner and asks for a new layout and a repaint. The size hint and the painting both build on
// the same font, text and left offset, so the width asked for matches what is drawn. The spinner
// is a child widget that setState and resizing put in place, so painting leaves it out.
QFont badgeFont() { return G::font(EstimateBadge::fontSize, G::FontWeight::regular, true); }

}  // namespace

QString accessibilityText(const DocumentEstimateState& state) {
  switch (state.kind) {
    case DocumentEstimateState::Kind::idle:
      return {};
    case DocumentEstimateState::Kind::computing:
      return QStringLiteral("Estimating file size");
    case DocumentEstimateState::Kind::ready:
      return QStringLiteral("Estimated size ") + Timecode::bytes(state.bytes);
    case DocumentEstimateState::Kind::failed:
      return QStringLiteral("No size estimate");
  }
  return {};
}

EstimateBadge::EstimateBadge(const DocumentEstimateState& state, QWidget* parent)
    : QWidget(parent), state_(state), spinner_(new GSpinner(this)) {
  G::followTheme(*this);
  // The state is already stored by now; this call is for the spinner, which has to match the first
  // state in visibility and position.
  setState(state);
}

QString EstimateBadge::text(const DocumentEstimateState& state) {
  switch (state.kind) {
    case DocumentEstimateState::Kind::idle:
      return {};
    case DocumentEstimateState::Kind::computing:
      return QStringLiteral("Estimating…");
    case DocumentEstimateState::Kind::ready:
      return QStringLiteral("≈ ") + Timecode::bytes(state.bytes);
    case DocumentEstimateState::Kind::failed:
      return QStringLiteral("No estimate");
  }
  return {};
}

QString EstimateBadge::icon(const DocumentEstimateState& state) {
  switch (state.kind) {
    case DocumentEstimateState::Kind::ready:
      return QStringLiteral("doc");
    case DocumentEstimateState::Kind::failed:
      return QStringLiteral("exclamationmark.triangle");
    case DocumentEstimateState::Kind::idle:
    case DocumentEstimateState::Kind::computing:
      break;
  }
  return {};
}

void EstimateBadge::setState(const DocumentEstimateState& state) {
  state_ = state;
  // Only the computing state shows the spinner, the same state for which textLeft reserves its
  // width.
  spinner_->setVisible(state.kind == DocumentEstimateState::Kind::computing);
  placeSpinner();
  // The size hint depends on the text and the icon, so the layout must ask again; update alone
  // would repaint at the old size.
  updateGeometry();
  update();
}

int EstimateBadge::textLeft() const {
  if (state_.kind == DocumentEstimateState::Kind::computing) return GSpinner::side + spacing;
  // With an icon the text starts at 12 + 4 = 16.
  return icon(state_).isEmpty() ? 0 : iconSize + spacing;
}

QSize EstimateBadge::sizeHint() const {
  if (state_.kind == DocumentEstimateState::Kind::idle) return {0, 0};
  const QFontMetricsF metrics(badgeFont());
  // Rounded up so that the last glyph keeps its room: an advance of 61.2 asks for 62.
  const int textWidth = int(std::ceil(metrics.horizontalAdvance(text(state_))));
  // The tallest of font, icon and spinner counts whichever is shown, so the row keeps its height
  // as the estimate goes from computing to ready or failed.
  const int height = std::max({int(std::ceil(metrics.height())), iconSize, GSpinner::side});
  return {textLeft() + textWidth, height};
}

void EstimateBadge::placeSpinner() {
  spinner_->setGeometry(0, (height() - GSpinner::side) / 2, GSpinner::side, GSpinner::side);
}

// The spinner is centred by the badge's height, so each resize has to place it again.
void EstimateBadge::resizeEvent(QResizeEvent*) { placeSpinner(); }

void EstimateBadge::paintEvent(QPaintEvent*) {
  if (state_.kind == DocumentEstimateState::Kind::idle) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = G::palette().textSecondary();
  // The name is empty while computing, which leaves the left side to the spinner.
  if (const QString name = icon(state_); !name.isEmpty())
    G::paintIcon(painter, QRectF(0, (height() - iconSize) / 2.0, iconSize, iconSize), name, colour);
  painter.setFont(badgeFont());
  painter.setPen(colour);
  painter.drawText(QRectF(textLeft(), 0, width() - textLeft(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text(state_));
}

}  // namespace zoetra

#include "moc_EstimateBadge.cpp"
