// The menu bar's items: each command's title, keys, rule and what it does, and the menus they sit in.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "App/Document/Document.h"
#include "App/Document/DocumentController.h"
#include "App/Document/DocumentRouter.h"
#include "App/Document/ZoetraProjectDocument.h"
#include "App/Model/Exports/ExportOperations.h"
#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentSlice.h"
#include "App/Model/Window/InspectorSlice.h"
#include "App/Model/Window/TimelineSlice.h"
#include "App/Model/Window/WindowParts.h"
#include "DesignSystem/Components/GConfirm.h"
#include "Export/ExportFailure.h"
#include "Integration/ZoetraIntegration.h"
#include "Media/StickerLibrary.h"
#include "Views/CommandWindow.h"
#include "Views/ZoetraCommands.h"

namespace zoetra {

namespace {

const auto ignoreSaveOutcome = [](const std::exception_ptr&) {};

}  // namespace

void ZoetraCommands::build() {
  using W = WindowParts;
  const auto shell = [this](std::function<void()> ShellCommands::*entry) {
    return [this, entry] {
      if (shell_ && shell_->*entry) (shell_->*entry)();
    };
  };
  const auto record = [this](const QString& source) {
    return [this, source] {
      if (shell_ && shell_->newRecording) shell_->newRecording(source);
    };
  };
  // File
  add("file.new", "New Project", "Ctrl+N", Rule::never, {}, shell(&ShellCommands::showStart));
  add("file.open", "Open…", "Ctrl+O", Rule::never, {}, [this] {
    if (shell_ && shell_->openPanel) {
      shell_->openPanel();
      return;
    }
    DocumentRouter::shared().runOpenPanel();
  });
  add("capture.screen", "New Screen Recording…", "Ctrl+Alt+R", Rule::never, {}, record("area"));
  add("capture.camera", "New Camera Recording…", "", Rule::never, {}, record("camera"));
  add("capture.stop", "Stop Recording", "Ctrl+Shift+2", Rule::never, {},
      shell(&ShellCommands::stopRecording));
  items_.back().enabledWhen = [this](const W&) {
    return shell_ && shell_->isRecording && shell_->isRecording();
  };
  add("file.close", "Close", "Ctrl+W", Rule::never, {}, [] {
    // Whatever window has the keys closes, as a title bar's close button would close it.
    if (QWidget* active = QApplication::activeWindow()) active->close();
  });
  add("file.save", "Save", "Ctrl+S", Rule::never, [](const W& w) {
    if (Document* document = w.document()->document()) document->saveDocument(ignoreSaveOutcome);
  });
  add("file.saveAs", "Save As…", "Ctrl+Shift+S", Rule::never, [](const W& w) {
    if (Document* document = w.document()->document())
      document->saveDocumentAs(Document::SaveOperation::saveAs, ignoreSaveOutcome);
  });
  add("file.duplicate", "Duplicate", "", Rule::never, [](const W& w) {
    auto* source = qobject_cast<ZoetraProjectDocument*>(w.document()->document());
    if (!source) return;
    DocumentController& controller =
        source->controller() ? *source->controller() : DocumentController::shared();
    try {
      ZoetraProjectDocument* copy = source->duplicate(controller);
      controller.addDocument(copy);
      copy->makeWindowControllers();
      copy->showWindows();
    } catch (...) {
      w.panels()->showBanner(ExportFailure::describe(std::current_exception()));
    }
  });
  add("file.revert", "Revert to Saved", "", Rule::never, [](const W& w) {
    QPointer<ZoetraProjectDocument> document = qobject_cast<ZoetraProjectDocument*>(w.document()->document());
    // The question belongs on the document's own window, whichever window has the keys.
    const QWindow* shown = w.document()->window();
    QWidget* window = shown ? QWidget::find(shown->winId()) : nullptr;
    GConfirm* confirm = window ? GConfirm::nearest(*window) : nullptr;
    if (!document || !document->fileURL() || !confirm) return;
    confirm->ask(QStringLiteral("Revert to the saved version?"),
                 QStringLiteral("The changes made since the last save are lost, and they cannot be undone."),
                 QStringLiteral("Revert"), [document, parts = w] {
                   if (!document) return;
                   try {
                     document->revertToSaved();
                   } catch (...) {
                     if (WindowPanels* panels = parts.panels())
                       panels->showBanner(ExportFailure::describe(std::current_exception()));
                   }
                 });
  });
  // Untitled, there is nothing to go back to; unedited since the save, nothing would change.
  items_.back().enabledWhen = [](const W& w) {
    const auto* document = w ? qobject_cast<const ZoetraProjectDocument*>(w.document()->document()) : nullptr;
    return document && document->differsFromSaved();
  };
  add("file.collectMedia", "Collect Media into Project", "", Rule::mediaToCollect,
      [](const W& w) { w.document()->collectMedia(); });
  add("export.create", "Create GIF…", "Ctrl+E", Rule::readyIdle,
      [](const W& w) { w.exportOperations()->chooseDestination(); });
  add("export.sheet", "Export…", "Ctrl+Alt+E", Rule::readyIdle,
      [](const W& w) { w.exportOperations()->setExportSheetVisible(true); });
  add("export.copyGif", "Copy GIF", "Ctrl+Shift+C", Rule::readyIdle,
      [](const W& w) { w.exportOperations()->copyGIF(); });
  add("export.cancel", "Cancel Export", "Ctrl+.", Rule::running,
      [](const W& w) { w.exportOperations()->cancel(); });
  add("app.quit", "Quit", "Ctrl+Q", Rule::never, {}, shell(&ShellCommands::quit));
  // Edit
  undo_ = undoGroup_.createUndoAction(this, QStringLiteral("Undo"));
  undo_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
  redo_ = undoGroup_.createRedoAction(this, QStringLiteral("Redo"));
  redo_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
  buildEditItems();
  add("app.settings", "Settings…", "Ctrl+,", Rule::never, {}, shell(&ShellCommands::showSettings));
  // View
  add("view.toggleMediaBin", "Show Media", "Ctrl+Alt+0", Rule::ready,
      [](const W& w) { w.panels()->showMediaBin(!w.panels()->mediaBinVisible()); });
  add("view.inspector.clip", "Clip", "Ctrl+Alt+1", Rule::ready,
      [](const W& w) { w.panels()->openInspector(InspectorTab::clip); });
  add("view.inspector.overlays", "Overlays", "Ctrl+Alt+2", Rule::ready,
      [](const W& w) { w.panels()->openInspector(InspectorTab::overlays); });
  add("view.inspector.effects", "Effects", "Ctrl+Alt+3", Rule::ready,
      [](const W& w) { w.panels()->openInspector(InspectorTab::effects); });
  add("view.inspector.animate", "Animate", "Ctrl+Alt+6", Rule::ready,
      [](const W& w) { w.panels()->openInspector(InspectorTab::animate); });
  add("view.inspector.frames", "Frames", "Ctrl+Alt+5", Rule::ready,
      [](const W& w) { w.panels()->openInspector(InspectorTab::frames); });
  add("view.inspector.settings", "Settings", "Ctrl+Alt+4", Rule::never,
      [](const W& w) { w.panels()->openInspector(InspectorTab::settings); });
  add("view.toggleInspector", "Show Inspector", "Ctrl+Alt+I", Rule::never,
      [](const W& w) { w.panels()->showInspector(!w.panels()->inspectorVisible()); });
  add("view.commandPalette", "Command Palette…", "Ctrl+K", Rule::document,
      [](const W& w) { w.panels()->showPalette(!w.panels()->paletteVisible()); });
  // Playback
  add("playback.toggle", playTitle(false), "", Rule::ready, [](const W& w) { w.transport()->togglePlay(); });
  add("trim.setStart", "Set Start  (I)", "", Rule::ready, [](const W& w) { w.transport()->setStart(); });
  add("trim.setEnd", "Set End  (O)", "", Rule::ready, [](const W& w) { w.transport()->setEnd(); });
  add("nav.goStart", "Go to Start  (Shift+I)", "", Rule::ready,
      [](const W& w) { w.transport()->goToStart(); });
  add("nav.goEnd", "Go to End  (Shift+O)", "", Rule::ready, [](const W& w) { w.transport()->goToEnd(); });
  add("nav.stepPrev", "Previous Frame  (←)", "", Rule::ready, [](const W& w) { w.transport()->step(-1); });
  add("nav.stepNext", "Next Frame  (→)", "", Rule::ready, [](const W& w) { w.transport()->step(1); });
  add("nav.editPrev", "Previous Edit Point  (↑)", "", Rule::ready,
      [](const W& w) { w.timeline()->goToEditPoint(false); });
  add("nav.editNext", "Next Edit Point  (↓)", "", Rule::ready,
      [](const W& w) { w.timeline()->goToEditPoint(true); });
  add("playback.shuttleBack", "Play Backwards  (J)", "", Rule::ready,
      [](const W& w) { w.transport()->shuttle(-1); });
  add("playback.shuttleStop", "Stop  (K)", "", Rule::ready, [](const W& w) { w.transport()->pause(); });
  add("playback.shuttleForward", "Play Forwards  (L)", "", Rule::ready,
      [](const W& w) { w.transport()->shuttle(1); });
  // Timeline
  add("timeline.addMedia", "Add Media…", "Ctrl+Shift+I", Rule::ready,
      [](const W& w) { w.timeline()->runAddMediaPanel(); });
  add("timeline.addTrack", "Add Track", "", Rule::ready, [](const W& w) { w.timeline()->addTrack(); });
  add("text.add", "Add Text", "Ctrl+Alt+T", Rule::ready,
      [](const W& w) { w.inspector()->addText(ProjectSnapshot::TextPreset::none); });
  add("text.addTitle", "Add Title Text", "", Rule::ready,
      [](const W& w) { w.inspector()->addText(ProjectSnapshot::TextPreset::title); });
  add("text.addBottom", "Add Bottom Text", "", Rule::ready,
      [](const W& w) { w.inspector()->addText(ProjectSnapshot::TextPreset::bottom); });
  add("overlay.addFile", "Add Image or GIF Overlay…", "", Rule::ready,
      [](const W& w) { w.inspector()->runAddOverlayPanel(); });
  add("sticker.paste", "Paste Image as Sticker", "Ctrl+Alt+V", Rule::ready, [](const W& w) {
    // Started and left running: a second paste starts a second task.
    w.document()->pasteImageAsSticker(QGuiApplication::clipboard()->mimeData(), &StickerLibrary::shared());
  });
  add("effects.addAdjustmentClip", "Add Adjustment Clip", "", Rule::ready,
      [](const W& w) { w.inspector()->addAdjustmentClip(); });
  add("clip.split", "Split at Playhead", "Ctrl+B", Rule::ready,
      [](const W& w) { w.timeline()->splitAtPlayhead(); });
  add("clip.duplicate", "Duplicate Clip", "Ctrl+D", Rule::clipSelected,
      [](const W& w) { w.timeline()->duplicateSelectedClip(); });
  add("transition.add", "Add Transition", "Ctrl+T", Rule::ready,
      [](const W& w) { w.timeline()->addTransition(ProjectSnapshot::TransitionKind::crossfade); });
  add("clip.delete", "Delete Clip  (Del)", "", Rule::clipSelected,
      [](const W& w) { w.timeline()->deleteSelectedClip(false); });
  add("clip.rippleDelete", "Ripple Delete  (Shift+Del)", "", Rule::clipSelected,
      [](const W& w) { w.timeline()->deleteSelectedClip(true); });
  add("timeline.zoomIn", "Zoom In", "Ctrl+=", Rule::ready,
      [](const W& w) { w.timeline()->setTimelineZoom(w.timeline()->viewport().zoom() * 1.5); });
  add("timeline.zoomOut", "Zoom Out", "Ctrl+-", Rule::ready,
      [](const W& w) { w.timeline()->setTimelineZoom(w.timeline()->viewport().zoom() * (2.0 / 3.0)); });
  add("timeline.zoomFit", "Zoom to Fit  (Shift+Z)", "", Rule::ready,
      [](const W& w) { w.timeline()->zoomToFit(w.panels()->timelineWidth()); });
  // Debug and Help
  add("debug.designSystem", "Design System…", "", Rule::never, {}, [] { showDesignSystem(); });
  add("help.feedback", "Send Feedback…", "", Rule::feedback, {}, [] {
    if (const auto& hook = ZoetraIntegration::showFeedback()) hook();
  });
  add("app.about", "About Zoetra", "", Rule::never, {}, [this] {
    // Over the focused document's window: the menu it was chosen from may still hold the activation.
    const WindowParts focused = focusedParts();
    const QWindow* shown = focused ? focused.document()->window() : nullptr;
    QWidget* window = shown ? QWidget::find(shown->winId()) : commandWindow();
    if (window) showAbout(*window);
  });
  add("app.checkUpdates", "Check for Updates…", "", Rule::updates, {}, [] {
    if (const auto& hook = ZoetraIntegration::checkForUpdates()) hook();
  });

  sections_ = {
      {"File",
       {"file.new",
        "file.open",
        "",
        "capture.screen",
        "capture.camera",
        "capture.stop",
        "",
        "file.close",
        "file.save",
        "file.saveAs",
        "file.duplicate",
        "file.revert",
        "",
        "file.collectMedia",
        "",
        "export.create",
        "export.sheet",
        "export.copyGif",
        "export.cancel",
        "",
        "app.quit"}},
      {"Edit",
       {"edit.undo", "edit.redo", "", "edit.cut", "edit.copy", "edit.paste", "edit.delete", "",
        "edit.selectAll", "", "app.settings"}},
      {"View",
       {"view.toggleMediaBin", "view.inspector.clip", "view.inspector.overlays", "view.inspector.effects",
        "view.inspector.animate", "view.inspector.frames", "view.inspector.settings", "view.toggleInspector",
        "", "view.commandPalette"}},
      {"Playback",
       {"playback.toggle", "", "trim.setStart", "trim.setEnd", "nav.goStart", "nav.goEnd", "", "nav.stepPrev",
        "nav.stepNext", "nav.editPrev", "nav.editNext", "", "playback.shuttleBack", "playback.shuttleStop",
        "playback.shuttleForward"}},
      {"Timeline",
       {"timeline.addMedia", "timeline.addTrack", "", "text.add", "text.addTitle", "text.addBottom",
        "overlay.addFile", "sticker.paste", "effects.addAdjustmentClip", "", "clip.split", "clip.duplicate",
        "transition.add", "clip.delete", "clip.rippleDelete", "", "timeline.zoomIn", "timeline.zoomOut",
        "timeline.zoomFit"}},
      {"Debug", {"debug.designSystem"}},
      // This desktop has no application menu: About and the update check close the Help menu.
      {"Help", {"help.feedback", "", "app.about", "app.checkUpdates"}},
  };
}

}  // namespace zoetra
