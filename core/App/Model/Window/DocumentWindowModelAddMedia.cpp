// Adding media to the timeline: files read into one undoable batch, the open panel that chooses
// them, and media-bin assets placed as clips.
#include <QPointer>

#include "App/Model/Media/DocumentMedia.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/NewID.h"
#include "Engine/SnapshotEnum.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

struct ImportBatch {
  QStringList failed;
  std::vector<std::pair<QString, MediaAsset>> loaded;
  nlohmann::json ops = nlohmann::json::array();
  std::optional<QString> lastClip;
  int newTracks = 0;
};

QString importName(std::size_t urls) {
  if (urls == 1) return QStringLiteral("Add Media");
  return QStringLiteral("Add %1 Files").arg(urls);
}

nlohmann::json clipAdd(const QString& track, const QString& clip, const QString& asset,
                       std::int64_t sourceOut, std::int64_t start) {
  return {{"op", "clip.add"},
          {"track", track.toStdString()},
          {"clip",
           {{"id", clip.toStdString()},
            {"asset", asset.toStdString()},
            {"source_out", sourceOut},
            {"start", start}}}};
}

}  // namespace

QCoro::Task<> DocumentWindowModel::addMedia(std::vector<QUrl> urls, std::int64_t at,
                                            std::optional<QString> track, QString via) {
  if (urls.empty()) co_return;
  QPointer<DocumentWindowModel> self(this);
  ImportBatch batch;
  std::int64_t start = at;
  for (const QUrl& url : urls) {
    std::exception_ptr failure;
    QCoro::Task<std::optional<MediaAsset>> loading = DocumentMedia::loadCatching(url, &failure);
    std::optional<MediaAsset> asset = co_await std::move(loading);
    if (!self) co_return;
    if (!asset) {
      batch.failed << url.fileName();
      continue;
    }
    const QString assetID = zoetra::newID(u"a");
    batch.ops.push_back({{"op", "asset.add"}, {"asset", asset->engineAsset(assetID)}});
    QString target;
    if (track) {
      target = *track;
    } else {
      // Read now, not before the first await: tracks added meanwhile count.
      const std::size_t existing = snapshot_ ? snapshot_->tracks.size() : 0;
      target = zoetra::newID(u"t");
      const QString name =
          MediaAsset::displayName(asset->kind) + QStringLiteral(" %1").arg(existing + ++batch.newTracks);
      batch.ops.push_back({{"op", "track.add"}, {"id", target.toStdString()}, {"name", name.toStdString()}});
    }
    const QString clipID = zoetra::newID(u"c");
    batch.ops.push_back(clipAdd(target, clipID, assetID, asset->duration, start));
    batch.lastClip = clipID;
    if (track) start += asset->duration;
    batch.loaded.emplace_back(assetID, std::move(*asset));
  }

  if (!batch.failed.isEmpty()) {
    panels_->setBanner(QStringLiteral("Couldn't add %1: unsupported or unreadable.")
                           .arg(batch.failed.join(QStringLiteral(", "))));
  }
  if (batch.ops.empty()) co_return;

  for (const auto& [id, asset] : batch.loaded) {
    registerMedia(asset, id);
    sink_->note(ZoetraEvent::mediaAdded(QString::fromLatin1(rawValue(asset.kind)), via));
  }
  if (media().size() >= 2) panels_->openMediaBinItself();

  const std::int64_t before = duration();
  const bool rangeFollows =
      !snapshot_ || (snapshot_->output.rangeStart == 0 &&
                     (snapshot_->output.rangeEnd == 0 || snapshot_->output.rangeEnd == before));
  apply({{"op", "batch"}, {"ops", std::move(batch.ops)}}, importName(urls.size()));
  if (rangeFollows && duration() > before) {
    apply({{"op", "output.set"}, {"range_end", duration()}}, std::nullopt, QStringLiteral("add-media-range"));
  }
  setSelectedClipID(batch.lastClip);
  preview_->show(playhead());
}

void DocumentWindowModel::runAddMediaPanel() {
  if (!chooseFiles_) return;
  OpenPanelRequest request;
  request.message = QStringLiteral("Add videos, images or GIFs to the timeline");
  request.multiple = true;
  request.types = {ContentType::movie, ContentType::mpeg4Movie, ContentType::quickTimeMovie};
  for (const ContentType type : MediaAsset::imageTypes()) request.types.push_back(type);
  std::vector<QUrl> chosen = chooseFiles_(request);
  if (chosen.empty()) return;
  addMedia(std::move(chosen), playhead(), std::nullopt, QStringLiteral("panel"));
}

void DocumentWindowModel::placeAsset(const QString& assetID, std::int64_t at,
                                     const std::optional<QString>& track) {
  const auto asset = media().find(assetID);
  if (asset == media().end()) return;
  nlohmann::json ops = nlohmann::json::array();
  QString target;
  if (track) {
    target = *track;
  } else {
    target = zoetra::newID(u"t");
    const std::size_t count = snapshot_ ? snapshot_->tracks.size() : 0;
    ops.push_back(
        {{"op", "track.add"}, {"id", target.toStdString()}, {"name", "Track " + std::to_string(count + 1)}});
  }
  const QString clipID = zoetra::newID(u"c");
  ops.push_back(clipAdd(target, clipID, assetID, asset->second.duration, at));
  apply({{"op", "batch"}, {"ops", std::move(ops)}}, QStringLiteral("Place Clip"));
  setSelectedClipID(clipID);
}

}  // namespace zoetra
