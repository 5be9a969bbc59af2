// Project documents for the export tests and benchmarks.
#include "ExportProjects.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <map>
#include <mutex>

#include "Render/TextRasterizer.h"

namespace zoetra::testing {

using nlohmann::json;

namespace {

// Returns the path of a movie for that spec and writes the file on the first request for it. The
// lock is held through the write, so two threads asking for the same movie cannot both write it,
// and the second gets a finished file.
QString writtenMovie(const FixtureVideoWriter::Spec& spec) {
  static QTemporaryDir folder;
  static std::mutex lock;
  static std::map<std::tuple<int, int, int, int>, QString> written;
  std::lock_guard guard(lock);
  // The key is the four fields that fixtureMovie sets. A further field set there has to join the
  // key, or two different movies would share one file.
  const auto key = std::make_tuple(spec.width, spec.height, spec.fps, spec.frames);
  if (auto it = written.find(key); it != written.end()) return it->second;
  // The map grows by one entry per movie and loses none, so its size is a fresh number each time:
  // movie-0.mov, then movie-1.mov.
  const QString path = folder.filePath(QStringLiteral("movie-%1.mov").arg(written.size()));
  FixtureVideoWriter::write(spec, path.toStdString());
  // The entry is made after the write, so a write that throws leaves nothing behind in the map and
  // the next call tries again.
  return written.emplace(key, path).first->second;
}

}  // namespace

QString fixtureMovie(int width, int height, int fps, int frames) {
  FixtureVideoWriter::Spec spec;
  spec.width = width;
  spec.height = height;
  spec.fps = fps;
  spec.frames = frames;
  return writtenMovie(spec);
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  // An empty file gives an empty array, so the marker keeps it apart from an unreadable one. Two
  // unreadable files do compare equal.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

ExportSourceInfo movieSource(const QString& path, int width, int height) {
  ExportSourceInfo info;
  info.url = QUrl::fromLocalFile(path);
  info.kind = ExportSourceInfo::Kind::video;
  info.width = width;
  info.height = height;
  return info;
}

json clipJSON(const std::string& id, const std::string& asset, int64_t start, int64_t sourceIn,
              int64_t sourceOut) {
  // Each inner list is a pair that starts with a string, which is what makes nlohmann build an
  // object here. Empty lists are spelled json::array() because empty braces would not give an
  // empty array.
  return {{"id", id},
          {"asset", asset},
          {"source_in", sourceIn},
          {"source_out", sourceOut},
          {"start", start},
          {"crop", {{"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}}},
          {"fit", "stretch"},
          {"speed_pct", 100},
          {"reverse", false},
          {"opacity_pct", 100},
          {"transform", {{"x", 0.5}, {"y", 0.5}, {"scale", 1}, {"rotation", 0}}},
          {"blend", "normal"},
          {"fade_in", 0},
          {"fade_out", 0},
          {"animate", true},
          {"text", nullptr},
          {"keyframes", json::array()},
          {"filters", json::array()},
          {"mask", nullptr},
          {"freeze", nullptr},
          {"adjust", false},
          {"animations", json::array()}};
}

json captionJSON(const std::string& id, const std::string& text, int64_t start, int64_t duration) {
  // A source range from 0 to duration gives the caption its length, as clipJSON derives a clip's
  // length from that range.
  json clip = clipJSON(id, "", start, 0, duration);
  clip["fit"] = "fit";
  snapshot::Text caption;
  caption.string = QString::fromStdString(text);
  caption.font = QStringLiteral("DejaVu Sans");
  caption.size = 32;
  caption.stroke = {QStringLiteral("#000000FF"), 2};
  caption.shadow = {QStringLiteral("#00000099"), 3, 0, 2};
  // The text is measured last, once string, font, size, stroke and shadow are all set, and
  // replaces the null from clipJSON.
  clip["text"] = TextRasterizer::measured(caption).json();
  return clip;
}

json trackJSON(const std::string& id, const json& clips) {
  return {{"id", id}, {"name", id}, {"hidden", false}, {"locked", false}, {"clips", clips}};
}

json assetJSON(const std::string& id, const std::string& kind, const QString& path, int width, int height,
               int64_t duration, int fps) {
  return {{"id", id},
          {"kind", kind},
          {"name", id},
          {"path", path.toStdString()},
          {"bookmark", ""},
          {"fingerprint", ""},
          {"width", width},
          {"height", height},
          {"duration", duration},
          {"fps_num", fps},
          {"fps_den", 1},
          {"has_alpha", kind != "video"}};
}

QByteArray projectJSON(int width, int height, const json& assets, const json& tracks,
                       const std::string& background, int fps, int64_t duration) {
  // The frame count rounds down but is at least 1: one second at 10 fps gives 10, and a duration
  // shorter than a frame still gives 1. The delay is a whole division, so 30 fps gives 3 cs; fps
  // must not be 0.
  const json document = {
      {"schema_version", 10},
      {"canvas", {{"width", width}, {"height", height}, {"background", background}, {"matte", "#FFFFFFFF"}}},
      {"output",
       {{"fps_num", fps},
        {"fps_den", 1},
        {"calculate", true},
        {"frame_count", std::max<int64_t>(1, duration * fps / flicksPerSecond)},
        {"frame_delay_cs", 100 / fps},
        {"speed_pct", 100},
        {"loop_type", "normal"},
        {"loop_count", 0},
        {"loop_delay_cs", 0},
        {"colors", 64},
        {"dither", "none"},
        {"dither_strength", 100},
        {"palette_mode", "global"},
        {"quantizer", "wu"},
        {"enhanced", false},
        {"optimize", true},
        {"lossy", 0},
        {"temporal", 5},
        {"range_start", 0},
        {"range_end", duration}}},
      {"assets", assets},
      {"tracks", tracks},
      {"frame_overrides", json::array()},
      {"transitions", json::array()}};
  return QByteArray::fromStdString(document.dump());
}

void setFrameDelays(json& document, const std::vector<int>& delays, int fps) {
  // Multiplying before dividing avoids adding up rounding errors: at 30 fps frame 2 starts at 2 ×
  // 705,600,000 / 30 = 47,040,000. Entries are appended, so a second call adds to those of the
  // first.
  for (size_t k = 0; k < delays.size(); ++k)
    document["frame_overrides"].push_back({{"time", int64_t(k) * flicksPerSecond / fps},
                                           {"drop", false},
                                           {"delay_cs", delays[k]},
                                           {"hold_cs", 0}});
}

}  // namespace zoetra::testing
