// The corner bars over the canvas.
#include "Views/Canvas/CanvasCornerBars.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "App/Model/Exports/ExportJobs.h"
#include "App/Model/Exports/ExportOperations.h"
#include "App/Model/Shared/SnapshotReader.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Views/Canvas/EstimateBadge.h"

namespace zoetra {

namespace {

// Keeps two small pieces of canvas chrome in step with the model. The info bar listens for a new
// snapshot or a new estimate, and either one runs sync(), which pushes the current values into its
// two child widgets, announces a new size hint and places the children by hand, without a layout
// object. The size label computes its text, spoken name and hint from the one optional size it
// stores. The view switch sends a user's choice through the operations object and takes its shown
// selection back from the jobs object's change signal.
QFont labelFont() { return G::font(11, G::FontWeight::regular, true); }

}  // namespace

CanvasSizeLabel::CanvasSizeLabel(QWidget* parent) : QWidget(parent) {
  G::followTheme(*this);
  GTooltip::attach(*this, QStringLiteral("GIF size in pixels (Resize to change it)"), true);
}

// The text can change while its width stays the same, so the repaint is requested separately from
// the geometry update.
void CanvasSizeLabel::setCanvasSize(std::optional<QSize> size) {
  size_ = size;
  setVisible(size.has_value());
  updateGeometry();
  update();
}

QString CanvasSizeLabel::text() const {
  if (!size_) return {};
  return QStringLiteral("%1 × %2").arg(size_->width()).arg(size_->height());
}

QString CanvasSizeLabel::accessibleName() const {
  if (!size_) return {};
  return QStringLiteral("GIF size %1 by %2 pixels").arg(size_->width()).arg(size_->height());
}

// Rounded up, so that a fractional text width does not cut off the last digit. Without a size the
// text is empty and the width is 0, which CanvasInfoBar treats as nothing to place.
QSize CanvasSizeLabel::sizeHint() const {
  const QFontMetricsF metrics(labelFont());
  return {int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height()))};
}

void CanvasSizeLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(labelFont());
  painter.setPen(G::palette().textSecondary());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

GSegmented* makeCanvasViewSwitch(ExportJobs& jobs, ExportOperations& operations, QWidget* parent) {
  auto* control =
      new GSegmented(QStringLiteral("Canvas view"), jobs.gifPreview(),
                     {{false, QStringLiteral("Original")}, {true, QStringLiteral("GIF")}}, true, parent);
  GTooltip::attach(*control, QStringLiteral("GIF shows the palette and dither the export will use"), true);
  // `operations` is captured by reference and has to outlive this connection, which ends when the
  // switch or `jobs` is destroyed.
  QObject::connect(control, &GSegmented::selectionWritten, &jobs,
                   [&operations](const QVariant& value) { operations.setGIFPreview(value.toBool()); });
  // The switch is the context object, so the captured pointer is not used after the switch is
  // deleted.
  QObject::connect(&jobs, &ExportJobs::gifPreviewChanged, control,
                   [&jobs, control] { control->setSelection(jobs.gifPreview()); });
  return control;
}

CanvasInfoBar::CanvasInfoBar(const SnapshotReader& document, const ExportJobs& jobs, QWidget* parent)
    : QWidget(parent),
      document_(document),
      jobs_(jobs),
      size_(new CanvasSizeLabel(this)),
      badge_(new EstimateBadge(jobs.estimate(), this)) {
  document.onSnapshotChanged(this, [this] { sync(); });
  connect(&jobs, &ExportJobs::estimateChanged, this, &CanvasInfoBar::sync);
  // The signals report later changes only, so the first state is pulled here.
  sync();
}

void CanvasInfoBar::sync() {
  const std::optional<ProjectSnapshot>& snapshot = document_.snapshot();
  size_->setCanvasSize(
      snapshot ? std::optional<QSize>(QSize(int(snapshot->canvas.width), int(snapshot->canvas.height)))
               : std::nullopt);
  badge_->setState(jobs_.estimate());
  updateGeometry();
  // New contents do not have to change the bar's own size, and without a resize there is no
  // resizeEvent() to move the parts, so they are placed directly.
  place();
}

QSize CanvasInfoBar::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const QWidget* part : {static_cast<const QWidget*>(size_), static_cast<const QWidget*>(badge_)}) {
    // isHidden() asks about the part itself. isVisible() would also be false while the bar's
    // window is not shown yet, and the hint would come out empty.
    if (part->isHidden()) continue;
    const QSize hint = part->sizeHint();
    if (hint.width() <= 0) continue;
    // The gap is added only after a part that took up width: parts 60 and 90 wide give 60 + 8 + 90
    // = 158, the second alone 90.
    width += (width > 0 ? spacing : 0) + hint.width();
    height = std::max(height, hint.height());
  }
  return {width, height};
}

void CanvasInfoBar::place() {
  int x = 0;
  for (QWidget* part : {static_cast<QWidget*>(size_), static_cast<QWidget*>(badge_)}) {
    const QSize hint = part->sizeHint();
    if (part->isHidden() || hint.width() <= 0) {
      // A part with nothing to show collapses to zero width and leaves x alone, so the next one
      // starts there without a gap, matching sizeHint().
      part->setGeometry(x, 0, 0, height());
      continue;
    }
    if (x > 0) x += spacing;
    part->setGeometry(x, (height() - hint.height()) / 2, hint.width(), hint.height());
    x += hint.width();
  }
}

void CanvasInfoBar::resizeEvent(QResizeEvent*) { place(); }

}  // namespace zoetra

#include "moc_CanvasCornerBars.cpp"
