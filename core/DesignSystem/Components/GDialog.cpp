// Dialog surface, layer, presenters and the window host.
#include "DesignSystem/Components/GDialog.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GKeyScope.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Effects/ZoetraShadow.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraDesign.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"

namespace zoetra {

namespace {

// This dynamic property sits on the covered widget, not on a presenter, so that several presenters
// on one widget share a single count.
constexpr char coverCountProperty[] = "zoetraCoverCount";

// The dialog's title: a heading for accessibility.
class DialogTitle : public QLabel, public GAccessibleControl {
 public:
  DialogTitle() {
    setFont(G::font(17, G::FontWeight::semibold));
    setWordWrap(true);
  }
  QAccessible::Role accessibleRole() const override { return QAccessible::Heading; }
  QString accessibleName() const override { return text(); }
};

// Changes the text colour in a copy of the label's own palette, which leaves its other colours as
// they were.
void colourLabel(QLabel& label, const QColor& colour) {
  QPalette p = label.palette();
  p.setColor(QPalette::WindowText, colour);
  label.setPalette(p);
}

GButtonRole roleOf(GDialogAction::Kind kind) {
  switch (kind) {
    case GDialogAction::Kind::primary:
      return GButtonRole::primary;
    case GDialogAction::Kind::destructive:
      return GButtonRole::danger;
    default:
      return GButtonRole::secondary;
  }
}

// A widget that was never covered has no such property; the invalid variant then reads as 0.
int coverCount(const QWidget& widget) { return widget.property(coverCountProperty).toInt(); }

void notifyChildrenChanged(QWidget& widget) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(&widget, QAccessible::ObjectReorder);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

// Card ---------------------------------------------------------------------------------------------

GDialogCard::GDialogCard(const QString& label, QWidget* content, QWidget* parent)
    : QWidget(parent), label_(label), content_(content) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Adding the content to the layout makes the card its parent. GDialogSurface::setContent relies
  // on this to find the card, and the layer above it.
  layout->addWidget(content_);
  G::followTheme(*this);
}

void GDialogCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& colours = G::palette();
  painter.fillPath(G::continuousRect(QRectF(rect()), cornerRadius), colours.surfaceElevated());
  G::strokeInside(painter, QRectF(rect()), cornerRadius, colours.border());
}

// Layer --------------------------------------------------------------------------------------------

GDialogLayer::GDialogLayer(const QString& label, int margin, int maxCardWidth, std::function<void()> cancel,
                           QWidget* card, QWidget* parent)
    : QWidget(parent),
      margin_(margin),
      maxCardWidth_(maxCardWidth),
      cancel_(std::move(cancel)),
      card_(new GDialogCard(label, card, this)),
      shown_(new G::Transition(this)) {
  GKeyScope::install();
  G::followTheme(*this);
  // Runs on each step of the transition. The opacity effect exists only while the layer is partly
  // shown: at 1 it is removed, which also deletes it, and a later fade-out creates a new one.
  connect(shown_, &G::Transition::changed, this, [this] {
    const double v = std::clamp(shown_->value(), 0.0, 1.0);
    if (v >= 1) {
      setGraphicsEffect(nullptr);
    } else {
      auto* fade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
      if (!fade) {
        fade = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(fade);
      }
      fade->setOpacity(v);
    }
    // The card's size depends on the transition's value, so each step has to place it again.
    place();
    // An opening layer also starts at 0, hence the check of the target. The exchange empties
    // afterHide_ before the call, so the callback runs once, even if it leads back here.
    if (v <= 0 && !shown_->target() && afterHide_) std::exchange(afterHide_, {})();
  });
}

double GDialogLayer::shown() const { return shown_->value(); }

