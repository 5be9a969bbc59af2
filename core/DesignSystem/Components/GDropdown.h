// Dropdown panels: the placement arithmetic, the in-window panel with its card and shadow, the
// presenter that opens, places and dismisses it, and the binding-driven attachment to a widget.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

class QKeyEvent;
class QWindow;

namespace zoetra {

namespace G {
class Transition;
}

// Pure placement in y-up coordinates (the origin at the bottom left of the bounds' space).
namespace GDropdownPlacement {
inline constexpr qreal comfortableHeight = 320;

struct Result {
  QRectF card;
  bool opensUpward = false;
  qreal availableHeight = 0;
  friend bool operator==(const Result&, const Result&) = default;
};

// Upward exactly when the room below is under 320 and under the room above.
bool opensUpward(const QRectF& anchor, const QRectF& bounds, qreal gap);
// The room on that side, never negative.
qreal room(const QRectF& anchor, const QRectF& bounds, bool upward, qreal gap);
Result place(const QRectF& anchor, QSizeF size, const QRectF& bounds, std::optional<bool> upward, qreal gap);
}  // namespace GDropdownPlacement

// Receives the panel's key presses first; true consumes.
using GKeyHandler = std::function<bool(QKeyEvent&)>;
// Escape writes false through `write` and is consumed; other keys pass.
GKeyHandler closesOnEscape(std::function<void(bool)> write);

// The card: surfaceElevated, radius 8, 1-px border; holds the content.
class GDropdownCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal cornerRadius = 8;
  explicit GDropdownCard(QWidget* parent = nullptr);
  QWidget* content() const { return content_; }
  void setContent(QWidget* content, std::optional<int> width);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  // Tab and Shift+Tab go round the content's controls: the window behind waits until it closes.
  bool focusNextPrevChild(bool next) override;

 signals:
  void relayout();

 private:
  QWidget* content_ = nullptr;
};

// Opens one panel at a time over its anchor's window content: the card above the content, a
// mouse-transparent shadow (the 16-px margin) below it. A press outside the card or the focus
// going to another window closes it; a press on a question its content asks (shown by the
// window's dialog host) and a modal dialog over its window, such as a file dialog, do not.
// Main thread.
class GDropdownPresenter : public QObject {
  Q_OBJECT

 public:
  static constexpr int margin = 16;
  static constexpr int boundsInset = 8;
  static constexpr qreal viewGap = 4;
  static constexpr qreal minimumContentHeight = 120;

  // Panels stay open when the application goes inactive (screenshot automation only).
  static bool keepOpenWhenInactive;

  // The content factory gets the height the content may use (max(room − 32, 120)) and the
  // height the card really has on its side.
  using Content = std::function<QWidget*(qreal maxHeight, qreal available)>;

  explicit GDropdownPresenter(QObject* parent = nullptr);
  ~GDropdownPresenter() override;

  QPointer<QWidget> anchor;
  std::optional<QPoint> anchorPoint;  // in the anchor window's coordinates
  GKeyHandler keyHandler;
  bool fitsContent = false;
  bool passive = false;
  std::function<void()> onDismiss;

  bool isOpen() const { return card_ != nullptr; }
  bool opensUpward() const { return opensUpward_; }
  GDropdownCard* card() const { return card_; }
  QWidget* shadow() const { return shadow_; }
  // The card's opacity as drawn now (the fade).
  double shown() const;

  void present(const Content& content, std::optional<int> width, int minWidth);
  void update(const Content& content, std::optional<int> width, int minWidth);
  void reposition();
  void dismiss(bool restoreFocus);

  // The geometry the presenter works with, in the top-level widget's coordinates (y down).
  QRectF anchorRect() const;
  QRectF bounds() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window() const;
  // y-up flips of the window coordinates, done once at this edge.
  QRectF flip(const QRectF& rect) const;
  qreal gap() const { return anchorPoint ? 0 : viewGap; }
  void build(const Content& content, std::optional<int> width, int minWidth);
  bool handlePress(QWidget& receiver, const QPoint& global, Qt::MouseButton button);
  bool insideThisOrNested(const QWidget& widget) const;
  // Whether `widget` lies in the window-wide dialog layer showing a question of this card's content.
  bool asksForThisCard(const QWidget& widget) const;
  // A modal window (a file dialog) standing over the panel's window: application-modal, or modal
  // to this window.
  bool isModalOverParent(const QWindow& window) const;
  // Whether such a window is shown now.
  bool blockedByModal() const;
  void install();
  void uninstall();

  QPointer<QWidget> parentWindow_;
  QPointer<GDropdownCard> card_;
  QPointer<QWidget> shadow_;
  QPointer<QWidget> focusBefore_;
  G::Transition* fade_;
  bool opensUpward_ = false;
  bool closing_ = false;
  QList<QMetaObject::Connection> connections_;
};

// zoetraDropdown / zoetraPopover: a binding that opens a panel hanging from `anchor` (a QObject
// child of it). True presents one turn later if still true; false dismisses with the keyboard
// given back; a dismissal from outside writes false. With `contextClick`, a right-button press on
// the anchor opens the panel at the pointer.
class GDropdown : public QObject {
  Q_OBJECT

 public:
  struct Options {
    std::optional<int> width;
    int minWidth = 0;
    GKeyHandler keyHandler;
    bool fitsContent = false;
    bool passive = false;
    bool contextClick = false;
  };

  GDropdown(QWidget& anchor, Options options, GDropdownPresenter::Content panel);
  // A popover: the content's own size, Escape closes.
  static GDropdown* popover(QWidget& anchor, GDropdownPresenter::Content panel);
  ~GDropdown() override;

  bool isPresented() const { return presented_; }
  // The binding's setter.
  void setPresented(bool presented);
  // The panel follows a change of the anchor's state (rebuilt content, placed again).
  void refresh();
  GDropdownPresenter& presenter() { return presenter_; }
  // Whether a right-button press at `local` counts for `anchor`: inside it, and it and every
  // ancestor shown and not faded out.
  static bool countsContextClick(const QWidget& anchor, const QPoint& local);

 signals:
  void presentedChanged(bool presented);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();

  QPointer<QWidget> anchor_;
  Options options_;
  GDropdownPresenter::Content panel_;
  GDropdownPresenter presenter_;
  bool presented_ = false;
};

// Screenshot automation: opens the select whose label ZOETRA_SNAPSHOT_OPEN_SELECT names about two
// seconds after it is shown. The scheduler is replaceable so tests step time.
namespace GDropdownEvidence {
using Scheduler = std::function<void(int milliseconds, QObject* context, std::function<void()> run)>;
void setScheduler(Scheduler scheduler);
// Calls `open` later when the variable equals `name`, and only while `target` still exists.
void openIfNamed(const QString& name, QObject* target, std::function<void()> open);
// The same for menus: about two seconds after the ask, calls `open` when the title `firstTitle`
// gives then starts with ZOETRA_EVIDENCE_OPEN_MENU. At most one menu per process.
void openMenuIfPrefix(QObject* target, std::function<std::optional<QString>()> firstTitle,
                      std::function<void()> open);
// Whether the menu hook has fired in this process; tests reset it.
bool& menuOpened();
}  // namespace GDropdownEvidence

}  // namespace zoetra
