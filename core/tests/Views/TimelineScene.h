// Timeline scenes for the drawing tests and benchmarks: snapshots built by hand with their loaded
// media, strip pictures and stills, and a drawing state over them.
#pragma once

#include <QPainter>
#include <map>

#include "Engine/EngineError.h"
#include "Views/Timeline/TimelineDrawing.h"

namespace zoetra::testkit {

inline std::int64_t seconds(double s) { return Flicks::from(s); }

// A clip of `length` seconds of source starting at `start` seconds; an adjustment clip without an
// asset.
inline ProjectSnapshot::Clip sceneClip(const QString& id, double start, double length,
                                       const QString& asset = {}, std::int64_t speedPct = 100) {
  ProjectSnapshot::Clip clip;
  clip.id = id;
  clip.asset = asset;
  clip.adjust = asset.isEmpty();
  clip.start = seconds(start);
  clip.sourceOut = seconds(length);
  clip.speedPct = speedPct;
  return clip;
}

inline ProjectSnapshot::Clip captionClip(const QString& id, double start, double length,
                                         const QString& text) {
  ProjectSnapshot::Clip clip = sceneClip(id, start, length);
  clip.adjust = false;
  clip.text = ProjectSnapshot::Text{};
  clip.text->string = text;
  return clip;
}

inline ProjectSnapshot::Keyframe key(
    std::int64_t t, ProjectSnapshot::KeyProperty property = ProjectSnapshot::KeyProperty::x) {
  ProjectSnapshot::Keyframe keyframe;
  keyframe.property = property;
  keyframe.t = t;
  return keyframe;
}

inline ProjectSnapshot::Track sceneTrack(const QString& id, std::vector<ProjectSnapshot::Clip> clips) {
  ProjectSnapshot::Track track;
  track.id = id;
  track.name = id;
  track.clips = std::move(clips);
  return track;
}

inline ProjectSnapshot::Asset sceneAsset(const QString& id, const QString& name) {
  ProjectSnapshot::Asset asset;
  asset.id = id;
  asset.name = name;
  return asset;
}

inline MediaAsset sceneMedia(MediaAsset::Kind kind, const QString& name, int width, int height,
                             double length = 0) {
  MediaAsset asset;
  asset.kind = kind;
  asset.name = name;
  asset.url = QUrl::fromLocalFile(QStringLiteral("/nowhere/") + name);
  asset.width = width;
  asset.height = height;
  asset.duration = seconds(length);
  return asset;
}

// A picture of one hue with a dark disc, so tiles and their order show.
inline QImage scenePicture(int width, int height, int hue) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor::fromHsv(hue % 360, 150, 230));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor::fromHsv((hue + 180) % 360, 200, 90));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QRectF(width * 0.3, height * 0.2, height * 0.6, height * 0.6));
  return image;
}

struct TimelineScene {
  ProjectSnapshot snapshot;
  std::map<QString, MediaAsset> media;
  std::map<QString, QMap<int, QImage>> strips;
  std::map<QString, QImage> stills;
  TimelineTileCache tiles;
  std::vector<QString> stillRequests;

  TimelineDrawState state() {
    TimelineDrawState state;
    state.snapshot = &snapshot;
    state.media = &media;
    for (const auto& [id, strip] : strips) state.thumbnails.emplace(id, &strip);
    state.stillThumbs = &stills;
    state.tiles = &tiles;
    state.requestStill = [this](const QString& id, const QUrl&) { stillRequests.push_back(id); };
    state.useTimelineFonts();
    return state;
  }

  void addVideo(const QString& id, const QString& name, double length) {
    media.emplace(id, sceneMedia(MediaAsset::Kind::video, name, 1920, 1080, length));
    QMap<int, QImage> strip;
    for (int index = 0; index < 24; ++index) strip.insert(index, scenePicture(112, 63, index * 15));
    strips.emplace(id, strip);
  }
  void addStill(const QString& id, const QString& name, MediaAsset::Kind kind, int hue) {
    media.emplace(id, sceneMedia(kind, name, 160, 120));
    stills.emplace(id, scenePicture(160, 120, hue));
  }
};

