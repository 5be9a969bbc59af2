// ExportSourceInfo: what the renderers and video readers need to know of one media source.
#pragma once

#include <QUrl>
#include <vector>

#include "Engine/ProjectSnapshot.h"

namespace zoetra {

struct MediaAsset;

// One loaded media asset as the export side sees it: a plain value, safe to copy between threads.
// Maps of sources handed to renderers and exporters are keyed by the asset's index in the project.
struct ExportSourceInfo {
  // The project's asset kinds are the media kinds (video, image, animated GIF), in the same order.
  using Kind = ProjectSnapshot::AssetKind;

  QUrl url;          // the media file
  int rotation = 0;  // degrees, as the asset records it
  Kind kind = Kind::video;
  std::vector<int> delaysCs;  // per-frame delays of an animated image, in centiseconds
  int width = 0;              // upright pixels
  int height = 0;

  // The fields the renderers read, copied from a loaded asset.
  static ExportSourceInfo of(const MediaAsset& asset);

  friend bool operator==(const ExportSourceInfo&, const ExportSourceInfo&) = default;
};

}  // namespace zoetra
