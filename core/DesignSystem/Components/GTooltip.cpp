// Tooltip card, presenter and attachment.
#include "DesignSystem/Components/GTooltip.h"

#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "Base/Environment.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Effects/ZoetraShadow.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

namespace {

// Shows a single tooltip panel for the hovered widget that was entered last. A GTooltip is a child
// of its widget and filters that widget's events, turning Enter and Leave into hover() and leave()
// on the shared GTooltipPresenter. The presenter keeps a stack of hovered owners, waits out a
// warm-up and then creates the panel around a GTooltipCard, which chooses a text width that evens
// out its lines. While the panel shows, the presenter also filters the application's events, so
// that a press, key or wheel hides it.
constexpr int panelMargin = 8;

// The panel: a top-level tool window that never takes focus or clicks.
class TooltipPanel : public QWidget {
 public:
  TooltipPanel(const QString& text, bool translucent)
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput),
        translucent_(translucent) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (translucent) setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("zoetraTooltipPanel"));
    auto* layout = new QVBoxLayout(this);
    // The margin gives the shadow room inside the window. Without translucency it would be a
    // visible frame, so the card then fills the panel and no shadow is painted.
    const int margin = translucent ? panelMargin : 0;
    layout->setContentsMargins(margin, margin, margin, margin);
    card_ = new GTooltipCard(text);
    layout->addWidget(card_);
    // Sized here because place() reads the panel's size before show() is called.
    adjustSize();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!translucent_) return;
    QPainter painter(this);
    // Painted by the panel because the card cannot draw outside its own rectangle.
    ZoetraShadow::paint(painter, QRectF(card_->geometry()), 6, ZoetraDesign::ShadowStyle{4, 0.12, 2});
  }

 private:
  bool translucent_;
  GTooltipCard* card_;
};

bool isPanel(const QWidget* widget) {
  return widget && widget->objectName() == QLatin1String("zoetraTooltipPanel");
}

}  // namespace

// Card ---------------------------------------------------------------------------------------------

GTooltipCard::GTooltipCard(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text), textWidth_(balancedWidth(text, font(), maxTextWidth)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont GTooltipCard::font() { return G::font(11, G::FontWeight::regular); }

// Wraps the text in a practically unlimited height and divides by the line spacing, rounding so
// that small metric differences do not change the count. The width is cut by the same 2 pixels
// that balancedWidth() adds and sizeHint() takes off, so the three agree.
int GTooltipCard::lines(const QString& text, const QFont& font, qreal width) {
  const QFontMetricsF metrics(font);
  const QRectF bounds =
      metrics.boundingRect(QRectF(0, 0, std::max<qreal>(width - 2, 1), 1e6), Qt::TextWordWrap, text);
  return static_cast<int>(std::lround(bounds.height() / metrics.lineSpacing()));
}

// Finds the narrowest width that needs no more lines than maxWidth does, so a long text does not
// end in a nearly empty last line. With natural 500 and maxWidth 300 the target might be 2 lines:
// the search starts between 500 / 2 - 2 = 248 and 300 and tries 274 first. If the text still fits
// 2 lines there, 274 becomes the upper bound, else the lower.
qreal GTooltipCard::balancedWidth(const QString& text, const QFont& font, qreal maxWidth) {
  const qreal natural = std::ceil(QFontMetricsF(font).horizontalAdvance(text)) + 2;
  if (natural <= maxWidth) return natural;
  const int target = lines(text, font, maxWidth);
  qreal lo = natural / std::max(target, 1) - 2;
  qreal hi = maxWidth;
  if (lo < 1) {
    if (maxWidth - 1 > 1)
      lo = 1;
    else
      return std::ceil(maxWidth);
  } else if (hi - lo <= 1) {
    // The bounds are already within a pixel of each other, so there is nothing left to search.
    return std::ceil(maxWidth);
  }
  // Throughout the loop hi is a width known to hold the text in target lines; that is why the
  // result is taken from hi and not from lo.
  while (hi - lo > 1) {
    const qreal mid = (hi + lo) * 0.5;
    if (lines(text, font, mid) > target)
      lo = mid;
    else
      hi = mid;
  }
  // The bisection stops within a pixel of the narrowest width; rounding up can land a whole pixel
  // past it, so one more look settles on the narrowest whole width.
  qreal width = std::ceil(hi);
  if (width - 1 >= 1 && lines(text, font, width - 1) <= target) width -= 1;
  return width;
}

QSize GTooltipCard::sizeHint() const {
  const QRectF bounds =
      QFontMetricsF(font()).boundingRect(QRectF(0, 0, textWidth_ - 2, 1e6), Qt::TextWordWrap, text_);
  // The padding is 12 on each side and 8 above and below, matching the text origin in
  // paintEvent(). A 200-wide text of height 28 gives 224 by 44.
  return {static_cast<int>(std::ceil(textWidth_ + 24)), static_cast<int>(std::ceil(bounds.height() + 16))};
}

void GTooltipCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Read once per paint: a card already on screen is not rebuilt for a theme change.
  const ZoetraPalette& colours = G::palette();
  painter.fillPath(G::continuousRect(QRectF(rect()), 6), colours.surfaceElevated());
  G::strokeInside(painter, QRectF(rect()), 6, colours.border());
  painter.setFont(font());
  painter.setPen(colours.textPrimary());
  painter.drawText(QRectF(12, 8, textWidth_, height() - 16), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   text_);
}

