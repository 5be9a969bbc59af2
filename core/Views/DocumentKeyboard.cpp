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
#include "App/Model/Window/DocumentWindowSlices.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GDropdown.h"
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

DocumentWindowSlices* DocumentKeyboard::owner() const {
  const QWidget* focus = QApplication::focusWidget();
  if (typingInText(focus) || panelHasKeys(focus)) return nullptr;
  return keyModel_ ? keyModel_() : nullptr;
}

std::optional<QString> DocumentKeyboard::command(const Key& key) const {
  const DocumentWindowSlices* model = owner();
  return model ? commandOn(*model, key) : std::nullopt;
}

std::optional<QString> DocumentKeyboard::handle(const Key& key) {
  DocumentWindowSlices* model = owner();
  return model ? performOn(*model, key) : std::nullopt;
}

std::optional<QString> DocumentKeyboard::commandOn(const DocumentWindowSlices& model, const Key& key) {
  const std::optional<Binding> found = readyBinding(model, key);
  if (!found) return std::nullopt;
  return found->id;
}

std::optional<QString> DocumentKeyboard::performOn(DocumentWindowSlices& model, const Key& key) {
  const std::optional<Binding> found = readyBinding(model, key);
  if (!found) return std::nullopt;
  found->perform(model);
  return found->id;
}

std::optional<DocumentKeyboard::Binding> DocumentKeyboard::readyBinding(const DocumentWindowSlices& model,
                                                                        const Key& key) {
  if (model.phase().kind != DocumentPhase::Kind::ready) return std::nullopt;
  return binding(model, key);
}

std::optional<DocumentKeyboard::Binding> DocumentKeyboard::bind(
    const char* id, std::function<void(DocumentWindowSlices&)> perform) {
  return Binding{QString::fromLatin1(id), std::move(perform)};
}

std::optional<DocumentKeyboard::Binding> DocumentKeyboard::binding(const DocumentWindowSlices& model,
                                                                   const Key& key) {
  if (model.isCropping()) return cropBinding(key);
  // The finished export's card lies in front of the selection: Escape is its own, to close it.
  if (key.key == Qt::Key_Escape &&
      model.exportJobs().exportState().kind == DocumentExportState::Kind::finished)
    return std::nullopt;
  if (std::optional<Binding> found = characterBinding(model, key)) return found;
  return keyCodeBinding(model, key);
}

std::optional<DocumentKeyboard::Binding> DocumentKeyboard::cropBinding(const Key& key) {
  // Only Shift counts here, and only for the step.
  const int step = key.modifiers.testFlag(Qt::ShiftModifier) ? 10 : 1;
  if (key.key == Qt::Key_Return || key.key == Qt::Key_Enter)
    return Binding{QStringLiteral("crop.apply"), [](DocumentWindowSlices& m) { m.applyCrop(); }};
  if (key.key == Qt::Key_Escape)
    return Binding{QStringLiteral("crop.cancel"), [](DocumentWindowSlices& m) { m.cancelCrop(); }};
  if (isArrow(key.key)) {
    const QPoint d = arrowStep(key.key) * step;
    return Binding{QStringLiteral("crop.nudge"), [d](DocumentWindowSlices& m) { m.nudgeCrop(d.x(), d.y()); }};
  }
  return std::nullopt;
}

