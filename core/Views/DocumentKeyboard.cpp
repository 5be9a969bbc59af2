// The document key map: which key belongs to the focused document, and what it does there.
#include "Views/DocumentKeyboard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>

#include "App/Document/WindowRegistry.h"
#include "App/Model/Exports/ExportJobs.h"
#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/CanvasSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/DocumentWindowSlices.h"
#include "App/Model/Window/InspectorSlice.h"
#include "App/Model/Window/TimelineSlice.h"
#include "App/Model/Window/WindowParts.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GDropdown.h"
#include "DesignSystem/Components/GPressKeys.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

constexpr Qt::KeyboardModifiers countedModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
constexpr std::int64_t oneSecond = 705'600'000;

bool isDelete(int key) { return key == Qt::Key_Backspace || key == Qt::Key_Delete; }

bool isArrow(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// The arrow as a step of (dx, dy) with y growing downwards.
QPoint arrowStep(int key) {
  switch (key) {
    case Qt::Key_Left:
      return {-1, 0};
    case Qt::Key_Right:
      return {1, 0};
    case Qt::Key_Up:
      return {0, -1};
    default:
      return {0, 1};
  }
}

bool typingInText(const QWidget* focus) {
  return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
         qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus);
}

bool panelHasKeys(const QWidget* focus) {
  if (QApplication::activePopupWidget()) return true;
  if (const QWidget* active = QApplication::activeWindow()) {
    switch (active->windowType()) {
      case Qt::Dialog:
      case Qt::Sheet:
      case Qt::Tool:
      case Qt::Popup:
      case Qt::ToolTip:
        return true;
      default:
        break;
    }
  }
  for (const QWidget* widget = focus; widget; widget = widget->parentWidget()) {
    if (qobject_cast<const GDropdownCard*>(widget) || qobject_cast<const GDialogLayer*>(widget)) return true;
  }
  return false;
}

// Space on a focused button presses it: it is never the document's Play. Return stays the crop's
// Apply wherever the keys are, as the crop's default action.
bool spacePresses(const DocumentKeyboard::Key& key) {
  return key.key == Qt::Key_Space && G::focusPressesOn(QApplication::focusWidget(), key.key, key.modifiers);
}

}  // namespace

DocumentKeyboard& DocumentKeyboard::shared() {
  static auto* keyboard = new DocumentKeyboard([] { return WindowRegistry::shared().keyModel(); });
  return *keyboard;
}

DocumentKeyboard::DocumentKeyboard(KeyModel keyModel, QObject* parent)
    : QObject(parent), keyModel_(std::move(keyModel)) {}

void DocumentKeyboard::install() {
  if (installed_) return;
  installed_ = true;
  qApp->installEventFilter(this);
}

DocumentKeyboard::Key DocumentKeyboard::key(const QKeyEvent& event) {
  return {event.key(), event.modifiers() & countedModifiers};
}

bool DocumentKeyboard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Claiming the key here keeps a menu item or button shortcut on the same key from firing.
    auto* press = static_cast<QKeyEvent*>(event);
    if (!command(key(*press))) return false;
    press->accept();
    return true;
  }
  // A key press reaches the filter once for the window and again for each widget it travels to;
  // only the widget deliveries count, so a key is performed once.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* press = static_cast<QKeyEvent*>(event);
  const std::optional<QString> id = handle(key(*press));
  if (!id) return false;
  // Held keys act on every repeat but count as one use.
  if (!press->isAutoRepeat()) ZoetraEventSink::command(*id, QStringLiteral("key"));
  press->accept();
  return true;
}

WindowParts DocumentKeyboard::owner() const {
  const QWidget* focus = QApplication::focusWidget();
  if (typingInText(focus) || panelHasKeys(focus)) return {};
  DocumentWindowSlices* model = keyModel_ ? keyModel_() : nullptr;
  return model ? WindowParts(*model) : WindowParts();
}

std::optional<QString> DocumentKeyboard::command(const Key& key) const {
  if (spacePresses(key)) return std::nullopt;
  return commandOn(owner(), key);
}

std::optional<QString> DocumentKeyboard::handle(const Key& key) {
  if (spacePresses(key)) return std::nullopt;
  return performOn(owner(), key);
}

