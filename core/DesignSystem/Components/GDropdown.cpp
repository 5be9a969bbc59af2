// Dropdown placement, panels, the presenter and the binding attachment.
#include "DesignSystem/Components/GDropdown.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "Base/Environment.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GDropdownList.h"
#include "DesignSystem/Components/GFade.h"
#include "DesignSystem/Components/GKeyScope.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Effects/ZoetraShadow.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

// Placement ----------------------------------------------------------------------------------------

namespace GDropdownPlacement {

namespace {
qreal below(const QRectF& anchor, const QRectF& bounds, qreal gap) {
  return anchor.top() - gap - bounds.top();
}
qreal above(const QRectF& anchor, const QRectF& bounds, qreal gap) {
  return bounds.bottom() - (anchor.bottom() + gap);
}
}  // namespace

// In these y-up rectangles top() is the smaller y (the lower edge on screen) and bottom() the
// larger: QRectF itself has no notion of which way y grows.
bool opensUpward(const QRectF& anchor, const QRectF& bounds, qreal gap) {
  const qreal down = below(anchor, bounds, gap), up = above(anchor, bounds, gap);
  return down < comfortableHeight && down < up;
}

qreal room(const QRectF& anchor, const QRectF& bounds, bool upward, qreal gap) {
  return std::max<qreal>(0, upward ? above(anchor, bounds, gap) : below(anchor, bounds, gap));
}

Result place(const QRectF& anchor, QSizeF size, const QRectF& bounds, std::optional<bool> upward, qreal gap) {
  const bool up = upward ? *upward : opensUpward(anchor, bounds, gap);
  const qreal available = room(anchor, bounds, up, gap);
  const qreal width = std::min(size.width(), bounds.width());
  const qreal height = std::min(size.height(), available);
  qreal x = anchor.left() + width <= bounds.right() ? anchor.left() : anchor.right() - width;
  x = std::min(bounds.right() - width, std::max(x, bounds.left()));
  const qreal y = up ? anchor.bottom() + gap : anchor.top() - gap - height;
  return {QRectF(x, y, width, height), up, available};
}

}  // namespace GDropdownPlacement

GKeyHandler closesOnEscape(std::function<void(bool)> write) {
  return [write = std::move(write)](QKeyEvent& key) {
    if (key.key() != Qt::Key_Escape) return false;
    if (write) write(false);
    return true;
  };
}

// Card and shadow -------------------------------------------------------------------------------------

GDropdownCard::GDropdownCard(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // It holds the keys when its content takes none (an open list), but is no Tab stop of its own:
  // a reader could only call it an empty panel, and nothing shows it has the keys.
  setFocusPolicy(Qt::ClickFocus);
  GKeyScope::install();
  G::followTheme(*this);
}

void GDropdownCard::setContent(QWidget* content, std::optional<int> width) {
  if (content_) {
    layout()->removeWidget(content_);
    content_->deleteLater();
  }
  content_ = content;
  if (width) content_->setFixedWidth(*width);
  layout()->addWidget(content_);
}

void GDropdownCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& colours = G::palette();
  painter.fillPath(G::continuousRect(QRectF(rect()), cornerRadius), colours.surfaceElevated());
  G::strokeInside(painter, QRectF(rect()), cornerRadius, colours.border());
}

bool GDropdownCard::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) emit relayout();
  // Qt tells readers of the card's focus after this event; the highlighted row goes after that,
  // so that it is the row a reader ends on.
  if (event->type() == QEvent::FocusIn)
    QTimer::singleShot(0, this, [this] {
      if (!hasFocus()) return;
      for (const GDropdownList* keys : findChildren<GDropdownList*>()) keys->announce();
    });
  // What the content's controls leave goes no further: the window behind waits until it closes.
  if (event->type() == QEvent::KeyPress) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

bool GDropdownCard::focusNextPrevChild(bool next) {
  GKeyScope::moveFocus(*this, next);
  return true;
}

