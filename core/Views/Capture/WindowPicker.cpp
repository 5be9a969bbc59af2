// The display-or-window picker of screen recordings.
#include "Views/Capture/WindowPicker.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "Capture/CaptureCoordinator.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Typography/ZoetraTypography.h"

namespace zoetra {

namespace Typo = ZoetraTheme::Typography;

// The rows, painted: title over detail, the chosen row marked. A click chooses, a double click
// records, Up and Down move the choice.
class WindowPickerList final : public QWidget {
 public:
  static constexpr int rowHeight = 44;

  // Holds `entries` by reference, not as a copy, so the vector must outlive the list and must not
  // be resized behind it. The two callbacks are the list's only way out: `changed` runs after the
  // choice really changes, `activated` after a double click on a row.
  WindowPickerList(const std::vector<PickableContent>& entries, std::function<void()> changed,
                   std::function<void()> activated)
      : entries_(entries), changed_(std::move(changed)), activated_(std::move(activated)) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Window or Display"));
    G::followTheme(*this);
  }

  int selected() const { return selected_; }
  // Takes -1 to clear the choice. Rows out of range and the row already chosen are ignored, so
  // changed_ runs once per real change and not on a repeated click.
  void select(int row) {
    if (row < -1 || row >= static_cast<int>(entries_.size()) || row == selected_) return;
    selected_ = row;
    update();
    changed_();
  }