std::optional<QString> DocumentKeyboard::commandOn(const WindowParts& window, const Key& key) {
  const std::optional<Binding> found = readyBinding(window, key);
  if (!found) return std::nullopt;
  return found->id;
}

std::optional<QString> DocumentKeyboard::performOn(const WindowParts& window, const Key& key) {
  const std::optional<Binding> found = readyBinding(window, key);
  if (!found) return std::nullopt;
  found->perform(window);
  return found->id;
}

std::optional<DocumentKeyboard::Binding> DocumentKeyboard::readyBinding(const WindowParts& window,
                                                                        const Key& key) {
  const DocumentWindowProperties* state = window.state();
  if (!state || state->phase().kind != DocumentPhase::Kind::ready) return std::nullopt;
  return binding(window, key);
}

std::optional<DocumentKeyboard::Binding> DocumentKeyboard::bind(
    const char* id, std::function<void(const WindowParts&)> perform) {
  return Binding{QString::fromLatin1(id), std::move(perform)};
}

std::optional<DocumentKeyboard::Binding> DocumentKeyboard::binding(const WindowParts& window,
                                                                   const Key& key) {
  if (window.canvas()->isCropping()) return cropBinding(key);
  // The finished export's card lies in front of the selection: Escape is its own, to close it.
  if (key.key == Qt::Key_Escape &&
      window.exportJobs()->exportState().kind == DocumentExportState::Kind::finished)
    return std::nullopt;
  if (std::optional<Binding> found = characterBinding(window, key)) return found;
  return keyCodeBinding(window, key);
}

std::optional<DocumentKeyboard::Binding> DocumentKeyboard::cropBinding(const Key& key) {
  // Only Shift counts here, and only for the step.
  const int step = key.modifiers.testFlag(Qt::ShiftModifier) ? 10 : 1;
  if (key.key == Qt::Key_Return || key.key == Qt::Key_Enter)
    return bind("crop.apply", [](const WindowParts& w) { w.canvas()->applyCrop(); });
  if (key.key == Qt::Key_Escape)
    return bind("crop.cancel", [](const WindowParts& w) { w.canvas()->cancelCrop(); });
  if (isArrow(key.key)) {
    const QPoint d = arrowStep(key.key) * step;
    return bind("crop.nudge", [d](const WindowParts& w) { w.canvas()->nudgeCrop(d.x(), d.y()); });
  }
  return std::nullopt;
}