namespace {

// The card's shadow in the panel's margin; never takes a click.
class DropdownShadow : public QWidget {
 public:
  explicit DropdownShadow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    G::followTheme(*this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int m = GDropdownPresenter::margin;
    ZoetraShadow::paint(painter, QRectF(rect()).adjusted(m, m, -m, -m), GDropdownCard::cornerRadius,
                        ZoetraDesign::Shadow::menu);
  }
};

// Every open presenter, so a click in a panel opened from inside another keeps the outer open.
QList<GDropdownPresenter*>& openPresenters() {
  static QList<GDropdownPresenter*> list;
  return list;
}

}  // namespace

// Presenter ---------------------------------------------------------------------------------------

bool GDropdownPresenter::keepOpenWhenInactive = false;

GDropdownPresenter::GDropdownPresenter(QObject* parent) : QObject(parent), fade_(new G::Transition(this)) {
  connect(fade_, &G::Transition::changed, this, [this] {
    if (!card_) return;
    for (QWidget* part : {static_cast<QWidget*>(card_.data()), shadow_.data()})
      if (part) G::setFadeOpacity(*part, fade_->value());
  });
}

GDropdownPresenter::~GDropdownPresenter() {
  // The owner dismisses when its view goes; a presenter going away only takes its panel along.
  uninstall();
  if (card_) card_->deleteLater();
  if (shadow_) shadow_->deleteLater();
}

double GDropdownPresenter::shown() const { return fade_->value(); }

QWidget* GDropdownPresenter::window() const { return anchor ? anchor->window() : nullptr; }

QRectF GDropdownPresenter::flip(const QRectF& rect) const {
  const qreal height = window() ? window()->height() : 0;
  return {rect.left(), height - rect.top() - rect.height(), rect.width(), rect.height()};
}

QRectF GDropdownPresenter::anchorRect() const {
  QWidget* top = window();
  if (!top) return {};
  if (anchorPoint) return QRectF(QPointF(*anchorPoint), QSizeF(1, 1));
  return QRectF(anchor->mapTo(top, QPointF(0, 0)), QSizeF(anchor->size()));
}

QRectF GDropdownPresenter::bounds() const {
  QWidget* top = window();
  if (!top) return {};
  return QRectF(top->rect()).adjusted(boundsInset, boundsInset, -boundsInset, -boundsInset);
}

void GDropdownPresenter::build(const Content& content, std::optional<int> width, int minWidth) {
  const QRectF anchorUp = flip(anchorRect()), boundsUp = flip(bounds());
  const qreal roomNow = GDropdownPlacement::room(anchorUp, boundsUp, opensUpward_, viewGap);
  const qreal maxHeight = std::max(std::max<qreal>(roomNow, 0) - 2 * margin, minimumContentHeight);
  const qreal available = GDropdownPlacement::room(anchorUp, boundsUp, opensUpward_, gap());
  std::optional<int> w = width;
  if (!w && !fitsContent) w = std::max(static_cast<int>(std::lround(anchorRect().width())), minWidth);
  card_->setContent(content(maxHeight, available), w);
}

void GDropdownPresenter::present(const Content& content, std::optional<int> width, int minWidth) {
  if (card_ || !anchor || !window()) return;
  closing_ = false;
  QWidget* top = window();
  parentWindow_ = top;
  shadow_ = new DropdownShadow(top);
  card_ = new GDropdownCard(top);
  connect(card_, &GDropdownCard::relayout, this, [this] {
    // Placed again one turn later, once the content's new size is known; the direction stays.
    QTimer::singleShot(0, this, &GDropdownPresenter::reposition);
  });
  opensUpward_ = GDropdownPlacement::opensUpward(flip(anchorRect()), flip(bounds()), viewGap);
  build(content, width, minWidth);
  shadow_->show();
  card_->show();
  shadow_->raise();
  card_->raise();
  reposition();
  fade_->setTarget(false, std::nullopt);
  fade_->setTarget(true, ZoetraMotion::reduceMotion()
                             ? std::nullopt
                             : std::optional(ZoetraMotion::Animation::easeOut(0.15)));
  if (!passive) {
    focusBefore_ = QApplication::focusWidget();
    // Typing goes to the content's first control at once (a popover's search field); the content's
    // own containers take no focus and come first in the chain.
    QWidget* first = nullptr;
    for (QWidget* at = card_->nextInFocusChain(); at && at != card_; at = at->nextInFocusChain()) {
      if (card_->isAncestorOf(at) && (at->focusPolicy() & Qt::TabFocus) && at->isEnabled() &&
          at->isVisibleTo(card_)) {
        first = at;
        break;
      }
    }
    (first ? first : static_cast<QWidget*>(card_))->setFocus(Qt::PopupFocusReason);
  }
  install();
}