QPointF tooltipPanelOrigin(QPointF pointer, QSizeF panel, const QRectF& area, qreal margin) {
  // The rule is stated with y up (bottom-left origin); flipped once here.
  const qreal areaHeight = area.height();
  const QPointF p(pointer.x(), area.top() + areaHeight - (pointer.y() - area.top()));
  const QRectF a(area.left(), area.top(), area.width(), areaHeight);
  qreal x = std::max(p.x() - margin, a.left());
  x = std::min(x, a.right() - panel.width());
  // Places the visible card, not the panel, 22 below the pointer. In an area from 0 to 1000 with
  // the pointer at 300, p.y() is 700; a 40-high panel with margin 8 gets y = 646 and a top of 314,
  // so the card starts at 322.
  qreal y = p.y() - 22 - panel.height() + margin;
  if (y < a.top()) y = p.y() + margin - margin;
  // Back to y down: the panel's top edge.
  const qreal top = area.top() + areaHeight - (y - area.top()) - panel.height();
  return {x, top};
}

// Presenter ---------------------------------------------------------------------------------------

bool GTooltipPresenter::compositingAvailable() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // Other platforms (Wayland, offscreen) composite windows themselves.
  if (!x11 || !x11->connection()) return true;
  xcb_connection_t* connection = x11->connection();
  static constexpr char name[] = "_NET_WM_CM_S0";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr);
  if (!atom) return false;
  const xcb_atom_t selection = atom->atom;
  free(atom);
  if (selection == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
  // A running compositing manager owns this selection, so having an owner is the test.
  const bool owned = owner && owner->owner != XCB_NONE;
  free(owner);
  return owned;
}

GTooltipPresenter& GTooltipPresenter::shared() {
  // Never deleted, so tooltips destroyed late in shutdown can still call leave() on it.
  static GTooltipPresenter* presenter = new GTooltipPresenter;
  return *presenter;
}

GTooltipPresenter::GTooltipPresenter() {
  static QElapsedTimer started = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  clock_ = [] { return static_cast<double>(started.nsecsElapsed()) / 1e9; };
  // Without a compositing manager (plain Xvfb) a translucent margin shows as a black frame.
  translucent_ = compositingAvailable();
  scheduler_ = [this](int milliseconds, std::function<void()> run) {
    QTimer::singleShot(milliseconds, this, std::move(run));
  };
  // Qt has no z-order query; activations give the front-to-back order of our windows.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->windowHandle() != window || isPanel(top)) continue;
      order_.removeAll(top);
      order_.prepend(top);
    }
  });
}

