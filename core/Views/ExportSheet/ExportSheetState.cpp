// The export sheet's state: presets applied to the canvas, the texts it shows, and its buttons.
#include "Views/ExportSheet/ExportSheetState.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

#include "App/Model/Exports/ExportJobs.h"
#include "App/Model/Exports/ExportOperations.h"
#include "App/Model/Shared/SnapshotReader.h"
#include "App/Shell/ZoetraPreferences.h"
#include "Base/ByteCountText.h"
#include "Base/ContentType.h"
#include "Base/FilePanels.h"
#include "Base/PlatformError.h"
#include "Base/Workspace.h"
#include "Export/ExportPresetStore.h"
#include "Integration/ZoetraEvent.h"
#include "Views/ExportPresetRestore.h"

namespace zoetra {

namespace {

// Holds what the export sheet has chosen and turns it into export requests. Setters store a value
// and emit the change signal, from which the sheet describes its rows anew; snapshot and estimate
// changes emit it too. Applying a preset overwrites format, scale and size limit from the current
// canvas, and later edits replace those values one by one. The run methods ask for a destination,
// copy the choices, close the sheet and only then start the export. The operations and the
// document are used only while the jobs live.
QSize canvasOf(const ProjectSnapshot& snapshot) {
  const auto side = [](std::int64_t value) {
    // Holds the side inside int's range before the cast: -5 gives 0, and 3000000000 gives
    // 2147483647.
    return int(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
  };
  return {side(snapshot.canvas.width), side(snapshot.canvas.height)};
}

}  // namespace

ExportSheetState::ExportSheetState(ExportJobs& jobs, ExportOperations& operations,
                                   const SnapshotReader& document, ExportPresetStore& store, QObject* parent)
    : QObject(parent),
      jobs_(&jobs),
      operations_(&operations),
      document_(&document),
      store_(store),
      formats_(ExportFormats::available()) {
  // Snapshot and estimate changes only need the texts redone, so they go straight to the signal. A
  // changed preset list takes its own handler, which must prune the ticks first.
  document.onSnapshotChanged(this, [this] { emit changed(); });
  connect(&jobs, &ExportJobs::estimateChanged, this, &ExportSheetState::changed);
  connect(&store, &ExportPresetStore::presetsChanged, this, &ExportSheetState::presetsChanged);
}

// The order matters: the last export's choices come first, then the default preset writes over
// them. A default that is no longer in the list is skipped, and the last choices stand.
void ExportSheetState::open() {
  if (jobs_) {
    const ExportOptions& last = jobs_->lastOptions();
    format_ = last.format;
    // Rounded, not truncated: 0.29 * 100 is 28.999999999999996 in a double and must come back as
    // 29.
    scalePct_ = std::llround(last.scale * 100);
  }
  const std::optional<QString>& preferred = ZoetraPreferences::shared().defaultPresetID();
  const std::vector<ExportPreset>& presets = store_.presets();
  if (preferred && std::any_of(presets.begin(), presets.end(),
                               [&](const ExportPreset& preset) { return preset.id == *preferred; }))
    apply(preferred);
  store_.refresh();
  emit changed();
}

// The size limit is kept when the format changes. options() ignores it for formats other than GIF,
// and it applies again once GIF is chosen.
void ExportSheetState::setFormat(ExportFormat format) {
  format_ = format;
  emit changed();
}

void ExportSheetState::setFitUnder(bool on) {
  fitUnder_ = on;
  emit changed();
}

void ExportSheetState::setTargetMB(qint64 megabytes) {
  targetMB_ = megabytes;
  emit changed();
}

void ExportSheetState::setScalePct(qint64 percent) {
  scalePct_ = percent;
  emit changed();
}

// Emits nothing: the disclosure has already opened or closed itself and only reports it here.
void ExportSheetState::setBatchExpanded(bool expanded) { batchExpanded_ = expanded; }

void ExportSheetState::setTicked(const QString& presetID, bool ticked) {
  if (ticked)
    batch_.insert(presetID);
  else
    batch_.erase(presetID);
  emit changed();
}

// A percentage becomes a factor, so 50 gives 0.5. The size target is set for GIF only, and the
// megabytes are widened to 64 bits before the multiplication.
ExportOptions ExportSheetState::options() const {
  ExportOptions options;
  options.format = format_;
  options.scale = double(scalePct_) / 100;
  if (format_ == ExportFormat::gif && fitUnder_) options.targetBytes = uint64_t(targetMB_) * bytesPerMB;
  return options;
}

// An empty id means no preset: format, scale and limit stay as they are. The same holds for an id
// not in the list, or while there is no snapshot to measure; the id is stored even then.
void ExportSheetState::apply(const std::optional<QString>& presetID) {
  presetID_ = presetID;
  const std::optional<ExportPreset> preset = chosenPreset();
  // The document is read only while the jobs live; without them the pointer stays null and the
  // block below is skipped.
  const std::optional<ProjectSnapshot>* snapshot = jobs_ ? &document_->snapshot() : nullptr;
  if (preset && snapshot && *snapshot) {
    format_ = preset->format;
    // Rounded down so the result never exceeds the preset's own scale: 0.4167 gives 41, where
    // rounding would give 42.
    scalePct_ = qint64(std::floor(100 * preset->scale(canvasOf(**snapshot))));
    if (!preset->maxBytes || preset->format != ExportFormat::gif) {
      fitUnder_ = false;
    } else {
      fitUnder_ = true;
      // Whole megabytes, rounded down to stay within the limit: two and a half times bytesPerMB
      // gives 2. A smaller limit than one megabyte would divide to 0, so it becomes 1.
      targetMB_ = *preset->maxBytes <= uint64_t(bytesPerMB) ? 1 : qint64(*preset->maxBytes / bytesPerMB);
    }
  }
  emit changed();
}

// Looked up by id on each call, so an edited preset is seen at once, and one that has left the
// list counts as none.
std::optional<ExportPreset> ExportSheetState::chosenPreset() const {
  if (!presetID_) return std::nullopt;
  for (const ExportPreset& preset : store_.presets())
    if (preset.id == *presetID_) return preset;
  return std::nullopt;
}

QString ExportSheetState::presetSummary(const ExportPreset& preset) {
  QStringList limits;
  if (preset.maxBytes) {
    // Capped before the cast to a signed count, which a larger limit would turn negative.
    const auto bytes = std::min<uint64_t>(*preset.maxBytes, uint64_t(std::numeric_limits<int64_t>::max()));
    limits << QStringLiteral("under ") + fileByteCountText(int64_t(bytes));
  }
  if (preset.maxWidth) limits << QStringLiteral("at most %1 px wide").arg(*preset.maxWidth);
  if (preset.maxFPS) limits << QStringLiteral("≤ %1 fps").arg(*preset.maxFPS);
  QString text;
  if (limits.isEmpty()) {
    text = QStringLiteral("No limits.");
  } else {
    text = limits.join(QStringLiteral(", ")) + u'.';
    // Whichever limit comes first starts the sentence, so its letter is raised here: a width of
    // 480 and a rate of 15 give "At most 480 px wide, ≤ 15 fps." A leading "≤" has no capital and
    // stays.
    text[0] = text[0].toUpper();
  }
  text += u' ' + preset.notes;
  if (!preset.verified)
    text += QStringLiteral(" Limits are editable defaults, not checked against the service.");
  return text;
}

QString ExportSheetState::estimateText() const {
  if (!jobs_ || jobs_->estimate().kind != DocumentEstimateState::Kind::ready) return QStringLiteral("…");
  const double factor = double(scalePct_) / 100;
  // Scale acts on both sides, so the bytes go with its square: at 50 percent, 8 MB is shown as 2
  // MB.
  const double scaled = double(jobs_->estimate().bytes) * factor * factor;
  // Held inside the formatter's range: a far too large scale typed by hand must not overflow.
  const double bounded = std::clamp(scaled, 0.0, double(std::numeric_limits<int64_t>::max() / 2));
  // Half the maximum is used as the bound because the full one rounds up to 2^63 as a double,
  // which no longer fits this cast.
  return fileByteCountText(int64_t(bounded));
}

std::optional<QString> ExportSheetState::sizeText() const {
  if (!jobs_ || !document_->snapshot()) return std::nullopt;
  const QSize size = ExportOptions::size(canvasOf(*document_->snapshot()), double(scalePct_) / 100);
  QString text = QStringLiteral("%1 × %2 px").arg(size.width()).arg(size.height());
  // The estimate is added for GIF alone; other formats show just the pixel size.
  if (format_ == ExportFormat::gif) text += QStringLiteral(" · about ") + estimateText();
  return text;
}

bool ExportSheetState::warnsOfTransparency() const {
  return jobs_ && document_->snapshot() && document_->snapshot()->canvas.isTransparent() &&
         !keepsTransparency(format_);
}

QString ExportSheetState::transparencyMessage(ExportFormat format) {
  return title(format) + QStringLiteral(
                             " has no transparency: transparent areas become the canvas background colour. "
                             "MOV (HEVC with transparency), GIF, PNG or WebP keep it.");
}

// Follows the store's order, not the order of ticking, and returns copies that outlast this state.
std::vector<ExportPreset> ExportSheetState::batchPresets() const {
  std::vector<ExportPreset> chosen;
  for (const ExportPreset& preset : store_.presets())
    if (batch_.count(preset.id)) chosen.push_back(preset);
  return chosen;
}

QString ExportSheetState::batchButtonTitle() const { return QStringLiteral("Export %1…").arg(batch_.size()); }

void ExportSheetState::noteCommand(const QString& command, const QString& via) const {
  if (jobs_) operations_->note(ZoetraEvent::command(command, via));
}

void ExportSheetState::presetsChanged() {
  // A tick whose preset left the list would be counted on the button but never exported.
  std::set<QString> present;
  for (const ExportPreset& preset : store_.presets())
    if (batch_.count(preset.id)) present.insert(preset.id);
  // Replaced before the signal, so the button's count and the ticked rows are already right when
  // the sheet reads them.
  batch_ = std::move(present);
  emit changed();
}

// Hiding the sheet makes its presentation schedule this state for deletion, so callers copy what
// they need beforehand.
void ExportSheetState::close() {
  if (jobs_) operations_->setExportSheetVisible(false);
}

// The command is noted before the panel opens, so a cancelled panel still counts as a press.
// Cancelling, or having no panel function, returns with the sheet open and the choices kept.
void ExportSheetState::runSingle() {
  noteCommand(QStringLiteral("export.sheetExport"), QStringLiteral("button"));
  if (!jobs_) return;
  const QString baseName = jobs_->baseName();
  std::optional<QUrl> destination;
  if (format_ == ExportFormat::pngSequence) {
    const FolderPanelFunction& panel = sharedFolderPanel();
    if (!panel) return;
    const std::optional<QUrl> folder =
        panel({QStringLiteral("Choose a folder for the PNG frames"), QStringLiteral("Export Here")});
    if (!folder || folder->isEmpty()) return;
    // The frames get a folder of their own inside the chosen one: "/out" with base name "clip"
    // gives "/out/clip frames".
    destination =
        QUrl::fromLocalFile(QDir(folder->toLocalFile()).filePath(baseName + QStringLiteral(" frames")));
  } else {
    const SavePanelFunction& panel = sharedSavePanel();
    if (!panel) return;
    SavePanelRequest request;
    request.title = QStringLiteral("Export");
    request.suggestedName = baseName;
    request.extension = fileExtension(format_);
    if (const std::optional<ContentType> type = ContentType::fromExtension(request.extension))
      request.types = {*type};
    if (const std::optional<QString>& folder = ZoetraPreferences::shared().exportsFolder())
      request.directory = QUrl::fromLocalFile(*folder);
    destination = panel(request);
    if (!destination || destination->isEmpty()) return;
  }
  // Everything the export needs is copied to locals before close(). From there on no member is
  // read, and the jobs are tested once more through the local pointer.
  const QPointer<ExportJobs> alive = jobs_;
  ExportOperations& operations = *operations_;
  const ExportOptions chosen = options();
  const std::optional<QString> preset = presetID_;
  close();
  if (alive)
    operations.exportTo({.destination = *destination,
                         .options = chosen,
                         .preset = preset,
                         .trigger = QStringLiteral("sheet")});
}

// Each ticked preset brings its own settings; the format, scale and limit chosen above are not
// used. An empty selection is not tested here, since the sheet disables the button for it.
void ExportSheetState::runBatch() {
  noteCommand(QStringLiteral("export.batch"), QStringLiteral("button"));
  const FolderPanelFunction& panel = sharedFolderPanel();
  if (!jobs_ || !panel) return;
  const std::optional<QUrl> folder = panel({QString(), QStringLiteral("Export Here")});
  if (!folder || folder->isEmpty()) return;
  const QPointer<ExportJobs> alive = jobs_;
  ExportOperations& operations = *operations_;
  const std::vector<ExportPreset> presets = batchPresets();
  close();
  if (alive) operations.batchExport(presets, *folder);
}

void ExportSheetState::editPresets() {
  noteCommand(QStringLiteral("presets.edit"), QStringLiteral("export_sheet"));
  Workspace::reveal(QUrl::fromLocalFile(ExportPresets::file()));
}

void ExportSheetState::restorePresets(GConfirm* confirm) {
  // Clears the message of an earlier attempt before asking again.
  presetError_.reset();
  emit changed();
  // The answer may come after the sheet and this state are gone, so the callback holds a guarded
  // pointer and then drops the error.
  QPointer<ExportSheetState> self(this);
  ExportPresets::confirmRestore(confirm, [self](const std::exception& error) {
    if (!self) return;
    self->presetError_ = ExportPresets::restoreFailureText(error);
    emit self->changed();
  });
}

void ExportSheetState::cancel() {
  noteCommand(QStringLiteral("export.sheetCancel"), QStringLiteral("button"));
  close();
}

}  // namespace zoetra

#include "moc_ExportSheetState.cpp"
