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
#include "App/Model/Window/DocumentWindowSlices.h"
#include "App/Model/Window/WindowParts.h"
#include "DesignSystem/Components/GConfirm.h"
#include "Export/ExportFailure.h"
#include "Integration/ZoetraIntegration.h"
#include "Media/StickerLibrary.h"
#include "Views/CommandWindow.h"
#include "Views/ZoetraCommands.h"

namespace zoetra {

namespace {

// Registers the menu bar's commands and lays them out in menus. In build, each add call gives an
// id, a title, keys, a rule and an action: either one that receives the document window's model,
// or, after an empty first handler, one that takes no model. Undo and redo are made apart, from
// the undo group. At the end sections_ names the commands by id, menu by menu. Actions that depend
// on the shell, the focused window or an integration hook look it up when chosen, not while the
// table is built.
const auto ignoreSaveOutcome = [](const std::exception_ptr&) {};

}  // namespace

// Many of the actions made here capture this and read its members when chosen, so they must not be
// run after this object is gone.
void ZoetraCommands::build() {
  using M = DocumentWindowSlices;
  // Takes a pointer to a ShellCommands member, so the entry is read at the moment of choosing.
  // With no shell, or with that entry empty, the command does nothing.
  const auto shell = [this](std::function<void()> ShellCommands::*entry) {
    return [this, entry] {
      if (shell_ && shell_->*entry) (shell_->*entry)();
    };
  };
  // Hands the source over as text, "area" or "camera", because newRecording takes a string.
  const auto record = [this](const QString& source) {
    return [this, source] {
      if (shell_ && shell_->newRecording) shell_->newRecording(source);
    };
  };
  // File
  add("file.new", "New Project", "Ctrl+N", Rule::never, {}, shell(&ShellCommands::showStart));
  // The shell's own panel comes first; without a shell, or without that entry, the document
  // router's panel opens instead, so the command works either way.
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
  // Applies to the item added last, so it must directly follow the add call it belongs to; an add
  // slipped in between would take over the condition. The model is ignored, since the shell alone
  // knows whether a recording runs.
  items_.back().enabledWhen = [this](DocumentWindowSlices*) {
    return shell_ && shell_->isRecording && shell_->isRecording();
  };
  add("file.close", "Close", "Ctrl+W", Rule::never, {}, [] {
    // Whatever window has the keys closes, as a title bar's close button would close it.
    if (QWidget* active = QApplication::activeWindow()) active->close();
  });
  add("file.save", "Save", "Ctrl+S", Rule::never, [](M& m) {
    if (Document* document = m.document()) document->saveDocument(ignoreSaveOutcome);
  });
  add("file.saveAs", "Save As…", "Ctrl+Shift+S", Rule::never, [](M& m) {
    if (Document* document = m.document())
      document->saveDocumentAs(Document::SaveOperation::saveAs, ignoreSaveOutcome);
  });
  add("file.duplicate", "Duplicate", "", Rule::never, [](M& m) {
    // The cast gives null both for a window without a document and for a document of another kind,
    // so one check covers the two.
    auto* source = qobject_cast<ZoetraProjectDocument*>(m.document());
    if (!source) return;
    // The copy joins the controller that holds its source; the shared one serves only a source
    // that has none.
    DocumentController& controller =
        source->controller() ? *source->controller() : DocumentController::shared();
    try {
      // The copy is registered with the controller before its windows are made and shown. An
      // exception from any of these steps becomes a banner in the source document's window.
      ZoetraProjectDocument* copy = source->duplicate(controller);
      controller.addDocument(copy);
      copy->makeWindowControllers();
      copy->showWindows();
    } catch (...) {
      m.panels().showBanner(ExportFailure::describe(std::current_exception()));
    }
  });
  add("file.revert", "Revert to Saved", "", Rule::never, [](M& m) {
    // A QPointer because the answer to the question may come after the document has been deleted;
    // it then reads as null and the callback returns at once.
    QPointer<ZoetraProjectDocument> document = qobject_cast<ZoetraProjectDocument*>(m.document());
    // The question belongs on the document's own window, whichever window has the keys.
    QWidget* window = m.window() ? QWidget::find(m.window()->winId()) : nullptr;
    GConfirm* confirm = window ? GConfirm::nearest(*window) : nullptr;
    // Nothing is asked without a project document, a file to go back to, or a place in the window
    // to put the question.
    if (!document || !document->fileURL() || !confirm) return;
    // The callback carries WindowParts instead of the model reference, and its panels() is tested
    // for null before a failed revert is reported.
    confirm->ask(QStringLiteral("Revert to the saved version?"),
                 QStringLiteral("The changes made since the last save are lost, and they cannot be undone."),
                 QStringLiteral("Revert"), [document, window = WindowParts(m)] {
                   if (!document) return;
                   try {
                     document->revertToSaved();
                   } catch (...) {
                     if (WindowPanels* panels = window.panels())
                       panels->showBanner(ExportFailure::describe(std::current_exception()));
                   }
                 });
  });
  // Untitled, there is nothing to go back to; unedited since the save, nothing would change.
  items_.back().enabledWhen = [](DocumentWindowSlices* model) {
    // The model may be null here, unlike in the actions, which receive a reference. No model or
    // another kind of document means the item is disabled.
    const auto* document = model ? qobject_cast<const ZoetraProjectDocument*>(model->document()) : nullptr;
    return document && document->differsFromSaved();
  };
  add("file.collectMedia", "Collect Media into Project", "", Rule::mediaToCollect,
      [](M& m) { m.collectMedia(); });
  add("export.create", "Create GIF…", "Ctrl+E", Rule::readyIdle,
      [](M& m) { m.exportOperations().chooseDestination(); });
  add("export.sheet", "Export…", "Ctrl+Alt+E", Rule::readyIdle,
      [](M& m) { m.exportOperations().setExportSheetVisible(true); });
  add("export.copyGif", "Copy GIF", "Ctrl+Shift+C", Rule::readyIdle,
      [](M& m) { m.exportOperations().copyGIF(); });
  add("export.cancel", "Cancel Export", "Ctrl+.", Rule::running, [](M& m) { m.exportOperations().cancel(); });
  add("app.quit", "Quit", "Ctrl+Q", Rule::never, {}, shell(&ShellCommands::quit));
  // Edit
  undo_ = undoGroup_.createUndoAction(this, QStringLiteral("Undo"));
  // Undo and redo come from the undo group, not from add, so their enabled state and the text
  // after the prefix follow the group's active stack. Only the keys are set by hand.
  undo_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
  redo_ = undoGroup_.createRedoAction(this, QStringLiteral("Redo"));
  redo_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
  buildEditItems();
  add("app.settings", "Settings…", "Ctrl+,", Rule::never, {}, shell(&ShellCommands::showSettings));
  // View
  add("view.toggleMediaBin", "Show Media", "Ctrl+Alt+0", Rule::ready,
      [](M& m) { m.panels().showMediaBin(!m.panels().mediaBinVisible()); });
  add("view.inspector.clip", "Clip", "Ctrl+Alt+1", Rule::ready,
      [](M& m) { m.panels().openInspector(InspectorTab::clip); });
  add("view.inspector.overlays", "Overlays", "Ctrl+Alt+2", Rule::ready,
      [](M& m) { m.panels().openInspector(InspectorTab::overlays); });
  add("view.inspector.effects", "Effects", "Ctrl+Alt+3", Rule::ready,
      [](M& m) { m.panels().openInspector(InspectorTab::effects); });
  // The digits do not follow the menu order: Animate has 6, Frames 5 and Settings 4, while 0
  // belongs to the media bin. A new tab needs an unused digit, not the next one by position.
  add("view.inspector.animate", "Animate", "Ctrl+Alt+6", Rule::ready,
      [](M& m) { m.panels().openInspector(InspectorTab::animate); });
  add("view.inspector.frames", "Frames", "Ctrl+Alt+5", Rule::ready,
      [](M& m) { m.panels().openInspector(InspectorTab::frames); });
  // Takes Rule::never, as New, Open and Quit do, where the other five tabs take Rule::ready.
  add("view.inspector.settings", "Settings", "Ctrl+Alt+4", Rule::never,
      [](M& m) { m.panels().openInspector(InspectorTab::settings); });
  // Reads the state when chosen and asks for its opposite, so the one command both shows and hides
  // the inspector. The media bin and the command palette work the same way.
  add("view.toggleInspector", "Show Inspector", "Ctrl+Alt+I", Rule::never,
      [](M& m) { m.panels().showInspector(!m.panels().inspectorVisible()); });
  add("view.commandPalette", "Command Palette…", "Ctrl+K", Rule::document,
      [](M& m) { m.panels().showPalette(!m.panels().paletteVisible()); });
  // Playback
  add("playback.toggle", playTitle(false), "", Rule::ready, [](M& m) { m.transport().togglePlay(); });
  // The key in brackets is part of the title text here and in the items below that show one, so it
  // has to be edited in the title if the key changes.
  add("trim.setStart", "Set Start  (I)", "", Rule::ready, [](M& m) { m.transport().setStart(); });
  add("trim.setEnd", "Set End  (O)", "", Rule::ready, [](M& m) { m.transport().setEnd(); });
  add("nav.goStart", "Go to Start  (Shift+I)", "", Rule::ready, [](M& m) { m.transport().goToStart(); });
  add("nav.goEnd", "Go to End  (Shift+O)", "", Rule::ready, [](M& m) { m.transport().goToEnd(); });
  add("nav.stepPrev", "Previous Frame  (←)", "", Rule::ready, [](M& m) { m.transport().step(-1); });
  add("nav.stepNext", "Next Frame  (→)", "", Rule::ready, [](M& m) { m.transport().step(1); });
  // The flag is the direction: false goes to the previous edit point, true to the next.
  add("nav.editPrev", "Previous Edit Point  (↑)", "", Rule::ready, [](M& m) { m.goToEditPoint(false); });
  add("nav.editNext", "Next Edit Point  (↓)", "", Rule::ready, [](M& m) { m.goToEditPoint(true); });
  // The sign is the direction, -1 backwards and 1 forwards. Stop, between the two, calls pause()
  // and not a shuttle of 0.
  add("playback.shuttleBack", "Play Backwards  (J)", "", Rule::ready,
      [](M& m) { m.transport().shuttle(-1); });
  add("playback.shuttleStop", "Stop  (K)", "", Rule::ready, [](M& m) { m.transport().pause(); });
  add("playback.shuttleForward", "Play Forwards  (L)", "", Rule::ready,
      [](M& m) { m.transport().shuttle(1); });
  // Timeline
  add("timeline.addMedia", "Add Media…", "Ctrl+Shift+I", Rule::ready, [](M& m) { m.runAddMediaPanel(); });
  add("timeline.addTrack", "Add Track", "", Rule::ready, [](M& m) { m.addTrack(); });
  add("text.add", "Add Text", "Ctrl+Alt+T", Rule::ready,
      [](M& m) { m.addText(ProjectSnapshot::TextPreset::none); });
  add("text.addTitle", "Add Title Text", "", Rule::ready,
      [](M& m) { m.addText(ProjectSnapshot::TextPreset::title); });
  add("text.addBottom", "Add Bottom Text", "", Rule::ready,
      [](M& m) { m.addText(ProjectSnapshot::TextPreset::bottom); });
  add("overlay.addFile", "Add Image or GIF Overlay…", "", Rule::ready, [](M& m) { m.runAddOverlayPanel(); });
  // The clipboard is read when the command is chosen, so the image pasted is the one held at that
  // moment.
  add("sticker.paste", "Paste Image as Sticker", "Ctrl+Alt+V", Rule::ready, [](M& m) {
    // Started and left running: a second paste starts a second task.
    m.pasteImageAsSticker(QGuiApplication::clipboard()->mimeData(), &StickerLibrary::shared());
  });
  add("effects.addAdjustmentClip", "Add Adjustment Clip", "", Rule::ready,
      [](M& m) { m.addAdjustmentClip(); });
  add("clip.split", "Split at Playhead", "Ctrl+B", Rule::ready, [](M& m) { m.splitAtPlayhead(); });
  add("clip.duplicate", "Duplicate Clip", "Ctrl+D", Rule::clipSelected,
      [](M& m) { m.duplicateSelectedClip(); });
  // The menu offers no choice of kind: it asks for a crossfade each time.
  add("transition.add", "Add Transition", "Ctrl+T", Rule::ready,
      [](M& m) { m.addTransition(ProjectSnapshot::TransitionKind::crossfade); });
  // The two delete commands differ only in this flag, false here and true for the ripple delete.
  add("clip.delete", "Delete Clip  (Del)", "", Rule::clipSelected, [](M& m) { m.deleteSelectedClip(false); });
  add("clip.rippleDelete", "Ripple Delete  (Shift+Del)", "", Rule::clipSelected,
      [](M& m) { m.deleteSelectedClip(true); });
  // The factor is the inverse of the one for zooming out, so a step in and a step out cancel: from
  // 2 to 3 and back to 2. Change both together.
  add("timeline.zoomIn", "Zoom In", "Ctrl+=", Rule::ready,
      [](M& m) { m.setTimelineZoom(m.viewport().zoom() * 1.5); });
  // Written with doubles because 2 / 3 in integers would be 0 and so would the zoom.
  add("timeline.zoomOut", "Zoom Out", "Ctrl+-", Rule::ready,
      [](M& m) { m.setTimelineZoom(m.viewport().zoom() * (2.0 / 3.0)); });
  // The fit depends on how wide the timeline is on screen, which the window's panels know.
  add("timeline.zoomFit", "Zoom to Fit  (Shift+Z)", "", Rule::ready,
      [](M& m) { m.zoomToFit(m.panels().timelineWidth()); });
  // Debug and Help
  add("debug.designSystem", "Design System…", "", Rule::never, {}, [] { showDesignSystem(); });
  // The hook is fetched when the item is chosen, and an empty one makes the choice do nothing. The
  // update check below works alike.
  add("help.feedback", "Send Feedback…", "", Rule::feedback, {}, [] {
    if (const auto& hook = ZoetraIntegration::showFeedback()) hook();
  });
  add("app.about", "About Zoetra", "", Rule::never, {}, [this] {
    // Over the focused document's window: the menu it was chosen from may still hold the activation.
    DocumentWindowSlices* model = focused_ ? focused_() : nullptr;
    // The native id leads back to the widget that About is shown over. commandWindow() steps in
    // only when there is no focused model or it has no window; if the id belongs to no widget,
    // nothing is shown.
    QWidget* window = model && model->window() ? QWidget::find(model->window()->winId()) : commandWindow();
    if (window) showAbout(*window);
  });
  add("app.checkUpdates", "Check for Updates…", "", Rule::updates, {}, [] {
    if (const auto& hook = ZoetraIntegration::checkForUpdates()) hook();
  });

  // The menus refer to commands by id, so an id renamed in an add call has to be renamed here as
  // well. The order here is separate from that of the add calls: Settings is added after the Edit
  // items and closes that menu, while About and the update check close Help.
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
