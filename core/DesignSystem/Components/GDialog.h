// In-window dialogs: the action record, the dialog surface, the layer (backdrop and card) they
// share with modal panels, the presenters that attach them to content, and the per-window host
// that shows the last active presentation.
#pragma once

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>

#include "DesignSystem/Components/GAccessible.h"

class QShortcut;

namespace zoetra {

class GButton;
namespace G {
class Transition;
}

// One button of a dialog. Its kind decides the button role, the Return and Escape shortcuts and
// the initial focus.
struct GDialogAction {
  enum class Kind { primary, secondary, destructive, cancel };

  GDialogAction(QString title, Kind kind, std::function<void()> action = {})
      : id(QUuid::createUuid()), title(std::move(title)), kind(kind), action(std::move(action)) {}

  QUuid id;
  QString title;
  Kind kind;
  std::function<void()> action;
};

// The card of a layer: surfaceElevated, radius 12, border, the dialog shadow (painted by the
// layer). One accessibility element: role Dialog, modal, named by the layer's label.
class GDialogCard : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr qreal cornerRadius = 12;
  GDialogCard(const QString& label, QWidget* content, QWidget* parent = nullptr);
  QWidget& content() const { return *content_; }
  void setLabel(const QString& label) { label_ = label; }

  QAccessible::Role accessibleRole() const override { return QAccessible::Dialog; }
  QString accessibleName() const override { return label_; }
  bool accessibleModal() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  QWidget* content_;
};

// Backdrop in `shadow` over the whole presentation area and the centred card, kept `margin` from
// the edges and at most `maxCardWidth` wide. A click on the backdrop cancels; so does Escape
// while the focus is inside, unless a shortcut of the content takes it first.
class GDialogLayer : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  GDialogLayer(const QString& label, int margin, int maxCardWidth, std::function<void()> cancel,
               QWidget* card, QWidget* parent = nullptr);

  GDialogCard& card() const { return *card_; }
  QRect cardGeometry() const;
  void setCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }
  void cancel();
  // The shown part: 0 hidden ... 1 shown, as drawn now (fade and scale from 0.98).
  double shown() const;
  // Plays the transition in or out (none under reduce motion); `done` runs once it is over.
  // Appearing, it takes the keys (its first control, unless its content chose one); disappearing,
  // it gives them back to the control that had them.
  void appear();
  void disappear(std::function<void()> done);
  // Where the keys go back to as it disappears, when known before it appears (the control had them
  // before its presenter disabled what lies under it); else the window's focus as it appears.
  void setFocusBefore(QWidget* widget) { focusBefore_ = widget; }

  // The backdrop is decoration: the card is the element.
  QAccessible::Role accessibleRole() const override { return QAccessible::Pane; }
  QString accessibleName() const override { return {}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  // Tab and Shift+Tab go round the card's controls: the keys stay with the layer while it is up.
  bool focusNextPrevChild(bool next) override;

 private:
  void place();
  // Back to the control that had the keys before the layer came, when they are still in here.
  void giveBackFocus();

  int margin_;
  int maxCardWidth_;
  std::function<void()> cancel_;
  GDialogCard* card_;
  G::Transition* shown_;
  std::function<void()> afterHide_;
  QPointer<QWidget> focusBefore_;
};

// Title (a heading), message (wrapping) and the trailing row of action buttons. Return presses
// the first primary action; Escape the first cancel action, else the layer's exit command. Every
// button runs its action, then `dismiss`.
class GDialogSurface : public QWidget {
  Q_OBJECT

 public:
  static constexpr int maxWidth = 440;
  static constexpr int inset = 24;
  static constexpr int spacing = 8;
  static constexpr int margin = 16;

  GDialogSurface(const QString& title, const QString& message, QList<GDialogAction> actions,
                 std::function<void()> dismiss, QWidget* parent = nullptr);

  // The layer this surface is drawn in: label = title, margin 16, cancel = first cancel action.
  static GDialogLayer* makeLayer(const QString& title, const QString& message, QList<GDialogAction> actions,
                                 std::function<void()> dismiss);

  // Replaces the texts and actions in place; the focus is not set again.
  void setContent(const QString& title, const QString& message, QList<GDialogAction> actions);
  void setDismiss(std::function<void()> dismiss) { dismiss_ = std::move(dismiss); }
  // Runs the first cancel action, if any, then dismisses.
  void cancel();
  const QList<GButton*>& buttons() const { return buttons_; }
  const QList<GDialogAction>& actions() const { return actions_; }
  // The button that takes the focus when shown: first primary, else first; none without actions.
  GButton* initialFocus() const;
  void focusInitial();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 private:
  void rebuildButtons();
  void press(int index);