std::optional<DocumentKeyboard::Binding> DocumentKeyboard::characterBinding(const WindowParts& window,
                                                                            const Key& key) {
  const bool none = key.modifiers == Qt::NoModifier;
  const bool shift = key.modifiers == Qt::ShiftModifier;
  switch (key.key) {
    case Qt::Key_Space:
      if (none) return bind("playback.toggle", [](const WindowParts& w) { w.transport()->togglePlay(); });
      break;
    case Qt::Key_J:
      if (none) return bind("playback.shuttleBack", [](const WindowParts& w) { w.transport()->shuttle(-1); });
      break;
    case Qt::Key_K:
      if (none) return bind("playback.shuttleStop", [](const WindowParts& w) { w.transport()->pause(); });
      break;
    case Qt::Key_L:
      if (none)
        return bind("playback.shuttleForward", [](const WindowParts& w) { w.transport()->shuttle(1); });
      break;
    case Qt::Key_A:
      if (key.modifiers == Qt::ControlModifier && !window.timeline()->allClips().empty())
        return bind("clip.selectAll", [](const WindowParts& w) { w.timeline()->selectAllClips(); });
      break;
    case Qt::Key_I:
      if (none) return bind("trim.setStart", [](const WindowParts& w) { w.transport()->setStart(); });
      if (shift)
        return bind("nav.goStart", [](const WindowParts& w) {
          const std::optional<ProjectSnapshot>& snapshot = w.state()->snapshot();
          w.transport()->seek(snapshot ? snapshot->output.rangeStart : 0);
        });
      break;
    case Qt::Key_O:
      if (none) return bind("trim.setEnd", [](const WindowParts& w) { w.transport()->setEnd(); });
      if (shift) return bind("nav.goEnd", [](const WindowParts& w) { w.transport()->goToEnd(); });
      break;
    case Qt::Key_Z:
      if (shift)
        return bind("timeline.zoomFit",
                    [](const WindowParts& w) { w.timeline()->zoomToFit(w.panels()->timelineWidth()); });
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::optional<DocumentKeyboard::Binding> DocumentKeyboard::keyCodeBinding(const WindowParts& window,
                                                                          const Key& key) {
  const Qt::KeyboardModifiers mods = key.modifiers;
  const bool none = mods == Qt::NoModifier;
  const SelectionReader& selection = *window.selection();

  if (key.key == Qt::Key_Escape && none && selection.selectedClipID())
    return bind("selection.clear", [](const WindowParts& w) { w.timeline()->selectClip(std::nullopt); });

  if (isDelete(key.key)) {
    if (mods == Qt::ShiftModifier && selection.selectedClipID())
      return bind("clip.rippleDelete", [](const WindowParts& w) { w.timeline()->deleteSelectedClip(true); });
    if (!none) return std::nullopt;
    // The frames panel in view takes Delete before any selected transition or clip.
    const WindowPanels& panels = *window.panels();
    if (panels.inspectorVisible() && panels.inspector() == InspectorTab::frames &&
        !selection.frameSelection().empty())
      return bind("frames.drop", [](const WindowParts& w) { w.inspector()->dropSelectedFrames(); });
    if (const std::optional<QString> transition = selection.selectedTransitionID())
      return bind("transition.remove",
                  [id = *transition](const WindowParts& w) { w.timeline()->removeTransition(id); });
    if (selection.selectedClipID())
      return bind("clip.delete", [](const WindowParts& w) { w.timeline()->deleteSelectedClip(false); });
    return std::nullopt;
  }

  if (!isArrow(key.key)) return std::nullopt;
  // Tried before the plain arrows so that Alt+Down never moves to an edit point.
  if (mods == Qt::AltModifier || mods == (Qt::AltModifier | Qt::ShiftModifier)) {
    if (!window.timeline()->selectedClip() || !window.state()->snapshot()) return std::nullopt;
    const int pixels = mods.testFlag(Qt::ShiftModifier) ? 10 : 1;
    const QPoint d = arrowStep(key.key) * pixels;
    return bind("clip.nudge", [d](const WindowParts& w) {
      const std::optional<ProjectSnapshot::Clip> clip = w.timeline()->selectedClip();
      const std::optional<ProjectSnapshot>& snapshot = w.state()->snapshot();
      if (!clip || !snapshot) return;
      const auto& canvas = snapshot->canvas;
      ProjectSnapshot::Transform moved = clip->transform;
      if (canvas.width > 0) moved.x += d.x() / static_cast<double>(canvas.width);
      if (canvas.height > 0) moved.y += d.y() / static_cast<double>(canvas.height);
      w.canvas()->setTransform(clip->id, moved, QStringLiteral("Nudge Layer"));
    });
  }
  const bool left = key.key == Qt::Key_Left;
  const bool right = key.key == Qt::Key_Right;
  if (key.key == Qt::Key_Down && none)
    return bind("nav.editNext", [](const WindowParts& w) { w.timeline()->goToEditPoint(true); });
  if (key.key == Qt::Key_Up && none)
    return bind("nav.editPrev", [](const WindowParts& w) { w.timeline()->goToEditPoint(false); });
  if (mods == Qt::ControlModifier && left)
    return bind("nav.timelineStart", [](const WindowParts& w) { w.transport()->seek(0); });
  if (mods == Qt::ControlModifier && right)
    return bind("nav.timelineEnd", [](const WindowParts& w) {
      TransportSlice& transport = *w.transport();
      transport.seek(std::max<std::int64_t>(0, transport.duration() - transport.frameStep()));
    });
  if (none && left) return bind("nav.stepPrev", [](const WindowParts& w) { w.transport()->step(-1); });
  if (none && right) return bind("nav.stepNext", [](const WindowParts& w) { w.transport()->step(1); });
  if (mods == Qt::ShiftModifier && left)
    return bind("nav.seekBack", [](const WindowParts& w) {
      TransportSlice& transport = *w.transport();
      transport.seek(transport.clock().time() - oneSecond);
    });
  if (mods == Qt::ShiftModifier && right)
    return bind("nav.seekForward", [](const WindowParts& w) {
      TransportSlice& transport = *w.transport();
      transport.seek(transport.clock().time() + oneSecond);
    });
  return std::nullopt;
}

}  // namespace zoetra