void GDropdownPresenter::update(const Content& content, std::optional<int> width, int minWidth) {
  if (!card_ || !anchor || !window()) return;
  build(content, width, minWidth);
  reposition();
}

void GDropdownPresenter::reposition() {
  if (!card_ || !anchor || !window()) return;
  card_->adjustSize();
  const QSize size = card_->sizeHint().expandedTo(card_->minimumSizeHint());
  const GDropdownPlacement::Result placed =
      GDropdownPlacement::place(flip(anchorRect()), QSizeF(size), flip(bounds()), opensUpward_, gap());
  const QRect frame = flip(placed.card).toAlignedRect();
  card_->setGeometry(frame);
  shadow_->setGeometry(frame.adjusted(-margin, -margin, margin, margin));
}

void GDropdownPresenter::dismiss(bool restoreFocus) {
  if (!card_ || closing_) return;
  closing_ = true;
  uninstall();
  QPointer<QWidget> parent = parentWindow_;
  card_->hide();
  card_->deleteLater();
  card_ = nullptr;
  if (shadow_) {
    shadow_->hide();
    shadow_->deleteLater();
  }
  shadow_ = nullptr;
  anchorPoint.reset();
  if (restoreFocus && !passive && parent && QGuiApplication::applicationState() == Qt::ApplicationActive) {
    parent->activateWindow();
    if (focusBefore_)
      focusBefore_->setFocus(Qt::PopupFocusReason);
    else
      parent->setFocus(Qt::PopupFocusReason);
  }
  if (onDismiss) onDismiss();
}

void GDropdownPresenter::install() {
  openPresenters().append(this);
  qApp->installEventFilter(this);
  if (parentWindow_) parentWindow_->installEventFilter(this);
  connections_ << connect(qApp, &QGuiApplication::applicationStateChanged, this,
                          [this](Qt::ApplicationState state) {
                            if (state != Qt::ApplicationActive && !keepOpenWhenInactive) dismiss(false);
                          });
  connections_ << connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
    if (closing_ || !focus || !parentWindow_) return;
    if (focus != parentWindow_->windowHandle() && !isModalOverParent(*focus) && !blockedByModal())
      dismiss(false);
  });
}

void GDropdownPresenter::uninstall() {
  openPresenters().removeAll(this);
  if (qApp) qApp->removeEventFilter(this);
  if (parentWindow_) parentWindow_->removeEventFilter(this);
  for (const QMetaObject::Connection& connection : std::exchange(connections_, {})) disconnect(connection);
}

bool GDropdownPresenter::insideThisOrNested(const QWidget& widget) const {
  if (card_ && (card_ == &widget || card_->isAncestorOf(&widget))) return true;
  // A panel hanging from something inside this card is this panel's descendant.
  for (GDropdownPresenter* other : openPresenters()) {
    if (other == this || !other->card_ || !other->anchor || !card_) continue;
    if ((other->card_ == &widget || other->card_->isAncestorOf(&widget)) &&
        card_->isAncestorOf(other->anchor))
      return true;
  }
  return false;
}

bool GDropdownPresenter::isModalOverParent(const QWindow& window) const {
  if (!parentWindow_ || window.modality() == Qt::NonModal) return false;
  // An application-modal dialog blocks every window, this one too, whatever it was parented to: a
  // file dialog made while no window was active has no parent at all.
  if (window.modality() == Qt::ApplicationModal) return true;
  const QWindow* parent = parentWindow_->windowHandle();
  for (const QWindow* at = window.transientParent(); at; at = at->transientParent())
    if (at == parent) return true;
  return false;
}