// Every kind of thing the timeline shows, top lane first: captions; two videos meeting at a cut with
// a transition, the first focused with keyframes; an image and a GIF; a hidden track; a locked
// track; a missing and an adjustment clip.
inline void fillShowcase(TimelineScene& scene) {
  using Clip = ProjectSnapshot::Clip;
  scene.addVideo("v", "beach.mov", 20);
  scene.addStill("i", "poster.png", MediaAsset::Kind::image, 200);
  scene.addStill("g", "wave.gif", MediaAsset::Kind::gif, 40);
  Clip first = sceneClip("v1", 0.5, 3, "v");
  first.keyframes = {key(0), key(seconds(1)), key(seconds(1), ProjectSnapshot::KeyProperty::scale),
                     key(seconds(2.5))};
  Clip second = sceneClip("v2", 3.5, 4, "v", 50);
  second.reverse = true;
  Clip missing = sceneClip("m1", 0.5, 2.5, "gone");
  std::vector<ProjectSnapshot::Track> topDown = {
      sceneTrack("Captions", {captionClip("t1", 1, 3, "Hello\nWorld")}),
      sceneTrack("Video", {first, second}),
      sceneTrack("Pictures", {sceneClip("p1", 0.5, 3, "i"), sceneClip("p2", 4, 3, "g")}),
      sceneTrack("Hidden", {sceneClip("h1", 1, 3, "i")}),
      sceneTrack("Locked", {sceneClip("l1", 2, 3, "g")}),
      sceneTrack("Other", {missing, sceneClip("a1", 4, 4)}),
  };
  topDown[3].hidden = true;
  topDown[4].locked = true;
  scene.snapshot.tracks.assign(topDown.rbegin(), topDown.rend());
  ProjectSnapshot::Transition transition;
  transition.id = "x1";
  transition.track = "Video";
  transition.left = "v1";
  transition.right = "v2";
  transition.kind = ProjectSnapshot::TransitionKind::crossfade;
  transition.duration = seconds(0.6);
  scene.snapshot.transitions.push_back(transition);
  scene.snapshot.assets.push_back(sceneAsset("gone", "lost-take.mov"));
  scene.snapshot.output.rangeStart = seconds(1);
  scene.snapshot.output.rangeEnd = seconds(6);
}

// A busy project: `tracks` tracks of `perTrack` two-second video clips end to end, every clip with
// three keyframes, and `transitions` transitions on the first cuts.
inline void fillBusy(TimelineScene& scene, int tracks = 10, int perTrack = 20, int transitions = 20) {
  scene.addVideo("v", "clip.mov", 60);
  for (int t = 0; t < tracks; ++t) {
    std::vector<ProjectSnapshot::Clip> clips;
    for (int c = 0; c < perTrack; ++c) {
      ProjectSnapshot::Clip clip = sceneClip(QStringLiteral("c%1-%2").arg(t).arg(c), 2.0 * c, 2, "v");
      clip.sourceIn = seconds(c % 10);
      clip.sourceOut = clip.sourceIn + seconds(2);
      clip.keyframes = {key(0), key(seconds(1)), key(seconds(1.5))};
      clips.push_back(clip);
    }
    scene.snapshot.tracks.push_back(sceneTrack(QStringLiteral("track%1").arg(t), clips));
  }
  for (int n = 0; n < transitions; ++n) {
    const int t = n % tracks;
    const int c = n / tracks;
    ProjectSnapshot::Transition transition;
    transition.id = QStringLiteral("x%1").arg(n);
    transition.track = QStringLiteral("track%1").arg(t);
    transition.left = QStringLiteral("c%1-%2").arg(t).arg(c);
    transition.right = QStringLiteral("c%1-%2").arg(t).arg(c + 1);
    transition.duration = seconds(0.5);
    scene.snapshot.transitions.push_back(transition);
  }
  scene.snapshot.output.rangeStart = seconds(1);
  scene.snapshot.output.rangeEnd = seconds(30);
}

}  // namespace zoetra::testkit
