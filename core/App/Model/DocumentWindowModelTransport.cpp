// Transport, export range and output and frame edits of a document window.
#include <algorithm>
#include <cmath>

#include "App/Model/DocumentCrop.h"
#include "App/Model/DocumentWindowModel.h"
#include "App/Model/Timecode.h"

namespace zoetra {

namespace {

// Moves the playhead, starts and stops playback, and sends range, output and frame edits to apply.
// Jumps and frame steps go through seek, which pauses playback and keeps the time inside the
// project. Range changes go through setRange, which clamps both ends before setOutput builds the
// operation. Times are whole flicks, 705,600,000 to the second, so this constant is the step used
// when no video frame rate is known.
constexpr std::int64_t kThirtiethSecond = 23'520'000;

}  // namespace

std::int64_t DocumentWindowModel::duration() const { return snapshot_ ? snapshot_->duration() : 0; }

std::optional<std::int64_t> DocumentWindowModel::rangeStart() const {
  return snapshot_ ? std::optional(snapshot_->output.rangeStart) : std::nullopt;
}

std::optional<std::int64_t> DocumentWindowModel::rangeEnd() const {
  return snapshot_ ? std::optional(snapshot_->output.rangeEnd) : std::nullopt;
}

// --- Transport ---

void DocumentWindowModel::togglePlay() {
  if (isPlaying_) {
    setIsPlaying(false);
    preview_->pause();
  } else {
    play();
  }
}

// Does nothing until the document is ready and has a snapshot. A crop in progress is cancelled
// before playback starts.
void DocumentWindowModel::play() {
  if (phase_.kind != Phase::Kind::ready || !snapshot_) return;
  if (crop_->isCropping()) crop_->cancel();
  setIsPlaying(true);
  preview_->play();
}

void DocumentWindowModel::pause() {
  setIsPlaying(false);
  preview_->pause();
}

// Repeated calls in one direction double the speed up to 4: 1, 2, 4, 4. Turning round starts again
// at 1, so a backward call at 4 gives -1, and a call while paused also starts at 1.
void DocumentWindowModel::shuttle(int direction) {
  if (direction == 0) {
    pause();
    return;
  }
  const double sign = direction < 0 ? -1.0 : 1.0;
  double rate = sign;
  const double current = preview_->shuttleRate();
  if (isPlaying_ && current != 0 && (current < 0) == (sign < 0))
    rate = sign * std::min(std::abs(current) * 2, 4.0);
  if (!isPlaying_) play();
  preview_->setShuttleRate(rate);
}

void DocumentWindowModel::seek(std::int64_t time) {
  if (isPlaying_) pause();
  // The last position is one flick before the end. The inner max keeps the upper bound at 0 for an
  // empty project, since std::clamp needs bounds in order.
  setPlayhead(std::clamp<std::int64_t>(time, 0, std::max<std::int64_t>(duration() - 1, 0)));
  preview_->show(clock_->time());
  revealPlayhead();
}

void DocumentWindowModel::step(std::int64_t frames) {
  seek(clock_->time() + frames * frameStep());
  announce(Timecode::clock(clock_->time()));
}

// The first loaded video in the snapshot's asset order decides, even if later ones run at another
// rate. At 25 frames a second the step is 28,224,000 flicks.
std::int64_t DocumentWindowModel::frameStep() const {
  if (!snapshot_) return kThirtiethSecond;
  for (const ProjectSnapshot::Asset& record : snapshot_->assets) {
    const auto loaded = media_.find(record.id);
    if (loaded == media_.end() || loaded->second.kind != MediaAsset::Kind::video) continue;
    const double rate = loaded->second.nominalFrameRate;
    return rate > 0 ? std::llround(Flicks::perSecond / rate) : kThirtiethSecond;
  }
  return kThirtiethSecond;
}

void DocumentWindowModel::goToStart() { seek(rangeStart().value_or(0)); }

void DocumentWindowModel::goToEnd() {
  const std::int64_t start = rangeStart().value_or(0);
  // One step back from the range's end lands on its last frame; a range shorter than a step stays
  // at its start.
  seek(std::max(start, rangeEnd().value_or(0) - frameStep()));
}

void DocumentWindowModel::announce(const QString&) {}

// --- Range ---

void DocumentWindowModel::setStart() {
  const std::int64_t time = clock_->time();
  // With the playhead too near the old end or past it, the end is pushed on to keep the minimum
  // length.
  setRange(time, std::max(rangeEnd().value_or(0), time + minimumRange));
}

void DocumentWindowModel::setEnd() {
  const std::int64_t time = clock_->time();
  setRange(std::min(rangeStart().value_or(0), time - minimumRange), time);
}

// The start is settled first and the end follows from it. With a duration of 1000 and a minimum of
// 100, asking for 950 to 2000 gives 900 to 1000. A project shorter than the minimum gets its whole
// length.
void DocumentWindowModel::setRange(std::int64_t start, std::int64_t end) {
  const std::int64_t d = duration();
  const std::int64_t s = std::max<std::int64_t>(0, std::min(start, d - minimumRange));
  const std::int64_t e = std::min(std::max(end, s + minimumRange), d);
  setOutput({{"range_start", s}, {"range_end", e}});
}

// --- Output and frame edits ---

void DocumentWindowModel::setOutput(const nlohmann::json& fields) {
  nlohmann::json op = fields.is_object() ? fields : nlohmann::json::object();
  std::optional<QString> title;
  QStringList keys;
  // A JSON object keeps its keys sorted.
  for (const auto& [key, value] : op.items()) {
    keys.push_back(QString::fromStdString(key));
    if (const auto named = fieldNames().find(key); !title && named != fieldNames().end())
      title = named->second;
  }
  // Added after the loop so that "op" stays out of the key list: a range change gets the key
  // "output:range_end,range_start".
  op["op"] = "output.set";
  apply(op, QStringLiteral("Change ") + title.value_or(QStringLiteral("Settings")),
        QStringLiteral("output:") + keys.join(QLatin1Char(',')));
}

void DocumentWindowModel::editFrames(const std::vector<std::int64_t>& times, const nlohmann::json& fields,
                                     const QString& actionName) {
  if (times.empty()) return;
  nlohmann::json op = fields.is_object() ? fields : nlohmann::json::object();
  // Set after the copy, so fields carrying these names can't replace the operation or its times.
  op["op"] = "frames.set";
  op["times"] = times;
  apply(op, actionName);
}

void DocumentWindowModel::setOutput(const OutputFields& fields) { setOutput(fields.json()); }

void DocumentWindowModel::editSelectedFrames(const FrameFields& fields, const QString& actionName) {
  editSelectedFrames(fields.json(), actionName);
}

// Walks the output frames rather than the selection, so a selected time that is no longer in the
// output is left out.
void DocumentWindowModel::editSelectedFrames(const nlohmann::json& fields, const QString& actionName) {
  std::vector<std::int64_t> times;
  for (const OutputFrameSummary& frame : outputFrames_)
    if (frameSelection_.count(frame.time)) times.push_back(frame.time);
  // A bounce lists a time twice; one entry per time is enough for the operation.
  std::sort(times.begin(), times.end());
  // std::unique drops only neighbouring equals, hence the sort: 0, 10, 20, 10 becomes 0, 10, 20.
  times.erase(std::unique(times.begin(), times.end()), times.end());
  editFrames(times, fields, actionName);
}

void DocumentWindowModel::dropSelectedFrames() {
  editSelectedFrames({{"drop", true}}, QStringLiteral("Drop Frames"));
}

void DocumentWindowModel::clearFrameEdits() {
  apply({{"op", "frames.clear"}}, QStringLiteral("Reset Frames"));
}

}  // namespace zoetra
