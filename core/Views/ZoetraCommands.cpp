// The menu bar's commands: their rules, changing titles, menus and how an item runs.
#include "Views/ZoetraCommands.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUndoStack>
#include <QWindow>

#include "App/Document/Document.h"
#include "App/Document/WindowRegistry.h"
#include "App/Model/Exports/ExportJobs.h"
#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentWindowSlices.h"
#include "DesignSystem/Components/GComponentShowcase.h"
#include "DesignSystem/Components/GKeyScope.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Integration/ZoetraEventSink.h"
#include "Integration/ZoetraIntegration.h"
#include "Views/CommandWindow.h"
#include "Views/TextEditTarget.h"

namespace zoetra {

QString ZoetraCommands::playTitle(bool playing) {
  return playing ? QStringLiteral("Pause  (Space)") : QStringLiteral("Play  (Space)");
}

ShellCommands& ShellCommands::shared() {
  static ShellCommands commands;
  return commands;
}

ZoetraCommands& ZoetraCommands::shared() {
  static auto* commands = new ZoetraCommands([] { return activeModel(WindowRegistry::shared()); });
  return *commands;
}

DocumentWindowSlices* ZoetraCommands::activeModel(WindowRegistry& registry) {
  const QWidget* active = commandWindow();
  const QWindow* window = active ? active->windowHandle() : nullptr;
  return registry.windowShowing(window);
}

ZoetraCommands::ZoetraCommands(FocusedModel focused, ShellCommands* shell, QObject* parent)
    : QObject(parent), focused_(std::move(focused)), shell_(shell) {
  build();
  // The application's own keys work whatever dialog, sheet or popover holds a window's keys.
  for (const char* id :
       {"file.new", "file.open", "capture.screen", "capture.stop", "app.quit", "app.settings"}) {
    const QAction* item = action(QString::fromLatin1(id));
    if (item && !item->shortcut().isEmpty()) GKeyScope::letThrough(item->shortcut());
  }
  TextEditTarget::followFocus();
  connect(qApp, &QGuiApplication::focusWindowChanged, this, &ZoetraCommands::refresh);
  refresh();
}

ZoetraCommands::~ZoetraCommands() {
  for (const auto& connection : followConnections_) disconnect(connection);
}

QAction* ZoetraCommands::add(const QString& id, const QString& title, const QString& keys, Rule rule,
                             std::function<void(const WindowParts&)> onModel, std::function<void()> onApp) {
  auto* action = new QAction(title, this);
  if (!keys.isEmpty()) action->setShortcut(QKeySequence(keys));
  action->installEventFilter(this);
  byID_[id] = items_.size();
  items_.push_back({id, action, rule, std::move(onModel), std::move(onApp), {}});
  connect(action, &QAction::triggered, this, [this, index = items_.size() - 1] { trigger(items_[index]); });
  return action;
}

QAction* ZoetraCommands::action(const QString& id) const {
  if (id == QLatin1String("edit.undo")) return undo_;
  if (id == QLatin1String("edit.redo")) return redo_;
  const auto found = byID_.find(id);
  return found == byID_.end() ? nullptr : items_[found->second].action;
}

namespace {

// Escape in a menu of the bar leaves the bar holding the keys, ringless, where Space would reach
// the document: the keys go back to where they were before the menu opened.
class MenuEscape : public QObject {
 public:
  explicit MenuEscape(QMenuBar& bar) : QObject(&bar), bar_(&bar) {}

  void watch(QMenu& menu) {
    menu.installEventFilter(this);
    connect(&menu, &QMenu::aboutToShow, this, [this] {
      // Only the first menu of a run through the bar knows where the keys were.
      QWidget* focus = QApplication::focusWidget();
      if (focus && focus != bar_ && !qobject_cast<QMenu*>(focus)) before_ = focus;
    });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
      return false;
    // After the menu has closed and handed the keys to the bar.
    QTimer::singleShot(0, this, [this] {
      if (!bar_ || QApplication::activePopupWidget()) return;
      if (bar_->hasFocus()) {
        // The bar's own Escape leaves its keyboard mode.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(bar_, &escape);
      }
      QWidget* focus = QApplication::focusWidget();
      if (before_ && before_->isVisible() && before_->isEnabled() && (!focus || focus == bar_))
        before_->setFocus(Qt::MenuBarFocusReason);
      before_ = nullptr;
    });
    return false;
  }