// Remembers where the focus was, then fades in. A focusBefore_ that is already set wins over the
// window's current focus, and a focus inside the layer is not recorded.
void GDialogLayer::appear() {
  // The window's own focus child: the keys may be in a menu of it for the moment.
  if (QWidget* focus = window()->focusWidget();
      !focusBefore_ && focus && focus != this && !isAncestorOf(focus))
    focusBefore_ = focus;
  show();
  raise();
  shown_->setTarget(true, ZoetraMotion::panel());
  // A turn later, once the content has placed its own initial focus (a dialog's primary button).
  QTimer::singleShot(0, this, [this] {
    // By the next turn the layer may already be closing; disappear() has then disabled it and it
    // must not take the focus.
    if (isVisible() && isEnabled()) GKeyScope::takeFocus(*card_);
  });
}

// Returns the focus only if it is inside the layer or nowhere. If the user or other code has
// already moved it elsewhere, it stays there.
void GDialogLayer::giveBackFocus() {
  const QWidget* focus = QApplication::focusWidget();
  if (focus && focus != this && !isAncestorOf(focus)) return;
  if (focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled())
    focusBefore_->setFocus(Qt::OtherFocusReason);
}

// Qt passes Tab from a child up through its parents, so it arrives here. Returning true reports it
// as handled, which keeps Qt from moving the focus on to the widgets behind the layer.
bool GDialogLayer::focusNextPrevChild(bool next) {
  GKeyScope::moveFocus(*card_, next);
  return true;
}

// Fades the layer out and calls `done` once it reaches 0. The layer neither hides nor deletes
// itself; that is left to `done`.
void GDialogLayer::disappear(std::function<void()> done) {
  afterHide_ = std::move(done);
  // This must come before setEnabled(false): disabling would clear the focus inside the layer, and
  // the check for who holds it would come too late.
  giveBackFocus();
  // Fading out, it takes no clicks or keys: its presenter may be gone.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setEnabled(false);
  shown_->setTarget(false, ZoetraMotion::panel());
  // If the value is already 0, there may be no further step to run the callback, so it runs here.
  // If a step has run it already, afterHide_ is empty and nothing happens twice.
  if (shown_->value() <= 0 && afterHide_) std::exchange(afterHide_, {})();
}

QRect GDialogLayer::cardGeometry() const {
  // In a window narrower than both margins the room is 0, not negative.
  const int room = std::max(0, width() - 2 * margin_);
  const int w = std::min(maxCardWidth_, room);
  // The height is measured at the full width, before scaling, so the text's line breaks do not
  // alter the target size during the animation.
  const int h = std::min(card_->hasHeightForWidth() ? card_->heightForWidth(w) : card_->sizeHint().height(),
                         std::max(0, height() - 2 * margin_));
  // Scaled from 0.98 around the centre while the transition runs.
  const double scale = 0.98 + 0.02 * std::clamp(shown_->value(), 0.0, 1.0);
  // With a layer 800 wide and w = 420, the card starts at 411.6, rounded to 412, with x = 194, and
  // ends at 420 with x = 190.
  const int sw = static_cast<int>(std::lround(w * scale)), sh = static_cast<int>(std::lround(h * scale));
  return {(width() - sw) / 2, (height() - sh) / 2, sw, sh};
}

void GDialogLayer::place() {
  card_->setGeometry(cardGeometry());
  // The layer paints the card's shadow itself, so it must repaint whenever the card moves.
  update();
}

// Only passes the request on. Whether the layer closes is decided by the callback's owner, which
// then calls disappear().
void GDialogLayer::cancel() {
  if (cancel_) cancel_();
}

void GDialogLayer::resizeEvent(QResizeEvent*) { place(); }

void GDialogLayer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const ZoetraPalette& colours = G::palette();
  painter.fillRect(rect(), colours.shadow());
  ZoetraShadow::paint(painter, QRectF(card_->geometry()), GDialogCard::cornerRadius,
                      ZoetraDesign::Shadow::dialog);
}

