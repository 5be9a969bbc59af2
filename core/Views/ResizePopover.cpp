// The resize popover: output size fields with the aspect lock, the size buttons and the status line.
#include "Views/ResizePopover.h"

#include <QBoxLayout>
#include <cmath>

#include "App/Model/Media/MediaFiles.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Window/CanvasSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GTooltip.h"
#include "Integration/ZoetraEvent.h"
#include "Views/FramingPopoverParts.h"

namespace zoetra {

namespace {

// Builds the output size controls and turns edits into canvas changes. Field edits, presets and
// the Original button all meet in resize(), which hands a size to setCanvasSize only if the canvas
// does not have it yet. sync() goes the other way: it copies the canvas into the fields and
// refreshes the Original tooltip and the status lines. It runs at the end of construction, after
// each field edit, and when the snapshot, the media or the selected clip changes. The document's
// canvas is the source of truth; the popover stores no size of its own.
constexpr QSize noSnapshotSize{480, 270};
// The last fallback of aspect(). It is the same shape as the 480 × 270 placeholder, so the two
// agree when there is neither a picture nor a snapshot.
constexpr double wideAspect = 16.0 / 9.0;
constexpr int buttonSpacing = 4;

// The placeholder lets callers show a size without checking for a snapshot. It is not a canvas,
// which is why resize() makes its own check before applying anything.
QSize shownSize(const SnapshotReader& document) {
  if (!document.snapshot()) return noSnapshotSize;
  const ProjectSnapshot::Canvas& canvas = document.snapshot()->canvas;
  return {int(canvas.width), int(canvas.height)};
}

QString times(qint64 width, qint64 height) {
  return QString::number(width) + QStringLiteral(" × ") + QString::number(height);
}

struct Status {
  QString text;
  bool fits;  // the GIF is no larger than the picture on either side
};

// How the GIF compares with the picture; none without a picture.
std::optional<Status> status(const std::optional<QSizeF>& picture, QSize size) {
  if (!picture) return std::nullopt;
  // The picture's size can be fractional after cropping. Rounding first lets a picture 639.6 wide
  // count as 640, so a GIF 640 wide is not reported as larger.
  const qint64 pw = std::llround(picture->width());
  const qint64 ph = std::llround(picture->height());
  // Both sides have to fit, and equal counts as fitting. A 640 × 360 picture with a 480 × 400 GIF
  // gets the warning, because 360 is less than 400.
  if (pw >= size.width() && ph >= size.height())
    return Status{QStringLiteral("Picture ") + times(pw, ph) + QStringLiteral(" · GIF ") +
                      times(size.width(), size.height()),
                  true};
  return Status{QStringLiteral("Larger than the picture (") + times(pw, ph) +
                    QStringLiteral("): the GIF will be upscaled."),
                false};
}

// The tooltip lives on the button, so a changed text replaces the tooltip there.
void setTooltip(QWidget& widget, const QString& text) {
  if (GTooltip* old = GTooltip::of(widget)) delete old;
  GTooltip::attach(widget, text, true);
}

}  // namespace

ResizePopover::ResizePopover(DocumentWindowProperties& state, const MediaFiles& media, CanvasSlice& canvas,
                             QWidget* parent)
    : QWidget(parent), state_(state), canvas_(canvas) {
  QVBoxLayout& column = FramingPopover::column(*this, QStringLiteral("Output Size"));
  const QSize size = shownSize(state);
  // sizeRow hands the new field back through its last argument. The connections below and sync()
  // use width_ and height_, so both rows have to be made first.
  column.addWidget(
      &FramingPopover::sizeRow(QStringLiteral("Width"), QStringLiteral("Width"), size.width(), width_));
  column.addWidget(
      &FramingPopover::sizeRow(QStringLiteral("Height"), QStringLiteral("Height"), size.height(), height_));
  lock_ = new GCheckbox(QStringLiteral("Keep Aspect Ratio"), true);
  column.addWidget(lock_, 0, Qt::AlignLeft);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(buttonSpacing);
  original_ = new GButton(QStringLiteral("Original"), {}, GButtonRole::secondary, GButtonSize::small, false,
                          [this] { useOriginal(); });
  buttons->addWidget(original_, 0, Qt::AlignVCenter);
  for (const int preset : presets) {
    // The aspect is read at the click, not when the button is made, so a preset follows the
    // current picture: at 16:9, 640 gives 640 / 1.778 = 360. The height is derived whether or not
    // the lock is on.
    auto* button = new GButton(QString::number(preset), {}, GButtonRole::secondary, GButtonSize::small, false,
                               [this, preset] { resize(preset, CanvasSlice::even(preset / aspect())); });
    GTooltip::attach(*button, QString::number(preset) + QStringLiteral(" wide"), true);
    presetButtons_.append(button);
    buttons->addWidget(button, 0, Qt::AlignVCenter);
  }
  buttons->addStretch();
  column.addLayout(buttons);
  info_ = new GStatusLine(QString(), GBadgeTone::info);
  warning_ = new GStatusLine(QString(), GBadgeTone::warning);
  column.addWidget(info_);
  column.addWidget(warning_);

  connect(width_, &GStepperField::valueWritten, this, [this](qint64 w) { resizeWidth(int(w)); });
  connect(height_, &GStepperField::valueWritten, this, [this](qint64 h) { resizeHeight(int(h)); });
  // Toggling the lock is only noted. It leaves the canvas alone and takes effect at the next width
  // or height edit.
  connect(lock_, &GToggleBase::toggled, this, [this](bool on) {
    state_.noteView(QStringLiteral("resize_keep_aspect"), on ? QStringLiteral("on") : QStringLiteral("off"));
  });
  connect(&state, &DocumentWindowProperties::snapshotChanged, this, &ResizePopover::sync);
  connect(&media, &MediaFiles::mediaChanged, this, &ResizePopover::sync);
  connect(&state.selection(), &SelectionReader::selectedClipIDChanged, this, &ResizePopover::sync);
  // Comes last because sync() uses every control made above. It also gives the Original button its
  // first tooltip and hides the status lines that do not apply.
  sync();
}

bool ResizePopover::locked() const { return lock_->isOn(); }

GStatusLine* ResizePopover::statusLine() const {
  // isHidden() reads the flag that sync() sets on the line itself, so the answer holds while the
  // popover is off screen, when isVisible() would be false for both lines.
  if (!info_->isHidden()) return info_;
  return warning_->isHidden() ? nullptr : warning_;
}

// Prefers the cropped picture's shape, then the canvas's own, then 16:9. The height check and the
// lower bound of 1 keep both divisions away from zero.
double ResizePopover::aspect() const {
  if (const std::optional<QSizeF> picture = canvas_.croppedSourceSize(); picture && picture->height() > 0)
    return picture->width() / picture->height();
  if (const auto& snapshot = state_.snapshot())
    return double(snapshot->canvas.width) / double(std::max<std::int64_t>(snapshot->canvas.height, 1));
  return wideAspect;
}

void ResizePopover::resize(int width, int height) {
  if (!state_.snapshot()) return;
  // Writing a size the canvas already has would add a "Resize" step that changes nothing.
  if (QSize(width, height) == shownSize(state_)) return;
  canvas_.setCanvasSize(width, height, QStringLiteral("Resize"));
}

void ResizePopover::resizeWidth(int width) {
  const QSize current = shownSize(state_);
  // Locked, the height follows from the aspect: with a 640 × 360 picture, a width of 320 gives
  // 180. Unlocked, the canvas height stays.
  const int height =
      locked() ? CanvasSlice::even(width / aspect()) : (state_.snapshot() ? current.height() : width);
  resize(width, height);
  // A refused or unchanged size leaves the canvas as it was: the field shows it again.
  sync();
}

void ResizePopover::resizeHeight(int height) {
  const QSize current = shownSize(state_);
  // The inverse of the width case, so it multiplies: a height of 180 at 16:9 gives a width of 320.
  const int width =
      locked() ? CanvasSlice::even(aspect() * height) : (state_.snapshot() ? current.width() : height);
  resize(width, height);
  sync();
}

// Ignores the lock, since the picture's two sides already belong together. There is no sync() at
// the end as in the field edits: nothing was typed, so no field can be left showing a refused
// value.
void ResizePopover::useOriginal() {
  const std::optional<QSizeF> picture = canvas_.croppedSourceSize();
  if (!picture) return;
  resize(CanvasSlice::even(picture->width()), CanvasSlice::even(picture->height()));
}

void ResizePopover::sync() {
  const QSize size = shownSize(state_);
  width_->setValue(size.width());
  height_->setValue(size.height());

  const std::optional<QSizeF> picture = canvas_.croppedSourceSize();
  const QString tip =
      picture ? QStringLiteral("The picture's own size: ") +
                    times(CanvasSlice::even(picture->width()), CanvasSlice::even(picture->height()))
              : QStringLiteral("The picture's own size");
  // sync() runs on many changes that leave the picture alone. Comparing first keeps the existing
  // tooltip instead of deleting and remaking it each time.
  if (tip != originalTip_) {
    originalTip_ = tip;
    setTooltip(*original_, tip);
  }

  // A status line's tone is fixed when it is made: one line per tone, the one that applies shown.
  const std::optional<Status> shown = status(picture, size);
  // Without a picture both conditions hold and both lines hide. With one, exactly one line stays,
  // which is what statusLine() relies on.
  info_->setHidden(!shown || !shown->fits);
  warning_->setHidden(!shown || shown->fits);
  if (shown) (shown->fits ? info_ : warning_)->setText(shown->text);
}

}  // namespace zoetra

#include "moc_ResizePopover.cpp"
