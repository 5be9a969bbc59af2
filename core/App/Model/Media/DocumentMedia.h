// DocumentMedia: the media files a document holds: registering loaded files, the main file, the
// sources handed to the renderers, finding files again, relinking and collecting into the package;
// owned by the window's model, which it reaches through its host.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "App/Model/Media/MediaFiles.h"
#include "Base/ContentType.h"
#include "Engine/ProjectSnapshot.h"
#include "Media/ExportSourceInfo.h"
#include "Media/MediaAsset.h"

namespace zoetra {

class PartHost;
class DocumentPictures;
class EngineProject;
class ZoetraEventSink;

// Main thread only.
class DocumentMedia : public MediaFiles {
 public:
  using OpenPanel =
      std::function<std::optional<QUrl>(const QString& message, const std::vector<ContentType>& types)>;

  DocumentMedia(PartHost& host, DocumentPictures& pictures, ZoetraEventSink& sink, OpenPanel openPanel);

  const std::map<QString, MediaAsset>& media() const override { return media_; }
  const std::map<QString, ProjectSnapshot::Asset>& missingMedia() const override { return missing_; }
  // Each stores and signals.
  void setMedia(std::map<QString, MediaAsset> media);
  void setMissingMedia(std::map<QString, ProjectSnapshot::Asset> missing);

  // Records a loaded file under an asset id, takes the id off the missing list and starts its
  // pictures.
  void registerMedia(const MediaAsset& asset, const QString& id);
  // The main media file: the first loaded one in the snapshot's asset order; without a snapshot,
  // or when none of its assets is loaded, the loaded file of the lowest asset id.
  std::optional<MediaAsset> mainAsset() const;
  // Loaded media by the asset's index in the snapshot; assets not loaded have no entry.
  std::map<std::uint32_t, ExportSourceInfo> sources(const ProjectSnapshot& snapshot) const;

  // Where to look for an asset's file, in order: inside the package (relative paths), the
  // bookmark's file, the absolute path. Whether a candidate is the right file is the caller's check.
  static std::vector<QUrl> candidates(const ProjectSnapshot::Asset& asset,
                                      const std::optional<QUrl>& packageURL);
  // The first candidate file that reads and, when the asset has a fingerprint, matches it.
  static QCoro::Task<std::optional<MediaAsset>> resolve(ProjectSnapshot::Asset asset,
                                                        std::optional<QUrl> packageURL);
  // The loaded file, or nothing with the exception in `failure`: tasks must not throw.
  static QCoro::Task<std::optional<MediaAsset>> loadCatching(QUrl url, std::exception_ptr* failure);
  // Finds a loaded project's files; the window is ready unless every file is missing.
  QCoro::Task<> resolveAll(std::vector<ProjectSnapshot::Asset> assets);

  // Asks for a file for the missing asset (the first missing one when `assetID` is not missing).
  void relink(const std::optional<QString>& assetID);
  // Relinked assets whose restored path is still the replaced one get their new file again.
  void replayRelinks(EngineProject& project) const;

  // File name in the package's media folder → the file to copy there at the next save.
  std::map<QString, QUrl>& collected() { return collected_; }
  // Moves every loaded file outside the package into its media folder at the next save: one step.
  void collect();
  bool isCollected() const;

 private:
  QCoro::Task<> relinkTask(QUrl url, ProjectSnapshot::Asset asset, bool notReady);
  // Whether a media-folder name is used by another asset's path or already in the package.
  bool nameTaken(const QString& name, const QUrl& url) const;

  PartHost& host_;
  DocumentPictures& pictures_;
  ZoetraEventSink& sink_;
  OpenPanel openPanel_;
  std::map<QString, MediaAsset> media_;
  std::map<QString, ProjectSnapshot::Asset> missing_;
  std::map<QString, QUrl> collected_;
  // Relinks made outside the undo stack: replayed onto restored projects that still hold the old path.
  struct Relink {
    QString assetID;
    QString replacedPath;
    nlohmann::json record;
  };
  std::vector<Relink> relinks_;
};

}  // namespace zoetra
