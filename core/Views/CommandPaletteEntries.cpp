// The command palette's rows for a document as it is when the palette opens, and its filter.
#include <QClipboard>
#include <QGuiApplication>

#include "App/Document/DocumentRouter.h"
#include "App/Model/Exports/ExportJobs.h"
#include "App/Model/Exports/ExportOperations.h"
#include "App/Model/Media/MediaFiles.h"
#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/InspectorSlice.h"
#include "App/Model/Window/TimelineSlice.h"
#include "App/Model/Window/WindowParts.h"
#include "App/Shell/ZoetraPreferences.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Export/ExportPreset.h"
#include "Export/ExportPresetStore.h"
#include "Integration/ZoetraIntegration.h"
#include "Media/StickerLibrary.h"
#include "Views/CommandPalette.h"
#include "Views/ZoetraCommands.h"

namespace zoetra {

namespace {

using Command = CommandPalette::Command;

struct Builder {
  // The window the rows read and act on.
  WindowParts window;
  std::vector<Command> rows;

  // A row acting on the window; it does nothing once the window is gone.
  void add(const QString& group, const QString& title, const char* shortcut, bool enabled,
           std::function<void(const WindowParts&)> act) {
    addApp(group, title, shortcut, enabled, [weak = window, act = std::move(act)] {
      if (weak) act(weak);
    });
  }
  // A row acting on the application.
  void addApp(const QString& group, const QString& title, const char* shortcut, bool enabled,
              std::function<void()> act, std::optional<QString> event = std::nullopt) {
    Command row;
    row.id = group + QLatin1Char('/') + title;
    row.title = title;
    row.group = group;
    row.shortcut = QString::fromUtf8(shortcut);
    row.enabled = enabled;
    row.event = event.value_or(QStringLiteral("palette.") + group + QLatin1Char('.') + title);
    row.run = std::move(act);
    row.position = int(rows.size());
    rows.push_back(std::move(row));
  }
};

const QString file = QStringLiteral("File");
const QString exporting = QStringLiteral("Export");
const QString timeline = QStringLiteral("Timeline");
const QString playback = QStringLiteral("Playback");
const QString view = QStringLiteral("View");
const QString themes = QStringLiteral("Themes");
const QString help = QStringLiteral("Help");

void record(const QString& source) {
  if (const auto& newRecording = ShellCommands::shared().newRecording) newRecording(source);
}

bool isBuiltIn(const QString& id) {
  for (const ExportPreset& preset : ExportPreset::defaults())
    if (preset.id == id) return true;
  return false;
}

bool cinemagraphSource(const WindowParts& window) {
  const std::optional<ProjectSnapshot::Clip> clip = window.timeline()->selectedClip();
  if (!clip) return false;
  const auto loaded = window.timeline()->mediaFiles().media().find(clip->asset);
  return loaded != window.timeline()->mediaFiles().media().end() &&
         loaded->second.kind == MediaAsset::Kind::video;
}

void addFileAndExport(Builder& b, bool ready) {
  b.addApp(file, QStringLiteral("Open…"), "Ctrl+O", true, [] {
    if (const auto& openPanel = ShellCommands::shared().openPanel) {
      openPanel();
      return;
    }
    DocumentRouter::shared().runOpenPanel();
  });
  b.addApp(file, QStringLiteral("New Screen Recording…"), "Ctrl+Alt+R", true,
           [] { record(QStringLiteral("area")); });
  b.addApp(file, QStringLiteral("New Camera Recording…"), "", true, [] { record(QStringLiteral("camera")); });
  b.add(exporting, QStringLiteral("Create GIF…"), "Ctrl+E", ready,
        [](const WindowParts& w) { w.exportOperations()->chooseDestination(); });
  b.add(exporting, QStringLiteral("Export…"), "Ctrl+Alt+E", ready,
        [](const WindowParts& w) { w.exportOperations()->setExportSheetVisible(true); });
  b.add(exporting, QStringLiteral("Copy GIF"), "Ctrl+Shift+C", ready,
        [](const WindowParts& w) { w.exportOperations()->copyGIF(); });
  for (const ExportPreset& preset : ExportPresetStore::shared().presets()) {
    const QString id = preset.id;
    const QString title = QStringLiteral("Export for ") + preset.name + QStringLiteral("…");
    b.addApp(
        exporting, title, "", ready,
        [weak = b.window, id] {
          ExportOperations* exports = weak.exportOperations();
          if (!exports) return;
          exports->setExportSheetVisible(true);
          ZoetraPreferences::shared().setDefaultPresetID(id);
        },
        QStringLiteral("palette.export.preset_") + (isBuiltIn(id) ? id : QStringLiteral("custom")));
  }
}

void addTimeline(Builder& b, bool ready) {
  const WindowParts& window = b.window;
  using Preset = ProjectSnapshot::TextPreset;
  const bool selected = window.state()->selection().selectedClipID().has_value();
  b.add(timeline, QStringLiteral("Add Media…"), "Ctrl+Shift+I", ready,
        [](const WindowParts& w) { w.timeline()->runAddMediaPanel(); });
  b.add(timeline, QStringLiteral("Add Text"), "Ctrl+Alt+T", ready,
        [](const WindowParts& w) { w.inspector()->addText(Preset::none); });
  b.add(timeline, QStringLiteral("Add Title Text"), "", ready,
        [](const WindowParts& w) { w.inspector()->addText(Preset::title); });
  b.add(timeline, QStringLiteral("Add Bottom Text"), "", ready,
        [](const WindowParts& w) { w.inspector()->addText(Preset::bottom); });
  b.add(timeline, QStringLiteral("Add Sticker…"), "", ready,
        [](const WindowParts& w) { w.timeline()->panels().showStickerPicker(true); });
  b.add(timeline, QStringLiteral("Add Image or GIF Overlay…"), "", ready,
        [](const WindowParts& w) { w.inspector()->runAddOverlayPanel(); });
  b.add(timeline, QStringLiteral("Paste Image as Sticker"), "Ctrl+Alt+V", ready, [](const WindowParts& w) {
    // Started and left running; what it needs of the clipboard is read before it first waits.
    w.document()->pasteImageAsSticker(QGuiApplication::clipboard()->mimeData(), &StickerLibrary::shared());
  });
  b.add(timeline, QStringLiteral("Add Images to Sticker Library…"), "", true, [](const WindowParts& w) {
    [](WindowParts weak) -> QCoro::Task<> {
      QCoro::Task<std::optional<StickerImportResult>> adding =
          StickerLibrary::shared().runAddImagesPanel(std::nullopt);
      const std::optional<StickerImportResult> result = co_await std::move(adding);
      if (DocumentSlice* document = weak.document(); result && document) document->noteStickers(*result);
    }(w);
  });
  b.add(timeline, QStringLiteral("Add Adjustment Clip"), "", ready,
        [](const WindowParts& w) { w.inspector()->addAdjustmentClip(); });
  b.add(timeline, QStringLiteral("Add Track"), "", ready,
        [](const WindowParts& w) { w.timeline()->addTrack(); });
  b.add(timeline, QStringLiteral("Add Transition"), "Ctrl+T", ready, [](const WindowParts& w) {
    w.timeline()->addTransition(ProjectSnapshot::TransitionKind::crossfade);
  });
  b.add(timeline, QStringLiteral("Split at Playhead"), "Ctrl+B", ready,
        [](const WindowParts& w) { w.timeline()->splitAtPlayhead(); });
  b.add(timeline, QStringLiteral("Duplicate Clip"), "Ctrl+D", selected,
        [](const WindowParts& w) { w.timeline()->duplicateSelectedClip(); });
  b.add(timeline, QStringLiteral("Delete Clip"), "Del", selected,
        [](const WindowParts& w) { w.timeline()->deleteSelectedClip(false); });
  b.add(timeline, QStringLiteral("Ripple Delete"), "Shift+Del", selected,
        [](const WindowParts& w) { w.timeline()->deleteSelectedClip(true); });
  b.add(timeline, QStringLiteral("Make Cinemagraph"), "", cinemagraphSource(window),
        [](const WindowParts& w) {
          if (const std::optional<QString> id = w.state()->selection().selectedClipID())
            w.inspector()->makeCinemagraph(*id);
        });
  b.add(timeline, QStringLiteral("Zoom to Fit"), "Shift+Z", ready,
        [](const WindowParts& w) { w.timeline()->zoomToFit(w.timeline()->panels().timelineWidth()); });
  b.add(timeline,
        window.timeline()->transport().autoKey() ? QStringLiteral("Turn Off Auto-Key")
                                                 : QStringLiteral("Turn On Auto-Key"),
        "", ready, [](const WindowParts& w) {
          w.timeline()->transport().setAutoKey(!w.timeline()->transport().autoKey());
        });
}

void addPlaybackAndView(Builder& b, bool ready) {
  const WindowParts& window = b.window;
  b.add(playback,
        window.timeline()->transport().isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"),
        "Space", ready, [](const WindowParts& w) { w.timeline()->transport().togglePlay(); });
  b.add(playback, QStringLiteral("Set Start"), "I", ready,
        [](const WindowParts& w) { w.timeline()->transport().setStart(); });
  b.add(playback, QStringLiteral("Set End"), "O", ready,
        [](const WindowParts& w) { w.timeline()->transport().setEnd(); });
  b.add(view,
        window.exportJobs()->gifPreview() ? QStringLiteral("Show Original")
                                          : QStringLiteral("Preview GIF Colours"),
        "", ready,
        [](const WindowParts& w) { w.exportOperations()->setGIFPreview(!w.exportJobs()->gifPreview()); });
  b.add(view,
        window.timeline()->panels().mediaBinVisible() ? QStringLiteral("Hide Media")
                                                      : QStringLiteral("Show Media"),
        "Ctrl+Alt+0", ready, [](const WindowParts& w) {
          w.timeline()->panels().showMediaBin(!w.timeline()->panels().mediaBinVisible());
        });
  const std::pair<const char*, InspectorTab> tabs[] = {
      {"Clip", InspectorTab::clip},       {"Overlays", InspectorTab::overlays},
      {"Effects", InspectorTab::effects}, {"Animate", InspectorTab::animate},
      {"Frames", InspectorTab::frames},   {"Settings", InspectorTab::settings}};
  for (const auto& [name, tab] : tabs) {
    const InspectorTab shown = tab;
    b.add(view, QStringLiteral("Show ") + QLatin1String(name) + QStringLiteral(" Inspector"), "", ready,
          [shown](const WindowParts& w) { w.timeline()->panels().openInspector(shown); });
  }
}

void addThemesAndHelp(Builder& b) {
  for (const ZoetraThemeFamily family : allThemeFamilies) {
    b.addApp(themes, QStringLiteral("Theme: ") + displayName(family), "", true,
             [family] { ZoetraThemeManager::shared().selectFamily(family); });
  }
  const std::pair<const char*, ZoetraThemeMode> modes[] = {{"System", ZoetraThemeMode::system},
                                                           {"Light", ZoetraThemeMode::light},
                                                           {"Dark", ZoetraThemeMode::dark}};
  for (const auto& [name, mode] : modes) {
    const ZoetraThemeMode chosen = mode;
    b.addApp(themes, QStringLiteral("Theme Mode: ") + QLatin1String(name), "", true,
             [chosen] { ZoetraThemeManager::shared().selectMode(chosen); });
  }
  if (ZoetraIntegration::showFeedback()) {
    b.addApp(help, QStringLiteral("Send Feedback…"), "", true, [] {
      if (const auto& hook = ZoetraIntegration::showFeedback()) hook();
    });
  }
  if (ZoetraIntegration::checkForUpdates()) {
    b.addApp(help, QStringLiteral("Check for Updates…"), "", true, [] {
      if (const auto& hook = ZoetraIntegration::checkForUpdates()) hook();
    });
  }
}

}  // namespace

std::vector<Command> CommandPalette::commands(const WindowParts& window) {
  Builder b{window, {}};
  const bool ready = window.state()->phase().kind == DocumentPhase::Kind::ready;
  addFileAndExport(b, ready);
  addTimeline(b, ready);
  addPlaybackAndView(b, ready);
  addThemesAndHelp(b);
  return std::move(b.rows);
}

std::vector<Command> CommandPalette::filter(const std::vector<Command>& entries, const QString& query) {
  const QStringList words = query.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  std::vector<Command> kept;
  for (const Command& entry : entries) {
    const QString title = entry.title.toLower();
    const QString group = entry.group.toLower();
    const bool matches = std::all_of(words.begin(), words.end(), [&](const QString& word) {
      return title.contains(word) || group.contains(word);
    });
    if (matches) kept.push_back(entry);
  }
  return kept;
}

}  // namespace zoetra
