// Tooltips: the card and its balanced width, the one presenter of the process with its owner
// stack and timing, and the attachment that reports a widget's pointer enter and leave.
#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

namespace zoetra {

// The tooltip's text on a small elevated card.
class GTooltipCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal maxTextWidth = 280;

  explicit GTooltipCard(const QString& text, QWidget* parent = nullptr);
  static QFont font();
  // The narrowest text width (to 1 px, rounded up) that keeps the line count the text needs at
  // `maxWidth`; a one-line text gets its own width + 2.
  static qreal balancedWidth(const QString& text, const QFont& font, qreal maxWidth);
  // Lines of `text` at width w − 2, by the bounding height over the line spacing, rounded.
  static int lines(const QString& text, const QFont& font, qreal width);

  QString text() const { return text_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  qreal textWidth_;
};

// Where the panel goes for a pointer: the card's top 22 below the pointer and its left edge at
// the pointer's x, flipped above the pointer when it would leave the area at the bottom, shifted
// left at the right edge. Screen coordinates, y down.
QPointF tooltipPanelOrigin(QPointF pointer, QSizeF panel, const QRectF& area, qreal margin);

// The process's tooltip. Owners are the views under the pointer, last on top. The first tooltip
// waits 0.6 s; while one shows, or within 0.5 s after one went, the next shows on the next turn.
// Any mouse press, key press or wheel takes it down. Main thread.
class GTooltipPresenter : public QObject {
  Q_OBJECT

 public:
  static constexpr int warmUpMs = 600;
  static constexpr double coolDownSeconds = 0.5;

  using Clock = std::function<double()>;  // steady seconds
  using Scheduler = std::function<void(int milliseconds, std::function<void()> run)>;

  static GTooltipPresenter& shared();
  // Tests step time through these.
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }
  const Clock& clock() const { return clock_; }
  const Scheduler& scheduler() const { return scheduler_; }
  // Without a compositing manager translucency shows as black: no margin and no shadow then.
  void setTranslucent(bool translucent) { translucent_ = translucent; }
  bool translucent() const { return translucent_; }
  // Whether translucent windows can show: on X11 only when the selection _NET_WM_CM_S0 has an
  // owner; elsewhere always.
  static bool compositingAvailable();

  void hover(const QString& text, const QUuid& owner);
  void leave(const QUuid& owner);
  void hide();
  // Shows `text` at `point` (screen coordinates) or at the pointer.
  void show(const QString& text, std::optional<QPoint> point = std::nullopt);

  // Screenshot automation: the first text starting with ZOETRA_EVIDENCE_TOOLTIP is shown about
  // two seconds later in the frontmost window, and stays up through clicks and keys; nothing
  // when `owner` is gone by then.
  void evidence(const QString& text, QObject* owner);
  bool evidenceShown() const { return evidenceShown_; }

  QWidget* panel() const { return panel_; }
  QString shownText() const { return shownText_; }
  const QList<std::pair<QUuid, QString>>& hovered() const { return hovered_; }
  // The top-level window under `point` (or the frontmost one), front to back as activations
  // ordered them; never a tooltip panel.
  QWidget* windowAt(std::optional<QPoint> point) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  GTooltipPresenter();
  void schedule(const QString& text);
  void place(QPoint point);

  QPointer<QWidget> panel_;
  QList<std::pair<QUuid, QString>> hovered_;
  QList<QPointer<QWidget>> order_;  // front to back
  quint64 pending_ = 0;
  quint64 jobs_ = 0;
  double lastHidden_ = -1e9;
  QString shownText_;
  bool translucent_ = true;
  bool evidenceShown_ = false;
  Clock clock_;
  Scheduler scheduler_;
};

// zoetraTooltip: reports `widget`'s pointer enter and leave under one owner id. Empty text attaches
// nothing; a built-in tooltip stands back inside a view that carries a tooltip of its own; a view
// where an ancestor sets "zoetraInteractive" false shows none. `hint` makes the text the
// accessible description.
class GTooltip : public QObject {
  Q_OBJECT

 public:
  static GTooltip* attach(QWidget& widget, const QString& text, bool hint, bool builtIn = false);
  static GTooltip* of(const QWidget& widget);
  ~GTooltip() override;

  QString text() const { return text_; }
  QUuid owner() const { return owner_; }
  bool builtIn() const { return builtIn_; }
  // Whether this tooltip reacts at all: not a built-in one inside another tooltip's view.
  bool active() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  GTooltip(QWidget& widget, const QString& text, bool builtIn);
  bool interactive() const;
  // Whether the process runs for tooltip screenshots (the variable is set, whatever its value).
  static bool evidenceEnabled();

  QPointer<QWidget> widget_;
  QString text_;
  bool builtIn_;
  QUuid owner_;
  bool evidenceAsked_ = false;
};

}  // namespace zoetra