// Candidates run from the most recently activated window to those never activated, so of two
// overlapping windows the one used last wins. Tooltip panels are skipped, or the panel could be
// taken for the window under the pointer. Without a point the first visible window is returned.
QWidget* GTooltipPresenter::windowAt(std::optional<QPoint> point) const {
  QList<QWidget*> candidates;
  for (const QPointer<QWidget>& window : order_)
    if (window) candidates.append(window);
  for (QWidget* top : QApplication::topLevelWidgets())
    if (!candidates.contains(top)) candidates.append(top);
  for (QWidget* window : candidates) {
    if (!window->isVisible() || isPanel(window)) continue;
    if (!point || window->frameGeometry().contains(*point)) return window;
  }
  return nullptr;
}

void GTooltipPresenter::hover(const QString& text, const QUuid& owner) {
  // An owner appears at most once; entering again moves it to the top of the stack.
  hovered_.removeIf([&owner](const auto& entry) { return entry.first == owner; });
  hovered_.append({owner, text});
  schedule(text);
}

void GTooltipPresenter::leave(const QUuid& owner) {
  const auto found =
      std::find_if(hovered_.begin(), hovered_.end(), [&owner](const auto& e) { return e.first == owner; });
  if (found == hovered_.end()) return;
  // Only the top entry's text is shown or pending. If an outer widget leaves while an inner one is
  // on top, its entry goes but the panel stays; if the inner one leaves, the outer one's text is
  // scheduled again.
  const bool top = found == hovered_.end() - 1;
  hovered_.erase(found);
  if (!top) return;
  hide();
  if (!hovered_.isEmpty()) schedule(hovered_.last().second);
}

void GTooltipPresenter::hide() {
  // Cancels a waiting job even when no panel is up. The cool-down is stamped further down, so a
  // tooltip that never appeared does not start one.
  pending_ = 0;
  if (!panel_) return;
  qApp->removeEventFilter(this);
  // Deleted at once: the panel never receives events, so no handler of its own is running.
  delete panel_.data();
  panel_ = nullptr;
  lastHidden_ = clock_();
}

void GTooltipPresenter::schedule(const QString& text) {
  // Timers are not cancelled: each job compares its number with pending_ when it runs, and one
  // that was replaced or cleared in the meantime does nothing.
  const quint64 job = ++jobs_;
  pending_ = job;
  // Moving between widgets while a panel is up, or shortly after one was hidden, skips the
  // warm-up.
  const bool immediate = panel_ || clock_() - lastHidden_ < coolDownSeconds;
  scheduler_(immediate ? 0 : warmUpMs, [this, job, text] {
    if (pending_ != job) return;
    pending_ = 0;
    show(text);
  });
}

void GTooltipPresenter::show(const QString& text, std::optional<QPoint> point) {
  const QPoint at = point ? *point : QCursor::pos();
  QWidget* parent = windowAt(at);
  if (!parent) return;
  // An explicit point bypasses this check, so evidence() can show its tooltip while the
  // application is inactive.
  if (!point && QGuiApplication::applicationState() != Qt::ApplicationActive) return;
  if (panel_ && shownText_ == text) {
    place(at);
    return;
  }
  hide();
  shownText_ = text;
  panel_ = new TooltipPanel(text, translucent_);
  place(at);
  panel_->show();
  // Watch every press, key and wheel while it shows; they still reach their targets.
  qApp->installEventFilter(this);
}

void GTooltipPresenter::evidence(const QString& text, QObject* owner) {
  const QString prefix = processValue(QStringLiteral("ZOETRA_EVIDENCE_TOOLTIP"));
  if (prefix.isEmpty() || !text.startsWith(prefix) || evidenceShown_) return;
  evidenceShown_ = true;
  // The owner may be destroyed during the delay; the guard then turns null and nothing is shown.
  QPointer<QObject> guard(owner);
  scheduler_(2300, [this, guard, text] {
    if (!guard) return;
    QWidget* window = windowAt(std::nullopt);
    if (!window) return;
    window->activateWindow();
    const QRect frame = window->frameGeometry();
    // (minX + 0.4 W, maxY − 0.3 H) with y up is 0.3 H below the top with y down.
    show(text, QPoint(frame.left() + static_cast<int>(0.4 * frame.width()),
                      frame.top() + static_cast<int>(0.3 * frame.height())));
    // The screenshot's tooltip stays up through clicks and keys.
    qApp->removeEventFilter(this);
  });
}