  QString title_;
  QString message_;
  QList<GDialogAction> actions_;
  std::function<void()> dismiss_;
  QWidget* titleView_;
  QWidget* messageView_;
  QWidget* row_;
  QList<GButton*> buttons_;
  QShortcut* returnKey_;
  QShortcut* enterKey_;
  QShortcut* escapeKey_;
};

class GDialogHost;

// A presentation attached to a content widget (a QObject child of it, in attachment order). It is
// shown while `isPresented`: by the nearest host above, or in place over the content when there
// is none (or when the content lies inside a drawn layer). While shown the content is disabled
// and reports no accessible children.
class GPresenter : public QObject {
  Q_OBJECT

 public:
  ~GPresenter() override;

  QUuid id() const { return id_; }
  QWidget& content() const { return *content_; }
  bool isPresented() const { return presented_; }
  // The presenter's state: shown or not. Writing false from outside runs no action.
  void setPresented(bool presented);
  // What the layer writes when it closes itself: the owner's setter when one is given (a queue
  // that shows its next item keeps the presentation), else setPresented.
  void write(bool presented);
  void setWriter(std::function<void(bool)> writer) { writer_ = std::move(writer); }
  // The host above the content, if any (none inside a drawn layer).
  GDialogHost* host() const;
  // The layer shown for this presentation now, when one is.
  GDialogLayer* layer() const { return layer_; }

  virtual GDialogLayer* makeLayer() = 0;
  // Refreshes a shown layer in place (same id: no transition).
  virtual void updateLayer(GDialogLayer& layer) = 0;

  // Presenters attached directly to `widget`, in attachment order.
  static QList<GPresenter*> attachedTo(const QWidget& widget);

 signals:
  void presentedChanged(bool presented);

 protected:
  explicit GPresenter(QWidget& content);
  // Content changed while presented: the shown layer takes it in place.
  void contentChanged();

 private:
  friend class GDialogHost;
  void sync();
  void cover(bool covered);
  void showInPlace(bool show);
  bool eventFilter(QObject* watched, QEvent* event) override;

  QUuid id_;
  QPointer<QWidget> content_;
  bool presented_ = false;
  bool covered_ = false;
  QPointer<GDialogLayer> layer_;  // in place, or the host's while this one shows
  QPointer<GDialogHost> lastHost_;
  // The window's focus as this presentation began, for its layer to give the keys back to.
  QPointer<QWidget> focusBefore_;
  std::function<void(bool)> writer_;
  QList<QPointer<QWidget>> disabledChildren_;
};

// zoetraDialog: a dialog surface over `content` while presented.
class GDialogPresenter : public GPresenter {
  Q_OBJECT

 public:
  GDialogPresenter(QWidget& content, const QString& title, const QString& message,
                   QList<GDialogAction> actions);
  void setContent(const QString& title, const QString& message, QList<GDialogAction> actions);
  GDialogLayer* makeLayer() override;
  void updateLayer(GDialogLayer& layer) override;
  GDialogSurface* surface() const;

 private:
  QString title_;
  QString message_;
  QList<GDialogAction> actions_;
};

// zoetraModal: a panel of its own size in a layer with margin 0; a backdrop click or Escape closes.
class GModalPresenter : public GPresenter {
  Q_OBJECT

 public:
  using PanelFactory = std::function<QWidget*()>;
  GModalPresenter(QWidget& content, const QString& label, PanelFactory panel);
  GDialogLayer* makeLayer() override;
  void updateLayer(GDialogLayer&) override {}

 private:
  QString label_;
  PanelFactory panel_;
};

// The one host of a window: an overlay over the root widget showing the last active presentation
// in tree order (children before their parent's own presenters, siblings in child order, one
// widget's presenters in attachment order).
class GDialogHost : public QWidget {
  Q_OBJECT

 public:
  // Installs the host over `root` (once; later calls give the same host).
  static GDialogHost& install(QWidget& root);
  // The host of `widget`'s window content: the nearest ancestor (or itself) with a host, unless a
  // drawn layer lies in between.
  static GDialogHost* nearest(const QWidget& widget);

  QWidget& root() const { return *parentWidget(); }
  // Active presenters in tree order.
  QList<GPresenter*> activePresentations() const;
  GPresenter* shown() const { return shown_; }
  GDialogLayer* layer() const { return layer_; }
  void refresh();

  // Transitions played, for tests and for checking that replacing in place plays none.
  int openings() const { return openings_; }
  int closings() const { return closings_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit GDialogHost(QWidget& root);
  void collect(const QWidget& widget, QList<GPresenter*>& into) const;

  QPointer<GPresenter> shown_;
  QPointer<GDialogLayer> layer_;
  int openings_ = 0;
  int closings_ = 0;
  bool refreshing_ = false;
};

}  // namespace zoetra