bool GDropdownPresenter::blockedByModal() const {
  // While such a dialog is up, the windows it opens belong to it, parentless popups included (the
  // completions a file dialog lists under its name field as a path is typed).
  const QWindow* modal = QGuiApplication::modalWindow();
  return modal && isModalOverParent(*modal);
}

bool GDropdownPresenter::asksForThisCard(const QWidget& widget) const {
  for (const QWidget* at = &widget; at; at = at->parentWidget()) {
    const auto* layer = qobject_cast<const GDialogLayer*>(at);
    if (!layer) continue;
    const auto* host = qobject_cast<const GDialogHost*>(layer->parentWidget());
    const GPresenter* shown = host && host->layer() == layer ? host->shown() : nullptr;
    return shown && card_ && card_->isAncestorOf(&shown->content());
  }
  return false;
}

bool GDropdownPresenter::handlePress(QWidget& receiver, const QPoint& global, Qt::MouseButton button) {
  if (!card_) return false;
  if (insideThisOrNested(receiver)) return false;
  // A question this panel's content asks and a file dialog it opened belong to the panel: closing
  // it on their first press would take away what they answer to.
  if (asksForThisCard(receiver)) return false;
  if (const QWidget* window = receiver.window();
      window && window != parentWindow_ &&
      ((window->windowHandle() && isModalOverParent(*window->windowHandle())) || blockedByModal()))
    return false;
  const bool inParent = parentWindow_ && receiver.window() == parentWindow_;
  if (!anchorPoint && button != Qt::RightButton && inParent && anchor &&
      anchor->rect().contains(anchor->mapFromGlobal(global))) {
    // A click on the anchor only closes: a toggle under it must not open the panel again.
    dismiss(true);
    return true;
  }
  dismiss(inParent);
  return false;
}

bool GDropdownPresenter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (auto* widget = qobject_cast<QWidget*>(watched)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        return handlePress(*widget, mouse->globalPosition().toPoint(), mouse->button());
      }
      break;
    case QEvent::KeyPress:
      if (auto* widget = qobject_cast<QWidget*>(watched);
          widget && card_ && (widget == card_ || card_->isAncestorOf(widget))) {
        // Only the first delivery: a key the focus widget ignores comes by again on its parents.
        auto* key = static_cast<QKeyEvent*>(event);
        if (widget != QApplication::focusWidget() && widget != card_) break;
        if (keyHandler && keyHandler(*key)) return true;
        if (GDropdownList* list = card_->findChild<GDropdownList*>()) return list->handle(*key);
      }
      break;
    case QEvent::Close:
    case QEvent::Hide:
      if (watched == parentWindow_) dismiss(false);
      break;
    case QEvent::Resize:
      if (watched == parentWindow_) reposition();
      break;
    default:
      break;
  }
  return false;
}

// Binding attachment ------------------------------------------------------------------------------

GDropdown::GDropdown(QWidget& anchor, Options options, GDropdownPresenter::Content panel)
    : QObject(&anchor), anchor_(&anchor), options_(std::move(options)), panel_(std::move(panel)) {
  presenter_.anchor = &anchor;
  presenter_.keyHandler = options_.keyHandler;
  presenter_.fitsContent = options_.fitsContent;
  presenter_.passive = options_.passive;
  presenter_.onDismiss = [this] {
    if (presented_) {
      presented_ = false;
      emit presentedChanged(false);
    }
  };
  if (options_.contextClick) anchor.installEventFilter(this);
}

GDropdown* GDropdown::popover(QWidget& anchor, GDropdownPresenter::Content panel) {
  auto* dropdown = new GDropdown(anchor, Options{std::nullopt, 0, {}, true, false, false}, std::move(panel));
  dropdown->options_.keyHandler = closesOnEscape([dropdown](bool on) { dropdown->setPresented(on); });
  dropdown->presenter_.keyHandler = dropdown->options_.keyHandler;
  return dropdown;
}

