// The Stickers settings pane on the panel builder.
#include "Views/Settings/StickerSettings.h"

#include "Base/FilePanels.h"
#include "Base/Workspace.h"
#include "Integration/ZoetraEventSink.h"
#include "Media/StickerLibrary.h"

namespace zoetra {

namespace {

void noteAction(const QString& action, std::int64_t count) {
  ZoetraEventSink::shared().note(ZoetraEvent::stickerLibrary(action, count));
}

}  // namespace

StickerSettings::StickerSettings(StickerLibrary& library, QWidget* parent)
    : InspectorPanel(spacing, parent), library_(&library) {
  observe(&library, &StickerLibrary::stickersChanged);
  rebuildNow();
}

void StickerSettings::setMessage(const QString& message) {
  message_ = message;
  scheduleRebuild();
  emit messageChanged();
}

void StickerSettings::addImages() {
  if (!library_) return;
  [](QPointer<StickerSettings> self, QPointer<StickerLibrary> library) -> QCoro::Task<> {
    QCoro::Task<std::optional<StickerLibrary::ImportResult>> adding =
        library->runAddImagesPanel(std::nullopt);
    const std::optional<StickerLibrary::ImportResult> result = co_await std::move(adding);
    if (!result) co_return;
    noteAction(QStringLiteral("add_images"), result->added);
    if (self) self->setMessage(result->summary());
  }(this, library_);
}

void StickerSettings::addFolder() {
  if (!library_) return;
  const FolderPanelFunction& panel = sharedFolderPanel();
  if (!panel) return;
  const std::optional<QUrl> folder = panel({.message = {}, .prompt = {}, .purpose = PanelPurpose::stickers});
  if (!folder || folder->isEmpty()) return;
  [](QPointer<StickerSettings> self, QPointer<StickerLibrary> library, QUrl folder) -> QCoro::Task<> {
    QCoro::Task<int> adding = library->addFolder(folder);
    const int added = co_await std::move(adding);
    noteAction(QStringLiteral("add_folder"), added);
    if (!self) co_return;
    // Fixed plural: the folder's count is rarely one, and the line is shown as written.
    self->setMessage(added > 0 ? QStringLiteral("Added %1 stickers.").arg(added)
                               : QStringLiteral("No images found in that folder."));
  }(this, library_, *folder);
}

void StickerSettings::build(PanelBuilder& builder) {
  if (!library_) return;
  const QPointer<StickerSettings> self(this);
  const QPointer<StickerLibrary> library = library_;
  builder.section(QStringLiteral("library"), QStringLiteral("Library"), QStringLiteral("smiley"), [&] {
    builder.row(QStringLiteral("count"), QStringLiteral("Stickers"), [&] {
      builder.valueField(QStringLiteral("count.value"), QStringLiteral("%1 in %2 folders")
                                                            .arg(library_->stickers().size())
                                                            .arg(library_->categories().size()));
    });
    builder.hstack(QStringLiteral("buttons"), 8, [&] {
      builder.button(QStringLiteral("reveal"), {QStringLiteral("Show in File Manager")}, [library] {
        if (!library) return;
        noteAction(QStringLiteral("reveal_folder"), 0);
        Workspace::reveal(QUrl::fromLocalFile(library->userRoot()));
      });
      builder.button(QStringLiteral("addImages"), {QStringLiteral("Add Images\u2026")}, [self] {
        if (self) self->addImages();
      });
      builder.button(QStringLiteral("addFolder"), {QStringLiteral("Add Folder\u2026")}, [self] {
        if (self) self->addFolder();
      });
      builder.button(QStringLiteral("reload"), {QStringLiteral("Reload")}, [library] {
        if (!library) return;
        noteAction(QStringLiteral("reload"), std::int64_t(library->stickers().size()));
        [](QPointer<StickerLibrary> library) -> QCoro::Task<> {
          if (library) co_await library->refresh();
        }(library);
      });
    });
    if (message_) builder.status(QStringLiteral("message"), *message_, GBadgeTone::neutral);
    builder.status(
        QStringLiteral("hint"),
        QStringLiteral("Drop images on the canvas, the timeline or the sticker picker, or paste one with "
                       "Ctrl+Alt+V: they're saved here automatically, once."),
        GBadgeTone::neutral);
  });
}

}  // namespace zoetra

#include "moc_StickerSettings.cpp"
