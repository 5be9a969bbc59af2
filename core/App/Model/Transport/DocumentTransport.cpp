// The transport part: playback, seeking, stepping and the export range.
#include "App/Model/Transport/DocumentTransport.h"

#include <algorithm>
#include <cmath>

#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Shared/PartHost.h"
#include "App/Model/Transport/Timecode.h"
#include "Integration/ZoetraEvent.h"
#include "Playback/DocumentPreview.h"

namespace zoetra {

namespace {

// One thirtieth of a second in flicks: 705,600,000 / 30. frameStep() falls back to it when no
// usable frame rate is known.
constexpr std::int64_t kThirtiethSecond = 23'520'000;

QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

}  // namespace

DocumentTransport::DocumentTransport(PartHost& host, QObject* parent) : TransportSlice(parent), host_(host) {}

DocumentTransport::~DocumentTransport() = default;

std::int64_t DocumentTransport::duration() const {
  const std::optional<ProjectSnapshot>& snapshot = host_.snapshot();
  return snapshot ? snapshot->duration() : 0;
}

std::optional<std::int64_t> DocumentTransport::rangeStart() const {
  const std::optional<ProjectSnapshot>& snapshot = host_.snapshot();
  return snapshot ? std::optional(snapshot->output.rangeStart) : std::nullopt;
}

std::optional<std::int64_t> DocumentTransport::rangeEnd() const {
  const std::optional<ProjectSnapshot>& snapshot = host_.snapshot();
  return snapshot ? std::optional(snapshot->output.rangeEnd) : std::nullopt;
}

std::int64_t DocumentTransport::frameStep() const {
  const std::optional<ProjectSnapshot>& snapshot = host_.snapshot();
  if (!snapshot) return kThirtiethSecond;
  const std::map<QString, MediaAsset>& media = host_.media();
  for (const ProjectSnapshot::Asset& record : snapshot->assets) {
    const auto loaded = media.find(record.id);
    // Assets whose media has not loaded, and those that are not video, are passed over; the first
    // loaded video decides.
    if (loaded == media.end() || loaded->second.kind != MediaAsset::Kind::video) continue;
    const double rate = loaded->second.nominalFrameRate;
    // A rate of 0 or less gives the fallback at once, without looking at later videos. The
    // quotient is rounded to whole flicks: 25 frames per second gives 28,224,000.
    return rate > 0 ? std::llround(Flicks::perSecond / rate) : kThirtiethSecond;
  }
  return kThirtiethSecond;
}

// --- Playback ---

void DocumentTransport::togglePlay() {
  if (isPlaying_) {
    pause();
  } else {
    play();
  }
}

void DocumentTransport::play() {
  if (!host_.isReady() || !host_.snapshot()) return;
  host_.leaveCropping();
  setPlaying(true);
  host_.preview().play();
}

// Unlike play(), this has no guard: the state is signalled and the preview paused even when
// nothing was playing.
void DocumentTransport::pause() {
  setPlaying(false);
  host_.preview().pause();
}

void DocumentTransport::shuttle(int direction) {
  if (direction == 0) {
    pause();
    return;
  }
  const double sign = direction < 0 ? -1.0 : 1.0;
  double rate = sign;
  DocumentPreview& preview = host_.preview();
  // Read before play() below. The rate doubles only while playing in the same direction: 1, 2, 4,
  // then 4 again. From a pause, or after a change of direction, it is 1 with the sign of the
  // direction.
  const double current = preview.shuttleRate();
  if (isPlaying_ && current != 0 && (current < 0) == (sign < 0))
    rate = sign * std::min(std::abs(current) * 2, 4.0);
  if (!isPlaying_) play();
  preview.setShuttleRate(rate);
}

// --- Seeking ---

void DocumentTransport::seek(std::int64_t time) {
  if (isPlaying_) pause();
  // The last valid time is duration - 1. The inner max keeps the upper bound at 0 for an empty or
  // absent project, since std::clamp needs its bounds in order.
  setPlayhead(std::clamp<std::int64_t>(time, 0, std::max<std::int64_t>(duration() - 1, 0)));
  // Shows the clock's time rather than the argument, which may have lain outside the project.
  host_.preview().show(clock_.time());
  host_.revealPlayhead();
}

void DocumentTransport::step(std::int64_t frames) {
  seek(clock_.time() + frames * frameStep());
  // Read back after seek(), so the text gives the clamped time.
  announce(Timecode::clock(clock_.time()));
}

void DocumentTransport::goToStart() { seek(rangeStart().value_or(0)); }

void DocumentTransport::goToEnd() {
  const std::int64_t start = rangeStart().value_or(0);
  // For a range of 0 to 705,600,000 and a step of 23,520,000 this seeks to 682,080,000. A range
  // shorter than one step gives its start instead of a time before it.
  seek(std::max(start, rangeEnd().value_or(0) - frameStep()));
}

void DocumentTransport::announce(const QString&) {}

// --- Range ---

void DocumentTransport::setStart() {
  const std::int64_t time = clock_.time();
  // A start set at or past the old end pushes the end along to keep the minimum length; setRange()
  // then fits both into the project.
  setRange(time, std::max(rangeEnd().value_or(0), time + DocumentRules::minimumRange));
}

void DocumentTransport::setEnd() {
  const std::int64_t time = clock_.time();
  // The start may come out negative here when the playhead is near 0; setRange() raises it to 0
  // and lengthens the end to match.
  setRange(std::min(rangeStart().value_or(0), time - DocumentRules::minimumRange), time);
}

void DocumentTransport::setRange(std::int64_t start, std::int64_t end) {
  const std::int64_t d = duration();
  // The start is settled first because the end is derived from it. With a duration of 100 and a
  // minimum of 10, a request for 95 to 98 becomes 90 to 100. A project shorter than the minimum
  // gets its whole length.
  const std::int64_t s = std::max<std::int64_t>(0, std::min(start, d - DocumentRules::minimumRange));
  const std::int64_t e = std::min(std::max(end, s + DocumentRules::minimumRange), d);
  host_.writeRange(s, e);
}

// --- State ---

void DocumentTransport::setAutoKey(bool on) {
  const bool previous = autoKey_;
  autoKey_ = on;
  if (on != previous) host_.note(ZoetraEvent::viewChanged(QStringLiteral("auto_key"), onOff(on)));
  emit autoKeyChanged();
}

void DocumentTransport::note(const ZoetraEvent& event) { host_.note(event); }

void DocumentTransport::setPlaying(bool playing) {
  isPlaying_ = playing;
  emit isPlayingChanged();
}

void DocumentTransport::setPlayhead(std::int64_t time) {
  // The clock signals on every assignment, so this comparison is what spares its observers a tick
  // when the playhead has not moved.
  if (clock_.time() != time) clock_.setTime(time);
}

}  // namespace zoetra