void GDialogLayer::mousePressEvent(QMouseEvent* event) {
  // Only a left press on the backdrop cancels. The rounded corners count as card, since the test
  // uses its rectangle.
  if (event->button() == Qt::LeftButton && !card_->geometry().contains(event->position().toPoint())) {
    event->accept();
    cancel();
    return;
  }
  QWidget::mousePressEvent(event);
}

bool GDialogLayer::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    // Escape arrives here when nothing in the card has taken it, for example when the surface's
    // own Escape shortcut is disabled.
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) cancel();
    // What the card's controls leave goes no further: the window behind waits until it closes.
    event->accept();
    return true;
  }
  // The card asks for a new size when its content's changes (a sheet growing with its rows): it is
  // placed again, centred at that size.
  if (event->type() == QEvent::LayoutRequest) place();
  return QWidget::event(event);
}

// Surface ------------------------------------------------------------------------------------------

GDialogSurface::GDialogSurface(const QString& title, const QString& message, QList<GDialogAction> actions,
                               std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), dismiss_(std::move(dismiss)), titleView_(new DialogTitle), row_(new QWidget) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(inset, inset, inset, inset);
  stack->setSpacing(spacing);
  auto* messageLabel = new QLabel;
  messageLabel->setWordWrap(true);
  messageLabel->setFont(G::font(13, G::FontWeight::regular));
  messageView_ = messageLabel;
  stack->addWidget(titleView_);
  stack->addWidget(messageView_);
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  // The stretch comes before the buttons, so they gather at the row's far end.
  row->addStretch(1);
  stack->addWidget(row_);
  const auto recolour = [this] {
    colourLabel(*static_cast<QLabel*>(titleView_), G::palette().textPrimary());
    colourLabel(*static_cast<QLabel*>(messageView_), G::palette().textSecondary());
  };
  recolour();
  // The colours live in the labels' own palettes and do not follow the theme by themselves, so
  // they are set again at each change. With `this` as context the connection ends with the
  // surface.
  connect(&ZoetraThemeManager::shared(), &ZoetraThemeManager::themeDidChange, this, recolour);

  // Return is the dialog's, so that a focused field or list cannot take it from the buttons: it
  // presses the focused button, as dialogs here do, and the default one when no button has focus.
  returnKey_ = new QShortcut(QKeySequence(Qt::Key_Return), this);
  enterKey_ = new QShortcut(QKeySequence(Qt::Key_Enter), this);
  escapeKey_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // The shortcuts act only while the focus is within this surface, so they do not take these keys
  // from the rest of the window.
  for (QShortcut* key : {returnKey_, enterKey_, escapeKey_}) key->setContext(Qt::WidgetWithChildrenShortcut);
  // Presses the first action of the given kind and does nothing if there is none.
  const auto pressFirst = [this](GDialogAction::Kind kind) {
    for (int i = 0; i < actions_.size(); ++i)
      if (actions_[i].kind == kind) return press(i);
  };
  // Searching buttons_ yields an index into actions_, because rebuildButtons() keeps the two lists
  // parallel.
  const auto pressFocusedOrDefault = [this, pressFirst] {
    for (int i = 0; i < buttons_.size(); ++i)
      if (buttons_[i]->hasFocus()) return press(i);
    pressFirst(GDialogAction::Kind::primary);
  };
  connect(returnKey_, &QShortcut::activated, this, pressFocusedOrDefault);
  connect(enterKey_, &QShortcut::activated, this, pressFocusedOrDefault);
  connect(escapeKey_, &QShortcut::activated, this, [pressFirst] { pressFirst(GDialogAction::Kind::cancel); });
  // Comes last because setContent() uses the labels, the row's layout and escapeKey_, which all
  // have to exist by now.
  setContent(title, message, std::move(actions));
}

GDialogLayer* GDialogSurface::makeLayer(const QString& title, const QString& message,
                                        QList<GDialogAction> actions, std::function<void()> dismiss) {
  // The cancel callback holds this raw pointer. That works because the card's layout makes the
  // surface a descendant of the layer, so the two live equally long. The layer is returned without
  // a parent; the caller has to give it one.
  auto* surface = new GDialogSurface(title, message, std::move(actions), std::move(dismiss));
  return new GDialogLayer(
      title, margin, maxWidth, [surface] { surface->cancel(); }, surface);
}