GDropdown::~GDropdown() {
  presenter_.onDismiss = {};
  presenter_.dismiss(false);
}

void GDropdown::setPresented(bool presented) {
  if (presented == presented_) return;
  presented_ = presented;
  sync();
  emit presentedChanged(presented);
}

void GDropdown::sync() {
  if (presented_ && !presenter_.isOpen()) {
    // One turn later, so the anchor is laid out and in its window; only if still wanted then.
    QPointer<GDropdown> self(this);
    QTimer::singleShot(0, this, [self] {
      if (!self || !self->presented_ || self->presenter_.isOpen()) return;
      self->presenter_.present(self->panel_, self->options_.width, self->options_.minWidth);
    });
  } else if (presented_) {
    refresh();
  } else if (presenter_.isOpen()) {
    presenter_.dismiss(true);
  }
}

void GDropdown::refresh() {
  if (presented_ && presenter_.isOpen()) presenter_.update(panel_, options_.width, options_.minWidth);
}

bool GDropdown::countsContextClick(const QWidget& anchor, const QPoint& local) {
  if (!anchor.isVisible() || !anchor.rect().contains(local)) return false;
  for (const QWidget* at = &anchor; at; at = at->parentWidget()) {
    if (at->isHidden()) return false;
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(at->graphicsEffect());
        fade && fade->isEnabled() && fade->opacity() < 0.01)
      return false;
  }
  return true;
}

bool GDropdown::eventFilter(QObject* watched, QEvent* event) {
  // Only a right-button press: Ctrl+click stays free for selection on Linux.
  if (watched == anchor_ && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton && countsContextClick(*anchor_, mouse->position().toPoint())) {
      presenter_.dismiss(false);
      presented_ = false;
      presenter_.anchorPoint = anchor_->mapTo(anchor_->window(), mouse->position().toPoint());
      setPresented(true);
      return true;
    }
  }
  return false;
}

namespace GDropdownEvidence {

namespace {
Scheduler& scheduler() {
  static Scheduler current = [](int milliseconds, QObject* context, std::function<void()> run) {
    QTimer::singleShot(milliseconds, context, std::move(run));
  };
  return current;
}
}  // namespace

void setScheduler(Scheduler replacement) { scheduler() = std::move(replacement); }

void openIfNamed(const QString& name, QObject* target, std::function<void()> open) {
  if (processValue(QStringLiteral("ZOETRA_SNAPSHOT_OPEN_SELECT")) != name || name.isEmpty()) return;
  GDropdownPresenter::keepOpenWhenInactive = true;
  // The target may be gone when the time comes: then nothing is opened.
  QPointer<QObject> guard(target);
  scheduler()(2300, target, [guard, open = std::move(open)] {
    if (!guard) return;
    if (QWidget* window =
            qobject_cast<QWidget*>(guard.data()) ? qobject_cast<QWidget*>(guard.data())->window() : nullptr)
      window->activateWindow();
    if (open) open();
  });
}

bool& menuOpened() {
  static bool opened = false;
  return opened;
}

void openMenuIfPrefix(QObject* target, std::function<std::optional<QString>()> firstTitle,
                      std::function<void()> open) {
  const QString prefix = processValue(QStringLiteral("ZOETRA_EVIDENCE_OPEN_MENU"));
  if (prefix.isEmpty() || menuOpened()) return;
  QPointer<QObject> guard(target);
  scheduler()(2000, target, [guard, prefix, firstTitle = std::move(firstTitle), open = std::move(open)] {
    // Asked by several views at once: the first whose title matches wins.
    if (!guard || menuOpened()) return;
    const std::optional<QString> title = firstTitle ? firstTitle() : std::nullopt;
    if (!title || !title->startsWith(prefix)) return;
    menuOpened() = true;
    GDropdownPresenter::keepOpenWhenInactive = true;
    if (auto* widget = qobject_cast<QWidget*>(guard.data())) widget->window()->activateWindow();
    scheduler()(300, guard, [guard, open] {
      if (guard && open) open();
    });
  });
}

}  // namespace GDropdownEvidence

}  // namespace zoetra