std::optional<DocumentKeyboard::Binding> DocumentKeyboard::characterBinding(const DocumentWindowSlices& model,
                                                                            const Key& key) {
  const bool none = key.modifiers == Qt::NoModifier;
  const bool shift = key.modifiers == Qt::ShiftModifier;
  switch (key.key) {
    case Qt::Key_Space:
      if (none) return bind("playback.toggle", [](DocumentWindowSlices& m) { m.transport().togglePlay(); });
      break;
    case Qt::Key_J:
      if (none)
        return bind("playback.shuttleBack", [](DocumentWindowSlices& m) { m.transport().shuttle(-1); });
      break;
    case Qt::Key_K:
      if (none) return bind("playback.shuttleStop", [](DocumentWindowSlices& m) { m.transport().pause(); });
      break;
    case Qt::Key_L:
      if (none)
        return bind("playback.shuttleForward", [](DocumentWindowSlices& m) { m.transport().shuttle(1); });
      break;
    case Qt::Key_A:
      if (key.modifiers == Qt::ControlModifier && !model.allClips().empty())
        return bind("clip.selectAll", [](DocumentWindowSlices& m) { m.selectAllClips(); });
      break;
    case Qt::Key_I:
      if (none) return bind("trim.setStart", [](DocumentWindowSlices& m) { m.transport().setStart(); });
      if (shift)
        return bind("nav.goStart", [](DocumentWindowSlices& m) {
          m.transport().seek(m.snapshot() ? m.snapshot()->output.rangeStart : 0);
        });
      break;
    case Qt::Key_O:
      if (none) return bind("trim.setEnd", [](DocumentWindowSlices& m) { m.transport().setEnd(); });
      if (shift) return bind("nav.goEnd", [](DocumentWindowSlices& m) { m.transport().goToEnd(); });
      break;
    case Qt::Key_Z:
      if (shift)
        return bind("timeline.zoomFit",
                    [](DocumentWindowSlices& m) { m.zoomToFit(m.panels().timelineWidth()); });
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::optional<DocumentKeyboard::Binding> DocumentKeyboard::keyCodeBinding(const DocumentWindowSlices& model,
                                                                          const Key& key) {
  const Qt::KeyboardModifiers mods = key.modifiers;
  const bool none = mods == Qt::NoModifier;

  if (key.key == Qt::Key_Escape && none && model.selection().selectedClipID())
    return bind("selection.clear", [](DocumentWindowSlices& m) { m.selectClip(std::nullopt); });

  if (isDelete(key.key)) {
    if (mods == Qt::ShiftModifier && model.selection().selectedClipID())
      return bind("clip.rippleDelete", [](DocumentWindowSlices& m) { m.deleteSelectedClip(true); });
    if (!none) return std::nullopt;
    // The frames panel in view takes Delete before any selected transition or clip.
    if (model.panels().inspectorVisible() && model.panels().inspector() == InspectorTab::frames &&
        !model.selection().frameSelection().empty())
      return bind("frames.drop", [](DocumentWindowSlices& m) { m.dropSelectedFrames(); });
    if (const std::optional<QString> transition = model.selection().selectedTransitionID())
      return bind("transition.remove",
                  [id = *transition](DocumentWindowSlices& m) { m.removeTransition(id); });
    if (model.selection().selectedClipID())
      return bind("clip.delete", [](DocumentWindowSlices& m) { m.deleteSelectedClip(false); });
    return std::nullopt;
  }

  if (!isArrow(key.key)) return std::nullopt;
  // Tried before the plain arrows so that Alt+Down never moves to an edit point.
  if (mods == Qt::AltModifier || mods == (Qt::AltModifier | Qt::ShiftModifier)) {
    if (!model.selectedClip() || !model.snapshot()) return std::nullopt;
    const int pixels = mods.testFlag(Qt::ShiftModifier) ? 10 : 1;
    const QPoint d = arrowStep(key.key) * pixels;
    return bind("clip.nudge", [d](DocumentWindowSlices& m) {
      const std::optional<ProjectSnapshot::Clip> clip = m.selectedClip();
      if (!clip || !m.snapshot()) return;
      const auto& canvas = m.snapshot()->canvas;
      ProjectSnapshot::Transform moved = clip->transform;
      if (canvas.width > 0) moved.x += d.x() / static_cast<double>(canvas.width);
      if (canvas.height > 0) moved.y += d.y() / static_cast<double>(canvas.height);
      m.setTransform(clip->id, moved, QStringLiteral("Nudge Layer"));
    });
  }
  const bool left = key.key == Qt::Key_Left;
  const bool right = key.key == Qt::Key_Right;
  if (key.key == Qt::Key_Down && none)
    return bind("nav.editNext", [](DocumentWindowSlices& m) { m.goToEditPoint(true); });
  if (key.key == Qt::Key_Up && none)
    return bind("nav.editPrev", [](DocumentWindowSlices& m) { m.goToEditPoint(false); });
  if (mods == Qt::ControlModifier && left)
    return bind("nav.timelineStart", [](DocumentWindowSlices& m) { m.transport().seek(0); });
  if (mods == Qt::ControlModifier && right)
    return bind("nav.timelineEnd", [](DocumentWindowSlices& m) {
      TransportSlice& transport = m.transport();
      transport.seek(std::max<std::int64_t>(0, transport.duration() - transport.frameStep()));
    });
  if (none && left) return bind("nav.stepPrev", [](DocumentWindowSlices& m) { m.transport().step(-1); });
  if (none && right) return bind("nav.stepNext", [](DocumentWindowSlices& m) { m.transport().step(1); });
  if (mods == Qt::ShiftModifier && left)
    return bind("nav.seekBack", [](DocumentWindowSlices& m) {
      TransportSlice& transport = m.transport();
      transport.seek(transport.clock().time() - oneSecond);
    });
  if (mods == Qt::ShiftModifier && right)
    return bind("nav.seekForward", [](DocumentWindowSlices& m) {
      TransportSlice& transport = m.transport();
      transport.seek(transport.clock().time() + oneSecond);
    });
  return std::nullopt;
}

}  // namespace zoetra