void GDialogSurface::setContent(const QString& title, const QString& message, QList<GDialogAction> actions) {
  title_ = title;
  message_ = message;
  actions_ = std::move(actions);
  static_cast<QLabel*>(titleView_)->setText(title);
  static_cast<QLabel*>(messageView_)->setText(message);
  // During construction by makeLayer() there is no parent yet and this is skipped; the card gets
  // its label from the layer's constructor instead.
  if (auto* card = qobject_cast<GDialogCard*>(parentWidget())) card->setLabel(title);
  // Escape belongs to a cancel action when there is one; else it is the layer's exit command.
  const bool hasCancel = std::any_of(actions_.begin(), actions_.end(), [](const GDialogAction& a) {
    return a.kind == GDialogAction::Kind::cancel;
  });
  // A disabled shortcut lets the key through to GDialogLayer::event(), which calls cancel(). Both
  // ways end in dismiss_.
  escapeKey_->setEnabled(hasCancel);
  rebuildButtons();
  updateGeometry();
  if (auto* layer = qobject_cast<GDialogLayer*>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
    layer->resize(layer->size()), layer->update();
}

void GDialogSurface::rebuildButtons() {
  auto* row = static_cast<QHBoxLayout*>(row_->layout());
  // Asked before the old buttons are dropped, so that the focus can move to the new ones instead
  // of being lost.
  const bool hadFocus =
      std::any_of(buttons_.begin(), buttons_.end(), [](GButton* b) { return b->hasFocus(); });
  // The rebuild can run inside a button's own click, when its action sets new content. Deleting
  // that button at once would destroy it while its handler is still running.
  for (GButton* button : buttons_) button->deleteLater();
  buttons_.clear();
  for (int i = 0; i < actions_.size(); ++i) {
    // The button keeps only its index, so actions_ must not change without a rebuild of the
    // buttons.
    auto* button = new GButton(actions_[i].title, {}, roleOf(actions_[i].kind), GButtonSize::medium, false,
                               [this, i] { press(i); });
    row->addWidget(button);
    buttons_.append(button);
  }
  row_->setVisible(!actions_.isEmpty());
  if (hadFocus) focusInitial();
}

void GDialogSurface::press(int index) {
  // A replaced button still waiting for deletion may hold an index beyond a shorter new list.
  if (index < 0 || index >= actions_.size()) return;
  // The action may replace this dialog's content; keep what is needed past it.
  const std::function<void()> action = actions_[index].action;
  const std::function<void()> dismiss = dismiss_;
  // The action runs before the dismissal. After it no member is read, since the action may have
  // changed or removed the surface.
  if (action) action();
  if (dismiss) dismiss();
}

// Runs the first cancel action, if there is one, and then dismisses in any case. The break right
// after the call matters: the action may replace actions_, and the loop must not go on over the
// old list.
void GDialogSurface::cancel() {
  const std::function<void()> dismiss = dismiss_;
  for (const GDialogAction& action : actions_) {
    if (action.kind != GDialogAction::Kind::cancel) continue;
    if (const std::function<void()> run = action.action) run();
    break;
  }
  if (dismiss) dismiss();
}

// Prefers the first primary action, then the first button; without actions the result is null.
GButton* GDialogSurface::initialFocus() const {
  for (int i = 0; i < actions_.size(); ++i)
    if (actions_[i].kind == GDialogAction::Kind::primary) return buttons_[i];
  return buttons_.isEmpty() ? nullptr : buttons_.first();
}

void GDialogSurface::focusInitial() {
  if (GButton* button = initialFocus()) button->setFocus(Qt::OtherFocusReason);
}

// The labels wrap, so the height depends on the width. The layout's total includes the margins
// around the content.
int GDialogSurface::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

QSize GDialogSurface::sizeHint() const { return {maxWidth, heightForWidth(maxWidth)}; }

// Presenters ---------------------------------------------------------------------------------------

GPresenter::GPresenter(QWidget& content) : QObject(&content), id_(QUuid::createUuid()), content_(&content) {
  // Any interface made before this presenter came would not know to hide the children.
  content.setProperty("zoetraPresenterContent", true);
  // Drops the cached interface, so that the next query builds one that sees the property set
  // above.
  if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(&content))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
  content.installEventFilter(this);
}

