// The crop bar's controls.
#include "Views/Canvas/CropBar.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QShortcut>
#include <cmath>

#include "App/Model/Crop/CropSession.h"
#include "App/Model/Window/CanvasSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Integration/ZoetraEventSink.h"
#include "Views/Canvas/CanvasGeometry.h"

namespace zoetra {

namespace {

// Wires the crop controls to the canvas slice and lays them out in one row or two. A choice of
// aspect or a button click goes to the slice and is also noted; the crop session's signals bring
// the current aspect back into the switch and repaint the bar when the draft changes. The draft's
// pixel size is no widget: paintEvent() draws it in the space that arrange() leaves between the
// controls. Both of them ask stacked(), which compares the actual width with the one-row width
// from sizeHint(), so text and controls agree on the rows.
QFont sizeFont() { return G::font(11, G::FontWeight::regular, true); }

// One row of the bar: its whole height, or half of it less the gap where it stacks.
constexpr int rowHeight = static_cast<int>(CanvasGeometry::cropBarHeight);

// Makes a click handler that notes the command first and then calls the given member function. The
// name is kept as a bare pointer, so it must outlive the button, as a string literal does;
// `canvas` is held by reference and must outlive it too.
std::function<void()> noting(CanvasSlice& canvas, const char* command, void (CanvasSlice::*act)()) {
  return [&canvas, command, act] {
    ZoetraEventSink::command(QString::fromLatin1(command), QStringLiteral("button"));
    (canvas.*act)();
  };
}

}  // namespace

CropBar::CropBar(DocumentWindowProperties& state, CanvasSlice& canvas, QWidget* parent)
    : QWidget(parent), state_(state), canvas_(canvas) {
  G::followTheme(*this);
  QList<GSegmented::Option> options;
  for (const auto& [aspect, title] :
       std::initializer_list<std::pair<CropAspect, const char*>>{{CropAspect::free, "Free"},
                                                                 {CropAspect::original, "Original"},
                                                                 {CropAspect::square, "1:1"},
                                                                 {CropAspect::fourThree, "4:3"},
                                                                 {CropAspect::sixteenNine, "16:9"},
                                                                 {CropAspect::nineSixteen, "9:16"}})
    options.append({QVariant::fromValue(int(aspect)), QString::fromUtf8(title)});
  // The options carry the aspect as an int, so a selection has to be given as an int, here and in
  // the aspectChanged handler, to match one of them.
  aspect_ = new GSegmented(QStringLiteral("Aspect"), int(canvas.cropAspect()), options, false, this);
  connect(aspect_, &GSegmented::selectionWritten, this, [this](const QVariant& value) {
    const auto chosen = CropAspect(value.toInt());
    canvas_.setCropAspect(chosen);
    state_.noteView(QStringLiteral("crop_aspect"), rawValue(chosen));
  });
  reset_ = new GButton(QStringLiteral("Reset"), {}, GButtonRole::secondary, GButtonSize::small, false,
                       noting(canvas, "crop.reset", &CanvasSlice::resetCropDraft), this);
  cancel_ = new GButton(QStringLiteral("Cancel"), {}, GButtonRole::secondary, GButtonSize::small, false,
                        noting(canvas, "crop.cancel", &CanvasSlice::cancelCrop), this);
  apply_ = new GButton(QStringLiteral("Apply Crop"), {}, GButtonRole::primary, GButtonSize::small, false,
                       noting(canvas, "crop.apply", &CanvasSlice::applyCrop), this);
  // The window's key map takes both keys first while cropping; these answer where it does not.
  for (const auto& [key, button] : {std::pair{Qt::Key_Escape, cancel_}, std::pair{Qt::Key_Return, apply_}}) {
    // A shortcut's default context is the window, so these keys work without the bar having the
    // keyboard focus.
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    // Going through click() gives the key the same path as the mouse, including the note, and a
    // disabled button ignores it.
    connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
  }
  const CropSession& session = canvas.crop();
  // Following the session also shows an aspect that was changed by something other than this
  // switch.
  connect(&session, &CropSession::aspectChanged, this,
          [this] { aspect_->setSelection(int(canvas_.crop().aspect())); });
  // A repaint is enough: the size hint depends on the source and not on the draft, so the controls
  // stay where they are.
  connect(&session, &CropSession::draftChanged, this, qOverload<>(&QWidget::update));
  arrange();
}

QString CropBar::sizeText() const {
  const std::optional<ProjectSnapshot::Crop>& draft = canvas_.cropDraft();
  const std::optional<QSizeF> source = canvas_.sourceSize();
  // Until both the draft and the source size are known the text is empty, and paintEvent() draws
  // nothing.
  if (!draft || !source) return {};
  return sizeText(*draft, *source);
}

QString CropBar::sizeText(const ProjectSnapshot::Crop& crop, const QSizeF& source) {
  // The crop is held as fractions of the source: w 0.5 and h 0.25 of 1920 × 1080 read "960 × 270".
  return QStringLiteral("%1 × %2")
      .arg(static_cast<long long>(std::round(crop.w * source.width())))
      .arg(static_cast<long long>(std::round(crop.h * source.height())));
}

QSize CropBar::sizeHint() const {
  // Room for the size of the whole source, the widest the draft's size can read, so the bar keeps
  // its width while a drag changes the numbers.
  int width = aspect_->sizeHint().width() + spacing;
  // The crop {0, 0, 1, 1} is the whole source. While its size is unknown no room is reserved, and
  // the hint grows once it is known.
  if (const std::optional<QSizeF> source = canvas_.sourceSize())
    width += QFontMetrics(sizeFont()).horizontalAdvance(sizeText({0, 0, 1, 1}, *source)) + spacing;
  for (GButton* button : {reset_, cancel_, apply_}) width += spacing + button->sizeHint().width();
  return {width, aspect_->sizeHint().height()};
}

// At exactly the hinted width the bar still keeps one row.
bool CropBar::stacked() const { return width() < sizeHint().width(); }

// In a bar 72 high the second row starts at 72 - 32 = 40, which leaves a gap of 8 under the first.
// Only the bar's own size and the controls' hints are used, so it can run again at any time.
void CropBar::arrange() {
  // Too narrow for one row, the buttons take a second below the aspect, right-aligned.
  const int buttonsTop = stacked() ? height() - rowHeight : 0;
  const auto centred = [](QWidget* widget, int x, int top) {
    const QSize hint = widget->sizeHint();
    // Centres the control in its row: a hint 24 high in a row of 32 starts 4 below the row's top.
    widget->setGeometry(x, top + (rowHeight - hint.height()) / 2, hint.width(), hint.height());
    return hint.width();
  };
  centred(aspect_, 0, 0);
  int right = width();
  // Placed from the right edge inwards, so Apply ends up outermost and Reset innermost.
  // paintEvent() relies on that order, since it takes Reset's left edge as the limit for the size
  // text.
  for (GButton* button : {apply_, cancel_, reset_}) {
    right -= button->sizeHint().width();
    centred(button, right, buttonsTop);
    right -= spacing;
  }
  // The size text is positioned from the controls' geometry, so it has to be redrawn after they
  // move.
  update();
}

void CropBar::resizeEvent(QResizeEvent*) { arrange(); }

// QRect::right() is one less than the true right edge, hence the extra 1 when the text's start is
// taken from the aspect switch.
void CropBar::paintEvent(QPaintEvent*) {
  const QString text = sizeText();
  if (text.isEmpty()) return;
  QPainter painter(this);
  painter.setFont(sizeFont());
  painter.setPen(G::palette().textSecondary());
  // Between the aspect and Reset, or before Reset on the buttons' row.
  const int left = stacked() ? 0 : aspect_->geometry().right() + 1 + spacing;
  const int row = static_cast<int>(CanvasGeometry::cropBarHeight);
  // Where Reset leaves no room after the text's start, the width is held at 0 instead of going
  // negative.
  painter.drawText(
      QRect(left, stacked() ? height() - row : 0, std::max(0, reset_->x() - spacing - left), row),
      Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace zoetra

#include "moc_CropBar.cpp"