  // The height follows the number of entries, 3 of them giving 3 × 44 = 132. An empty list still
  // asks for one row, so the widget never has a height of zero.
  QSize sizeHint() const override { return {360, rowHeight * std::max<int>(1, int(entries_.size()))}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return sizeHint().height(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ZoetraPalette& palette = G::palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont title = Typo::UI::body();
    const QFont detail = Typo::UI::monoMeta();
    for (int row = 0; row < static_cast<int>(entries_.size()); ++row) {
      // Row 2, for example, spans 88 to 132. rowAt() divides by the same rowHeight, so painting
      // and hit testing agree only as long as both use it.
      const QRectF band(0, row * rowHeight, width(), rowHeight);
      if (row == selected_)
        painter.fillPath(G::continuousRect(band.adjusted(2, 2, -2, -2), 6), palette.accentSubtle());
      // The title hangs from the top of this rectangle and the detail stands on its bottom. The 5
      // taken off above and below leave 34 of the 44 for the two lines.
      const QRectF text = band.adjusted(12, 5, -12, -5);
      painter.setFont(title);
      painter.setPen(palette.textPrimary());
      const QFontMetricsF titleMetrics(title);
      painter.drawText(QRectF(text.left(), text.top(), text.width(), titleMetrics.height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       titleMetrics.elidedText(entries_[row].title, Qt::ElideRight, text.width()));
      painter.setFont(detail);
      painter.setPen(palette.textSecondary());
      const QFontMetricsF detailMetrics(detail);
      painter.drawText(
          QRectF(text.left(), text.bottom() - detailMetrics.height(), text.width(), detailMetrics.height()),
          Qt::AlignLeft | Qt::AlignVCenter,
          detailMetrics.elidedText(entries_[row].detail, Qt::ElideRight, text.width()));
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    // A press where there is no row gives -1, which clears the choice and, through changed_,
    // disables Record.
    if (event->button() == Qt::LeftButton) select(rowAt(event->position().y()));
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const int row = rowAt(event->position().y());
    if (row < 0) return;
    // Chosen before activated_ runs, because the window's record() reads the row back from
    // selected(). Where no row was hit, nothing is recorded.
    select(row);
    activated_();
  }
  void keyPressEvent(QKeyEvent* event) override {
    const int count = static_cast<int>(entries_.size());
    if (event->key() == Qt::Key_Down && count > 0) {
      // With nothing chosen, selected_ is -1 and Down lands on row 0, as Up does through its own
      // clamp. At either end the choice stays put and does not wrap.
      select(std::min(selected_ + 1, count - 1));
    } else if (event->key() == Qt::Key_Up && count > 0) {
      select(std::max(selected_ - 1, 0));
    } else {
      // The base class ignores the key, which lets it travel up the parents to the window, where
      // Esc, Return and Enter are handled.
      QWidget::keyPressEvent(event);
    }
  }

 private:
  // A y of 100 gives 100 / 44 = 2, the third row, or -1 when the list has fewer than three.
  int rowAt(qreal y) const {
    const int row = static_cast<int>(y) / rowHeight;
    return row >= 0 && row < static_cast<int>(entries_.size()) ? row : -1;
  }

  const std::vector<PickableContent>& entries_;
  std::function<void()> changed_;
  std::function<void()> activated_;
  int selected_ = -1;
};

namespace {

// The one open picker. The QPointer turns null by itself when the widget is destroyed, and
// finish() clears it earlier, as the window closes.
QPointer<WindowPicker>& open() {
  static QPointer<WindowPicker> picker;
  return picker;
}

}  // namespace

void WindowPicker::present(CaptureCoordinator& coordinator, Lister lister) {
  // A picker already open is only brought forward: its list is not read again, and the coordinator
  // and lister passed now are not used.
  if (WindowPicker* picker = open()) {
    picker->show();
    picker->raise();
    picker->activateWindow();
    return;
  }
  if (!lister) lister = [] { return PickableContent::list(); };
  std::vector<PickableContent> entries;
  try {
    // Listed before any window is made, so a failure leaves nothing to tear down and open() stays
    // empty for the next try.
    entries = lister();
  } catch (...) {
    coordinator.pickerFailed(std::current_exception());
    return;
  }
  auto* picker = new WindowPicker(coordinator, std::move(entries));
  open() = picker;
  if (const QScreen* screen = picker->screen()) {
    QRect frame = picker->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    picker->move(frame.topLeft());
  }
  picker->show();
  picker->raise();
  picker->activateWindow();
}

WindowPicker* WindowPicker::current() { return open(); }

WindowPicker::WindowPicker(CaptureCoordinator& coordinator, std::vector<PickableContent> entries)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      coordinator_(&coordinator),
      entries_(std::move(entries)) {
  // close() is what frees the picker, as nothing else owns it: it has no parent and open() is only
  // a weak pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Window or Display"));
  G::followTheme(*this);

  // The first callback uses record_, which is assigned just below. That works because it runs only
  // on a change of choice, so no row may be selected before record_ exists.
  list_ = new WindowPickerList(
      entries_, [this] { record_->setEnabled(list_->selected() >= 0); }, [this] { record(); });
  record_ = new GButton(QStringLiteral("Record"), QStringLiteral("record.circle"), GButtonRole::primary,
                        GButtonSize::medium, false, [this] { record(); });
  cancel_ = new GButton(QStringLiteral("Cancel"), {}, GButtonRole::secondary, GButtonSize::medium, false,
                        [this] { cancelPick(); });
  record_->setEnabled(false);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(16, 16, 16, 16);
  stack->setSpacing(12);
  stack->addWidget(new GScrollView(list_), 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  buttons->addWidget(record_);
  stack->addLayout(buttons);
  resize(420, 420);
  list_->setFocus();
}

int WindowPicker::selected() const { return list_->selected(); }

void WindowPicker::select(int row) { list_->select(row); }

// Reached from the button, a double click, and Return or Enter. answered_ lets only the first
// answer count, whether a pick or a cancel.
void WindowPicker::record() {
  const int row = list_->selected();
  if (row < 0 || answered_) return;
  answered_ = true;
  // The target and the coordinator are copied out first, so nothing of the picker is needed once
  // it has closed. The window is closed, and open() cleared, before the recording is asked for.
  const ScreenRecorder::Target target = entries_[row].target;
  QPointer<CaptureCoordinator> coordinator = coordinator_;
  finish();
  if (coordinator) coordinator->recordTarget(target);
}

void WindowPicker::cancelPick() {
  if (answered_) return;
  answered_ = true;
  if (coordinator_) coordinator_->pickerCancelled();
  finish();
}

// close() delivers a closeEvent, which calls cancelPick() again. Both callers set answered_ before
// coming here, so that second call returns at once and a pick is not also reported as a cancel.
void WindowPicker::finish() {
  // Cleared before the close because a widget with WA_DeleteOnClose may live on until the event
  // loop deletes it. A present() in between then makes a new picker and does not raise the closing
  // one.
  if (open() == this) open() = nullptr;
  close();
}

void WindowPicker::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    cancelPick();
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && list_->selected() >= 0) {
    record();
    return;
  }
  QWidget::keyPressEvent(event);
}

void WindowPicker::closeEvent(QCloseEvent* event) {
  // Closing the window by its title bar is a cancel too.
  cancelPick();
  event->accept();
}

void WindowPicker::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), G::palette().panel()); }

}  // namespace zoetra

#include "moc_WindowPicker.cpp"
