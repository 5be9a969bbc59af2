// Project documents for the export tests and benchmarks, built as JSON: a canvas, media assets and
// tracks of clips, every key the engine requires present.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Media/ExportSourceInfo.h"
#include "Media/FixtureVideoWriter.h"

namespace zoetra::testing {

inline constexpr int64_t flicksPerSecond = 705'600'000;

// A clip of `asset` (empty for a caption) covering [start, start + sourceOut - sourceIn), centred,
// stretched over the canvas.
nlohmann::json clipJSON(const std::string& id, const std::string& asset, int64_t start, int64_t sourceIn,
                        int64_t sourceOut);
// A caption clip of that text, drawn in DejaVu Sans.
nlohmann::json captionJSON(const std::string& id, const std::string& text, int64_t start, int64_t duration);
nlohmann::json trackJSON(const std::string& id, const nlohmann::json& clips);
// kind "video", "image" or "gif".
nlohmann::json assetJSON(const std::string& id, const std::string& kind, const QString& path, int width,
                         int height, int64_t duration, int fps);
// A fixture movie of that size, rate and length, written once for the whole program into a folder
// that lasts as long as the program.
QString fixtureMovie(int width, int height, int fps, int frames);
// The bytes of the file at `path`, or "<missing>" when it cannot be read.
QByteArray fileBytes(const QString& path);
// The source of a movie file of that size.
ExportSourceInfo movieSource(const QString& path, int width, int height);

// A project of that canvas at `fps` frames per second whose output covers `duration`.
QByteArray projectJSON(int width, int height, const nlohmann::json& assets, const nlohmann::json& tracks,
                       const std::string& background = "#336699FF", int fps = 10,
                       int64_t duration = flicksPerSecond);

// Output frame k of a project at `fps` lasts delays[k] centiseconds.
void setFrameDelays(nlohmann::json& document, const std::vector<int>& delays, int fps);

}  // namespace zoetra::testing