GPresenter::~GPresenter() {
  // Going away while shown runs no action: the cover and the layer go, nothing else.
  if (!presented_) return;
  // Cleared first so that a host's search for active presentations no longer counts this
  // presenter.
  presented_ = false;
  if (layer_) {
    layer_->setEnabled(false);
    layer_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (content_) cover(false);
  // Without a host nobody else would remove the layer, so it goes at once, with no fade.
  if (layer_ && !lastHost_) {
    layer_->hide();
    layer_->deleteLater();
  }
  // The content may be half destroyed now; the host looks again on the next turn.
  if (lastHost_) QTimer::singleShot(0, lastHost_.data(), &GDialogHost::refresh);
}

// Direct children are enough, because the constructor makes the content each presenter's parent.
QList<GPresenter*> GPresenter::attachedTo(const QWidget& widget) {
  return widget.findChildren<GPresenter*>(QString(), Qt::FindDirectChildrenOnly);
}

GDialogHost* GPresenter::host() const { return content_ ? GDialogHost::nearest(*content_) : nullptr; }

void GPresenter::setPresented(bool presented) {
  if (presented == presented_) return;
  // The state changes before sync(), since the host's refresh asks isPresented(). The signal comes
  // last, so listeners find the cover and the layer already up to date.
  presented_ = presented;
  sync();
  emit presentedChanged(presented);
}

// Requests from inside the layer come through here. With a writer the presenter's own state stays
// untouched until setPresented() is called.
void GPresenter::write(bool presented) {
  if (writer_)
    writer_(presented);
  else
    setPresented(presented);
}

void GPresenter::sync() {
  if (!content_) return;
  // Covering disables what may hold the keys now; the layer gives them back there.
  if (presented_) focusBefore_ = content_->window()->focusWidget();
  // On closing, the cover is lifted before the layer goes, because giveBackFocus() passes over a
  // widget that is still disabled.
  cover(presented_);
  lastHost_ = host();
  if (lastHost_) {
    // A layer drawn in place before a host came above the content would otherwise outlive the
    // presentation: the host shows it from now on.
    showInPlace(false);
    lastHost_->refresh();
  } else {
    showInPlace(presented_);
  }
}

void GPresenter::contentChanged() {
  // Without a layer, for instance while the host shows another presenter, nothing needs updating
  // here.
  if (presented_ && layer_) updateLayer(*layer_);
}

void GPresenter::cover(bool covered) {
  // Each presenter counts at most once, so repeated calls cannot unbalance the shared count.
  if (covered == covered_ || !content_) return;
  covered_ = covered;
  QWidget& content = *content_;
  // With two presenters on one widget the count goes 1, 2, 1, 0. It is disabled at the first step,
  // and enabled again only at the last.
  const int count = coverCount(content) + (covered ? 1 : -1);
  content.setProperty(coverCountProperty, count);
  if (content.isWindow()) {
    // A window cannot be disabled under its own layer: its other children are, one by one.
    if (covered) {
      for (QWidget* child : content.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Layers and hosts must stay usable to show the dialog. Children that were already
        // disabled are left out of the list, so uncovering does not enable them.
        if (qobject_cast<GDialogLayer*>(child) || qobject_cast<GDialogHost*>(child) || !child->isEnabled())
          continue;
        child->setEnabled(false);
        disabledChildren_.append(child);
      }
    } else {
      // The list is emptied as it is taken, and children deleted in the meantime are skipped.
      for (const QPointer<QWidget>& child : std::exchange(disabledChildren_, {}))
        if (child) child->setEnabled(true);
    }
  } else if (covered && count == 1) {
    content.setEnabled(false);
  } else if (!covered && count == 0) {
    content.setEnabled(true);
  }
  notifyChildrenChanged(content);
}

void GPresenter::showInPlace(bool show) {
  QWidget& content = *content_;
  if (show) {
    if (layer_) return;
    // Content that is not a window has been disabled by cover(), and a layer inside it would be
    // disabled too. The layer therefore becomes its sibling, in the parent's coordinates.
    QWidget* over = content.isWindow() ? &content : content.parentWidget();
    layer_ = makeLayer();
    layer_->setParent(over);
    layer_->setGeometry(content.isWindow() ? content.rect() : content.geometry());
    layer_->setFocusBefore(focusBefore_);
    layer_->appear();
    // The surface may lie deeper inside the content, or be the content itself; the two lookups
    // cover one case each.
    if (auto* surface = layer_->card().content().findChild<GDialogSurface*>()) surface->focusInitial();
    if (auto* surface = qobject_cast<GDialogSurface*>(&layer_->card().content())) surface->focusInitial();
  } else if (layer_) {
    QPointer<GDialogLayer> going = layer_;
    // Forgotten before the fade starts, so presenting again meanwhile creates a new layer and
    // leaves the old one to finish.
    layer_ = nullptr;
    going->disappear([going] {
      if (going) {
        going->hide();
        going->deleteLater();
      }
    });
  }
}

bool GPresenter::eventFilter(QObject* watched, QEvent* event) {
  // Only a layer drawn in place follows the content here; a hosted one is sized by its host. The
  // events themselves are always passed on.
  if (watched == content_ && layer_ && !host() &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    layer_->setGeometry(content_->isWindow() ? content_->rect() : content_->geometry());
  return false;
}

GDialogPresenter::GDialogPresenter(QWidget& content, const QString& title, const QString& message,
                                   QList<GDialogAction> actions)
    : GPresenter(content), title_(title), message_(message), actions_(std::move(actions)) {}

void GDialogPresenter::setContent(const QString& title, const QString& message,
                                  QList<GDialogAction> actions) {
  title_ = title;
  message_ = message;
  actions_ = std::move(actions);
  contentChanged();
}

GDialogLayer* GDialogPresenter::makeLayer() {
  // Each dismissal of the surface ends in write(false), so a writer is asked before the dialog
  // closes.
  return GDialogSurface::makeLayer(title_, message_, actions_, [this] { write(false); });
}

void GDialogPresenter::updateLayer(GDialogLayer& layer) {
  if (auto* surface = qobject_cast<GDialogSurface*>(&layer.card().content())) {
    surface->setContent(title_, message_, actions_);
    layer.card().setLabel(title_);
  }
}

GDialogSurface* GDialogPresenter::surface() const {
  return layer() ? qobject_cast<GDialogSurface*>(&layer()->card().content()) : nullptr;
}

GModalPresenter::GModalPresenter(QWidget& content, const QString& label, PanelFactory panel)
    : GPresenter(content), label_(label), panel_(std::move(panel)) {}

GDialogLayer* GModalPresenter::makeLayer() {
  // The factory is called for each new layer. Without one, an empty widget stands in.
  QWidget* panel = panel_ ? panel_() : new QWidget;
  // A panel without a layout has no size hint; its fixed or minimum size is its size then.
  const int width = std::max(panel->sizeHint().width(), panel->minimumWidth());
  return new GDialogLayer(
      label_, 0, width, [this] { write(false); }, panel);
}

// Host ---------------------------------------------------------------------------------------------

GDialogHost::GDialogHost(QWidget& root) : QWidget(&root) {
  setGeometry(root.rect());
  hide();
  root.installEventFilter(this);
}

// Can be called repeatedly: a root has at most one host from here, and owns it as its parent.
GDialogHost& GDialogHost::install(QWidget& root) {
  if (auto* existing = root.findChild<GDialogHost*>(QString(), Qt::FindDirectChildrenOnly)) return *existing;
  return *new GDialogHost(root);
}

GDialogHost* GDialogHost::nearest(const QWidget& widget) {
  // Walks upwards and takes the closest host. The layer test comes first at each step, so a widget
  // inside a hosted dialog does not find the host around it.
  for (const QWidget* at = &widget; at; at = at->parentWidget()) {
    // Inside a drawn layer, presentations are drawn in place.
    if (qobject_cast<const GDialogLayer*>(at)) return nullptr;
    if (auto* host = at->findChild<GDialogHost*>(QString(), Qt::FindDirectChildrenOnly)) return host;
  }
  return nullptr;
}

// Collects children first, then the widget's own presenters. If a widget and one of its
// descendants both present, the outer one comes later in the list, and refresh() shows the last.
void GDialogHost::collect(const QWidget& widget, QList<GPresenter*>& into) const {
  for (QObject* child : widget.children()) {
    auto* childWidget = qobject_cast<QWidget*>(child);
    if (!childWidget || childWidget == this || qobject_cast<GDialogLayer*>(childWidget)) continue;
    collect(*childWidget, into);
  }
  for (GPresenter* presenter : GPresenter::attachedTo(widget))
    if (presenter->isPresented()) into.append(presenter);
}

QList<GPresenter*> GDialogHost::activePresentations() const {
  QList<GPresenter*> list;
  collect(root(), list);
  return list;
}

void GDialogHost::refresh() {
  // Building or removing a layer can lead back here; the nested call returns, so the fields are
  // not changed halfway through.
  if (refreshing_) return;
  refreshing_ = true;
  const QList<GPresenter*> list = activePresentations();
  GPresenter* last = list.isEmpty() ? nullptr : list.last();
  // The same presenter is still on top: its layer is updated in place, without fading out and in
  // again.
  if (last && last == shown_ && layer_) {
    last->updateLayer(*layer_);
  } else {
    // The previous presenter must not keep a pointer to a layer that is about to be deleted, or
    // contentChanged() would write to it.
    if (shown_) shown_->layer_ = nullptr;
    if (layer_) {
      ++closings_;
      QPointer<GDialogLayer> going = layer_;
      going->disappear([going] {
        if (going) {
          going->hide();
          going->deleteLater();
        }
      });
    }
    shown_ = last;
    layer_ = nullptr;
    if (last) {
      ++openings_;
      layer_ = last->makeLayer();
      // Parent and geometry are set before appear(), so the first step of the fade already has the
      // right size to centre the card in.
      layer_->setParent(this);
      layer_->setGeometry(rect());
      layer_->setFocusBefore(last->focusBefore_);
      // The presenter needs the pointer too, for contentChanged() and for disabling the layer in
      // its destructor.
      last->layer_ = layer_;
      show();
      raise();
      layer_->appear();
      if (auto* surface = qobject_cast<GDialogSurface*>(&layer_->card().content())) surface->focusInitial();
    }
  }
  // An empty host must not catch clicks; a closing layer fades on its own.
  if (!last)
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
  else
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
  refreshing_ = false;
}

bool GDialogHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) {
      setGeometry(root().rect());
      // Includes layers that are still fading out, so they keep filling the root as well.
      for (GDialogLayer* layer : findChildren<GDialogLayer*>(QString(), Qt::FindDirectChildrenOnly))
        layer->setGeometry(rect());
    } else if (event->type() == QEvent::ChildAdded) {
      // A child added to the root would otherwise lie above the host and cover its dialog.
      raise();
    }
  }
  return false;
}

}  // namespace zoetra