 private:
  QPointer<QMenuBar> bar_;
  QPointer<QWidget> before_;
};

}  // namespace

QList<QAction*> ZoetraCommands::applicationKeys() const {
  QList<QAction*> keyed;
  for (const Item& item : items_) {
    if (item.onApp && !item.action->shortcut().isEmpty() && item.id != QLatin1String("file.close"))
      keyed.append(item.action);
  }
  return keyed;
}

QMenuBar* ZoetraCommands::makeMenuBar(QWidget* parent) {
  auto* bar = new QMenuBar(parent);
  bar->setNativeMenuBar(false);
  auto* escape = new MenuEscape(*bar);
  for (const Section& section : sections_) {
    QMenu* menu = bar->addMenu(section.title);
    escape->watch(*menu);
    // Titles and states follow the model's signals; this also catches a hook installed later.
    connect(menu, &QMenu::aboutToShow, this, &ZoetraCommands::refresh);
    for (const QString& id : section.ids) {
      if (id.isEmpty()) {
        menu->addSeparator();
      } else if (QAction* item = action(id)) {
        menu->addAction(item);
      }
    }
  }
  // The platform's menus know nothing of the theme: they take its colours, and again on a change.
  const auto paint = [bar] {
    const ZoetraPalette& theme = ZoetraThemeManager::shared().palette();
    QPalette colours = bar->palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
      colours.setColor(role, theme.panelPlatformColor());
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      colours.setColor(role, theme.textPrimaryPlatformColor());
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      colours.setColor(QPalette::Disabled, role, theme.textMutedPlatformColor());
    colours.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    colours.setColor(QPalette::Highlight, theme.accentPlatformColor());
    colours.setColor(QPalette::HighlightedText, Qt::white);
    bar->setPalette(colours);
    for (QMenu* menu : bar->findChildren<QMenu*>()) menu->setPalette(colours);
  };
  paint();
  connect(&ZoetraThemeManager::shared(), &ZoetraThemeManager::paletteChanged, bar, paint);
  return bar;
}

bool ZoetraCommands::eventFilter(QObject* watched, QEvent* event) {
  // The shortcut event arrives just before the action triggers from it.
  if (event->type() == QEvent::Shortcut && qobject_cast<QAction*>(watched)) viaShortcut_ = true;
  return false;
}

void ZoetraCommands::trigger(const Item& item) {
  const bool shortcut = std::exchange(viaShortcut_, false);
  ZoetraEventSink::command(item.id, shortcut ? QStringLiteral("shortcut") : QStringLiteral("menu"));
  if (item.onApp) {
    item.onApp();
    return;
  }
  if (!item.onModel) return;
  if (const WindowParts window = focusedParts()) item.onModel(window);
}

WindowParts ZoetraCommands::focusedParts() const {
  DocumentWindowSlices* model = focused_ ? focused_() : nullptr;
  return model ? WindowParts(*model) : WindowParts();
}

bool ZoetraCommands::enabled(Rule rule, const WindowParts& window) const {
  const DocumentWindowProperties* state = window.state();
  const bool ready = state && state->phase().kind == DocumentPhase::Kind::ready;
  switch (rule) {
    case Rule::never:
      return true;
    case Rule::ready:
      return ready;
    case Rule::readyIdle:
      return ready && !window.exportJobs()->isExporting();
    case Rule::running:
      return window && window.exportJobs()->isExporting();
    case Rule::clipSelected:
      return window && window.selection()->selectedClipID().has_value();
    case Rule::document:
      return window.alive();
    case Rule::mediaToCollect:
      return ready && !window.document()->mediaIsCollected();
    case Rule::feedback:
      return static_cast<bool>(ZoetraIntegration::showFeedback());
    case Rule::updates:
      return static_cast<bool>(ZoetraIntegration::checkForUpdates());
  }
  return false;
}

void ZoetraCommands::refresh() {
  const WindowParts window = focusedParts();
  // A window without a document model (the design-system gallery, a panel) leaves the menus on
  // the document they last showed only while that document's window still has the focus.
  follow(window);
  for (const Item& item : items_)
    item.action->setEnabled(item.enabledWhen ? item.enabledWhen(window) : enabled(item.rule, window));
  const WindowPanels* panels = window.panels();
  action("playback.toggle")->setText(playTitle(window && window.transport()->isPlaying()));
  action("view.toggleMediaBin")
      ->setText(panels && panels->mediaBinVisible() ? QStringLiteral("Hide Media")
                                                    : QStringLiteral("Show Media"));
  action("view.toggleInspector")
      ->setText(panels && panels->inspectorVisible() ? QStringLiteral("Hide Inspector")
                                                     : QStringLiteral("Show Inspector"));
  followUndo(window);
}

void ZoetraCommands::follow(const WindowParts& window) {
  if (followed_.window() == window.window() && (window || followConnections_.empty())) return;
  for (const auto& connection : followConnections_) disconnect(connection);
  followConnections_.clear();
  followed_ = window;
  DocumentWindowProperties* state = window.state();
  if (!state) return;
  using M = DocumentWindowProperties;
  for (auto signal : {&M::phaseChanged, &M::snapshotChanged})
    followConnections_.push_back(connect(state, signal, this, &ZoetraCommands::refresh));
  for (auto signal : {&WindowPanels::mediaBinVisibleChanged, &WindowPanels::inspectorVisibleChanged})
    followConnections_.push_back(connect(window.panels(), signal, this, &ZoetraCommands::refresh));
  followConnections_.push_back(
      connect(window.selection(), &SelectionReader::selectedClipIDChanged, this, &ZoetraCommands::refresh));
  followConnections_.push_back(
      connect(window.exportJobs(), &ExportJobs::exportStateChanged, this, &ZoetraCommands::refresh));
  followConnections_.push_back(
      connect(window.transport(), &TransportReader::isPlayingChanged, this, &ZoetraCommands::refresh));
  followConnections_.push_back(
      connect(state, &QObject::destroyed, this, &ZoetraCommands::refresh, Qt::QueuedConnection));
}

void ZoetraCommands::followUndo(const WindowParts& window) {
  Document* document = window ? window.document()->document() : nullptr;
  QUndoStack* stack = document ? &document->undoStack() : nullptr;
  if (stack && !undoGroup_.stacks().contains(stack)) undoGroup_.addStack(stack);
  undoGroup_.setActiveStack(stack);
}

QWidget* ZoetraCommands::showDesignSystem() {
  static QPointer<QWidget> window;
  if (!window) {
    window = new GComponentShowcase();
    window->setWindowTitle(QStringLiteral("Zoetra Design System"));
    window->resize(designSystemWidth, designSystemHeight);
  }
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    QRect frame(QPoint(), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace zoetra