void GTooltipPresenter::place(QPoint point) {
  if (!panel_) return;
  QScreen* screen = QGuiApplication::screenAt(point);
  // A point can lie outside every screen; the primary screen is used then, and a fixed area if
  // there is none.
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRectF area = screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1920, 1080);
  // Has to match the layout margin in TooltipPanel, or the card would be offset from its intended
  // place.
  const qreal margin = translucent_ ? panelMargin : 0;
  panel_->move(tooltipPanelOrigin(QPointF(point), QSizeF(panel_->size()), area, margin).toPoint());
}

bool GTooltipPresenter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
      // An application filter also sees events on their way to the native window object; only
      // delivery to a widget counts.
      if (watched->isWidgetType()) hide();
      break;
    default:
      break;
  }
  return false;
}

// Attachment ---------------------------------------------------------------------------------------

GTooltip* GTooltip::attach(QWidget& widget, const QString& text, bool hint, bool builtIn) {
  if (text.isEmpty()) return nullptr;
  auto* tooltip = new GTooltip(widget, text, builtIn);
  if (hint) widget.setAccessibleDescription(text);
  return tooltip;
}

GTooltip* GTooltip::of(const QWidget& widget) {
  // Direct children only, so a tooltip attached to a nested widget is not mistaken for this
  // widget's own.
  return widget.findChild<GTooltip*>(QString(), Qt::FindDirectChildrenOnly);
}

GTooltip::GTooltip(QWidget& widget, const QString& text, bool builtIn)
    : QObject(&widget), widget_(&widget), text_(text), builtIn_(builtIn), owner_(QUuid::createUuid()) {
  widget.installEventFilter(this);
}

bool GTooltip::evidenceEnabled() {
  static const bool enabled = processVariable(QStringLiteral("ZOETRA_EVIDENCE_TOOLTIP")).has_value();
  return enabled;
}

// Takes the owner off the stack, so a widget deleted under the pointer does not leave its tooltip
// on screen.
GTooltip::~GTooltip() { GTooltipPresenter::shared().leave(owner_); }

bool GTooltip::active() const {
  if (!builtIn_ || !widget_) return true;
  // Covered: an ancestor carries an active tooltip of its own.
  for (QWidget* at = widget_->parentWidget(); at; at = at->parentWidget())
    if (GTooltip* outer = of(*at); outer && outer->active()) return false;
  return true;
}

bool GTooltip::interactive() const {
  for (const QWidget* at = widget_; at; at = at->parentWidget()) {
    const QVariant value = at->property("zoetraInteractive");
    // An unset property counts as interactive; a single false on the widget or an ancestor turns
    // the tooltip off.
    if (value.isValid() && !value.toBool()) return false;
  }
  return true;
}

bool GTooltip::eventFilter(QObject* watched, QEvent* event) {
  if (watched != widget_ || !active()) return false;
  GTooltipPresenter& presenter = GTooltipPresenter::shared();
  switch (event->type()) {
    case QEvent::Enter:
      if (interactive())
        presenter.hover(text_, owner_);
      else
        presenter.leave(owner_);
      break;
    case QEvent::Leave:
    // A widget can be hidden while the pointer is still over it, so hiding counts as leaving.
    case QEvent::Hide:
      presenter.leave(owner_);
      break;
    case QEvent::Show:
      if (!evidenceAsked_ && evidenceEnabled()) {
        evidenceAsked_ = true;
        presenter.evidence(text_, this);
      }
      break;
    default:
      break;
  }
  return false;
}

}  // namespace zoetra
