// The command palette's rows for a document as it is when the palette opens, and its filter.
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include "App/Document/DocumentRouter.h"
#include "App/Model/DocumentWindowSlices.h"
#include "App/Model/ExportJobs.h"
#include "App/Model/ExportOperations.h"
#include "App/Model/MediaFiles.h"
#include "App/Model/TransportSlice.h"
#include "App/Model/WindowPanels.h"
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

using Model = DocumentWindowSlices;

struct Builder {
  QPointer<Model> model;
  std::vector<Command> rows;

  // A row acting on the model; it does nothing once the model is gone.
  void add(const QString& group, const QString& title, const char* shortcut, bool enabled,
           std::function<void(Model&)> act) {
    QPointer<Model> weak = model;
    addApp(group, title, shortcut, enabled, [weak, act = std::move(act)] {
      if (weak) act(*weak);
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

bool cinemagraphSource(const Model& model) {
  const std::optional<ProjectSnapshot::Clip> clip = model.selectedClip();
  if (!clip) return false;
  const auto loaded = model.mediaFiles().media().find(clip->asset);
  return loaded != model.mediaFiles().media().end() && loaded->second.kind == MediaAsset::Kind::video;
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
        [](Model& m) { m.exportOperations().chooseDestination(); });
  b.add(exporting, QStringLiteral("Export…"), "Ctrl+Alt+E", ready,
        [](Model& m) { m.exportOperations().setExportSheetVisible(true); });
  b.add(exporting, QStringLiteral("Copy GIF"), "Ctrl+Shift+C", ready,
        [](Model& m) { m.exportOperations().copyGIF(); });
  for (const ExportPreset& preset : ExportPresetStore::shared().presets()) {
    const QString id = preset.id;
    const QString title = QStringLiteral("Export for ") + preset.name + QStringLiteral("…");
    QPointer<Model> weak = b.model;
    b.addApp(
        exporting, title, "", ready,
        [weak, id] {
          if (!weak) return;
          weak->exportOperations().setExportSheetVisible(true);
          ZoetraPreferences::shared().setDefaultPresetID(id);
        },
        QStringLiteral("palette.export.preset_") + (isBuiltIn(id) ? id : QStringLiteral("custom")));
  }
}

void addTimeline(Builder& b, Model& model, bool ready) {
  using Preset = ProjectSnapshot::TextPreset;
  const bool selected = model.selectedClipID().has_value();
  b.add(timeline, QStringLiteral("Add Media…"), "Ctrl+Shift+I", ready,
        [](Model& m) { m.runAddMediaPanel(); });
  b.add(timeline, QStringLiteral("Add Text"), "Ctrl+Alt+T", ready, [](Model& m) { m.addText(Preset::none); });
  b.add(timeline, QStringLiteral("Add Title Text"), "", ready, [](Model& m) { m.addText(Preset::title); });
  b.add(timeline, QStringLiteral("Add Bottom Text"), "", ready, [](Model& m) { m.addText(Preset::bottom); });
  b.add(timeline, QStringLiteral("Add Sticker…"), "", ready,
        [](Model& m) { m.panels().showStickerPicker(true); });
  b.add(timeline, QStringLiteral("Add Image or GIF Overlay…"), "", ready,
        [](Model& m) { m.runAddOverlayPanel(); });
  b.add(timeline, QStringLiteral("Paste Image as Sticker"), "Ctrl+Alt+V", ready, [](Model& m) {
    // Started and left running; what it needs of the clipboard is read before it first waits.
    m.pasteImageAsSticker(QGuiApplication::clipboard()->mimeData(), &StickerLibrary::shared());
  });
  b.add(timeline, QStringLiteral("Add Images to Sticker Library…"), "", true, [](Model& m) {
    [](QPointer<Model> weak) -> QCoro::Task<> {
      const std::optional<StickerImportResult> result =
          co_await StickerLibrary::shared().runAddImagesPanel(std::nullopt);
      if (result && weak) weak->noteStickers(*result);
    }(&m);
  });
  b.add(timeline, QStringLiteral("Add Adjustment Clip"), "", ready, [](Model& m) { m.addAdjustmentClip(); });
  b.add(timeline, QStringLiteral("Add Track"), "", ready, [](Model& m) { m.addTrack(); });
  b.add(timeline, QStringLiteral("Add Transition"), "Ctrl+T", ready,
        [](Model& m) { m.addTransition(ProjectSnapshot::TransitionKind::crossfade); });
  b.add(timeline, QStringLiteral("Split at Playhead"), "Ctrl+B", ready,
        [](Model& m) { m.splitAtPlayhead(); });
  b.add(timeline, QStringLiteral("Duplicate Clip"), "Ctrl+D", selected,
        [](Model& m) { m.duplicateSelectedClip(); });
  b.add(timeline, QStringLiteral("Delete Clip"), "Del", selected,
        [](Model& m) { m.deleteSelectedClip(false); });
  b.add(timeline, QStringLiteral("Ripple Delete"), "Shift+Del", selected,
        [](Model& m) { m.deleteSelectedClip(true); });
  b.add(timeline, QStringLiteral("Make Cinemagraph"), "", cinemagraphSource(model), [](Model& m) {
    if (const std::optional<QString> id = m.selectedClipID()) m.makeCinemagraph(*id);
  });
  b.add(timeline, QStringLiteral("Zoom to Fit"), "Shift+Z", ready,
        [](Model& m) { m.zoomToFit(m.timelineWidth()); });
  b.add(
      timeline,
      model.transport().autoKey() ? QStringLiteral("Turn Off Auto-Key") : QStringLiteral("Turn On Auto-Key"),
      "", ready, [](Model& m) { m.transport().setAutoKey(!m.transport().autoKey()); });
}

void addPlaybackAndView(Builder& b, Model& model, bool ready) {
  b.add(playback, model.transport().isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"), "Space",
        ready, [](Model& m) { m.transport().togglePlay(); });
  b.add(playback, QStringLiteral("Set Start"), "I", ready, [](Model& m) { m.transport().setStart(); });
  b.add(playback, QStringLiteral("Set End"), "O", ready, [](Model& m) { m.transport().setEnd(); });
  b.add(view,
        model.exportJobs().gifPreview() ? QStringLiteral("Show Original")
                                        : QStringLiteral("Preview GIF Colours"),
        "", ready, [](Model& m) { m.exportOperations().setGIFPreview(!m.exportJobs().gifPreview()); });
  b.add(view, model.mediaBinVisible() ? QStringLiteral("Hide Media") : QStringLiteral("Show Media"),
        "Ctrl+Alt+0", ready, [](Model& m) { m.panels().showMediaBin(!m.mediaBinVisible()); });
  const std::pair<const char*, InspectorTab> tabs[] = {
      {"Clip", InspectorTab::clip},       {"Overlays", InspectorTab::overlays},
      {"Effects", InspectorTab::effects}, {"Animate", InspectorTab::animate},
      {"Frames", InspectorTab::frames},   {"Settings", InspectorTab::settings}};
  for (const auto& [name, tab] : tabs) {
    const InspectorTab shown = tab;
    b.add(view, QStringLiteral("Show ") + QLatin1String(name) + QStringLiteral(" Inspector"), "", ready,
          [shown](Model& m) { m.panels().openInspector(shown); });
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

std::vector<Command> CommandPalette::commands(DocumentWindowSlices& model) {
  Builder b{&model, {}};
  const bool ready = model.phase().kind == DocumentPhase::Kind::ready;
  addFileAndExport(b, ready);
  addTimeline(b, model, ready);
  addPlaybackAndView(b, model, ready);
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
