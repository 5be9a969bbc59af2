// Event values: the token rule, clamps, buckets and the constructor of every event.
#include "Integration/ZoetraEvent.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zoetra {
namespace {

using Category = ZoetraEvent::Category;
using Value = ZoetraEvent::Value;

// One day: 24 * 60 * 60 * 1000.
constexpr std::int64_t kMaxMilliseconds = 86'400'000;
// Measured on the finished token, not on the input; the token holds only ASCII, so UTF-16 units
// and characters are the same here.
constexpr qsizetype kMaxTokenLength = 64;

// In the order of the Milestone cases.
constexpr const char* kMilestoneNames[] = {
    "first_project", "first_export",    "first_caption",    "first_sticker",  "first_recording",
    "first_filter",  "first_animation", "first_transition", "first_keyframe", "first_crop"};
// Catches a milestone added to one list but not the other. It compares lengths only, so a wrong
// order still compiles and would send wrong names.
static_assert(std::size(kMilestoneNames) == ZoetraEvent::allMilestones.size());

// Full lower-casing (root locale), so that one character may become several ("İ" gives "i" and a
// combining dot); falls back to Qt's simple mapping if ICU refuses.
std::u16string lowerCased(const QString& text) {
  const auto* source = reinterpret_cast<const UChar*>(text.utf16());
  UErrorCode status = U_ZERO_ERROR;
  // Sizing pass: with no buffer ICU returns the length it needs and reports a buffer overflow in
  // `status`, which is expected here.
  const int32_t needed = u_strToLower(nullptr, 0, source, int32_t(text.size()), "", &status);
  std::u16string result(size_t(std::max(needed, 0)), u'\0');
  // ICU functions return at once when handed a failed status, so without this reset the second
  // call would write nothing.
  status = U_ZERO_ERROR;
  // The buffer has exactly `needed` units and no room for a terminator. ICU reports that as a
  // warning, which U_FAILURE does not count as a failure.
  u_strToLower(reinterpret_cast<UChar*>(result.data()), needed, source, int32_t(text.size()), "", &status);
  if (U_FAILURE(status)) {
    const QString simple = text.toLower();
    return std::u16string(reinterpret_cast<const char16_t*>(simple.utf16()), size_t(simple.size()));
  }
  return result;
}

// Tests ASCII ranges only, so accented letters and non-Latin digits are refused. Capitals are
// refused too, which is why token() lower-cases first.
bool isTokenCharacter(UChar32 c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ':' || c == '-';
}

Value tok(const QString& text) { return ZoetraEvent::token(text); }
Value text(const char* literal) { return QString::fromLatin1(literal); }
Value outcome(bool succeeded) { return text(succeeded ? "success" : "operation_failed"); }
// A missing preset gives "none", while one that is present but has no usable character gives
// "unknown" through token().
Value presetToken(const std::optional<QString>& preset) { return preset ? tok(*preset) : text("none"); }

}  // namespace

QString ZoetraEvent::rawValue(Category category) {
  return category == Category::usage ? QStringLiteral("usage") : QStringLiteral("diagnostics");
}

// Exact, case-sensitive match: "Usage" gives nothing.
std::optional<ZoetraEvent::Category> ZoetraEvent::categoryFromRaw(const QString& raw) {
  if (raw == u"usage") return Category::usage;
  if (raw == u"diagnostics") return Category::diagnostics;
  return std::nullopt;
}

QString ZoetraEvent::rawValue(Milestone milestone) {
  // The enum value is the table index, so the cases must stay numbered from 0 without gaps and in
  // the table's order.
  return QString::fromLatin1(kMilestoneNames[static_cast<int>(milestone)]);
}

std::optional<ZoetraEvent::Milestone> ZoetraEvent::milestoneFromRaw(const QString& raw) {
  // Searches the same table rawValue() reads, so the two stay inverse to each other.
  for (const Milestone milestone : allMilestones) {
    if (raw == QLatin1String(kMilestoneNames[static_cast<int>(milestone)])) return milestone;
  }
  return std::nullopt;
}

// Builds the token one code point at a time. "Crop & Fit!" is lower-cased, the run " & " becomes
// one "_", the "!" adds a last "_" that is chopped off again, and the result is "crop_fit".
QString ZoetraEvent::token(const QString& input) {
  const std::u16string lower = lowerCased(input);
  QString result;
  bool lastWasUnderscore = false;
  const auto length = int32_t(lower.size());
  // The loop has no increment because U16_NEXT moves `i` itself, by two units for a surrogate
  // pair. The length is tested before each character, and a pass appends at most one, so the limit
  // is never exceeded.
  for (int32_t i = 0; i < length && result.size() < kMaxTokenLength;) {
    UChar32 c;
    // Reads a surrogate pair as one code point, so an emoji counts as one refused character. An
    // unpaired surrogate comes back as itself and is refused as well.
    U16_NEXT(lower.data(), i, length, c);
    if (isTokenCharacter(c)) {
      result.append(QChar(char16_t(c)));
      // An underscore from the input is kept as it stands but also absorbs a refused run after it:
      // "a_ b" gives "a_b", while "a _b" gives "a__b".
      lastWasUnderscore = c == '_';
    } else if (!lastWasUnderscore && !result.isEmpty()) {
      // Reached only for the first refused character after a kept one. Refused characters at the
      // start add nothing, so "  cut" gives "cut".
      result.append(u'_');
      lastWasUnderscore = true;
    }
  }
  while (result.endsWith(u'_')) result.chop(1);
  // The chopping can empty the text too: "__" ends up here as "unknown".
  return result.isEmpty() ? QStringLiteral("unknown") : result;
}

// The lower bound is applied first, so `max` is expected to be 0 or more; a negative one would be
// returned as the result. With max 100, -5 gives 0 and 250 gives 100.
Value ZoetraEvent::count(std::int64_t value, std::int64_t max) {
  return std::min(std::max<std::int64_t>(value, 0), max);
}

Value ZoetraEvent::duration(std::int64_t milliseconds) { return count(milliseconds, kMaxMilliseconds); }

Value ZoetraEvent::duration(Clock::time_point since, Clock::time_point now) {
  // 1.9 ms counts as 1. If `now` lies before `since` the difference is negative and the clamp
  // makes it 0.
  return duration(std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count());
}

// Each name gives the inclusive range: 3 falls in "2_3" and 4 in "4_9". Negative counts join "0".
QString ZoetraEvent::countBucket(std::int64_t count) {
  if (count <= 0) return QStringLiteral("0");
  if (count == 1) return QStringLiteral("1");
  if (count < 4) return QStringLiteral("2_3");
  if (count < 10) return QStringLiteral("4_9");
  if (count < 30) return QStringLiteral("10_29");
  return QStringLiteral("30_plus");
}

// Decimal megabytes with exclusive upper bounds: 999,999 bytes is "under_1mb" and 1,000,000 is
// "1_5mb". Negative sizes land in the first bucket.
QString ZoetraEvent::sizeBucket(std::int64_t bytes) {
  if (bytes < 1'000'000) return QStringLiteral("under_1mb");
  if (bytes < 5'000'000) return QStringLiteral("1_5mb");
  if (bytes < 15'000'000) return QStringLiteral("5_15mb");
  if (bytes < 50'000'000) return QStringLiteral("15_50mb");
  return QStringLiteral("over_50mb");
}

// Upper bounds are inclusive here, unlike in the size and length buckets: 1080 is "up_to_1080" and
// 1081 is "over_1080".
QString ZoetraEvent::dimensionBucket(std::int64_t pixels) {
  if (pixels <= 320) return QStringLiteral("up_to_320");
  if (pixels <= 480) return QStringLiteral("up_to_480");
  if (pixels <= 720) return QStringLiteral("up_to_720");
  if (pixels <= 1080) return QStringLiteral("up_to_1080");
  return QStringLiteral("over_1080");
}

QString ZoetraEvent::lengthBucket(double seconds) {
  // Each test is "below", so NaN fails them all and lands in the last bucket.
  if (seconds < 3) return QStringLiteral("under_3s");
  // A value on a boundary goes to the higher bucket: 10 seconds gives "10_30s" and 60 gives
  // "1_5min".
  if (seconds < 10) return QStringLiteral("3_10s");
  if (seconds < 30) return QStringLiteral("10_30s");
  if (seconds < 60) return QStringLiteral("30_60s");
  if (seconds < 300) return QStringLiteral("1_5min");
  return QStringLiteral("over_5min");
}

// The pattern of the constructors below: event and property names are literals, and text from the
// caller enters only through tok(), so no raw text reaches the properties.
ZoetraEvent ZoetraEvent::command(const QString& command, const QString& via) {
  return {"command.used", Category::usage, {{"command", tok(command)}, {"via", tok(via)}}};
}

ZoetraEvent ZoetraEvent::exportStarted(const QString& format, const std::optional<QString>& preset,
                                       const QString& trigger, std::int64_t scalePercent,
                                       std::int64_t targetMB, std::int64_t batch) {
  // "targetSize" is taken from the unclamped number: a target of 1500 gives true and a "targetMB"
  // of 1000, and 0 or less gives false and 0.
  return {"export.started",
          Category::usage,
          {{"format", tok(format)},
           {"preset", presetToken(preset)},
           {"trigger", tok(trigger)},
           {"scalePct", count(scalePercent, 100)},
           {"targetSize", targetMB > 0},
           {"targetMB", count(targetMB, 1000)},
           {"batch", count(batch, 100)}}};
}

// The byte count is raised to 0 but has no upper limit. The buckets work on the raw numbers, and
// the dimension bucket uses the longer side: 640 by 480 gives "up_to_720".
ZoetraEvent ZoetraEvent::exportCompleted(const ExportResult& result) {
  return {"export.completed",
          Category::usage,
          {{"format", tok(result.format)},
           {"preset", presetToken(result.preset)},
           {"trigger", tok(result.trigger)},
           {"durationMs", duration(result.milliseconds)},
           {"bytes", std::max<std::int64_t>(result.bytes, 0)},
           {"sizeBucket", sizeBucket(result.bytes)},
           {"width", count(result.width, 100'000)},
           {"height", count(result.height, 100'000)},
           {"dimensionBucket", dimensionBucket(std::max(result.width, result.height))},
           {"frames", count(result.frames, 100'000)},
           {"targetSize", result.targetSize},
           {"toClipboard", result.toClipboard}}};
}

// A cancelled export is a usage event without an outcome, whereas a failed one is diagnostic and
// carries one. Consent to one category therefore does not cover the other.
ZoetraEvent ZoetraEvent::exportCancelled(const QString& format, std::int64_t milliseconds) {
  return {
      "export.cancelled", Category::usage, {{"format", tok(format)}, {"durationMs", duration(milliseconds)}}};
}

ZoetraEvent ZoetraEvent::exportFailed(const QString& format, std::int64_t milliseconds, const QString& code) {
  return {"export.failed",
          Category::diagnostics,
          {{"format", tok(format)},
           {"durationMs", duration(milliseconds)},
           {"code", tok(code)},
           {"outcome", outcome(false)}}};
}

ZoetraEvent ZoetraEvent::exportResultAction(const QString& action, const QString& format) {
  return {"export.result_action", Category::usage, {{"action", tok(action)}, {"format", tok(format)}}};
}

ZoetraEvent ZoetraEvent::panelOpened(const QString& panel, const QString& via) {
  return {"panel.opened", Category::usage, {{"panel", tok(panel)}, {"via", tok(via)}}};
}

ZoetraEvent ZoetraEvent::viewChanged(const QString& control, const QString& value) {
  return {"view.changed", Category::usage, {{"control", tok(control)}, {"value", tok(value)}}};
}

ZoetraEvent ZoetraEvent::mediaAdded(const QString& kind, const QString& via) {
  return {"media.added", Category::usage, {{"kind", tok(kind)}, {"via", tok(via)}}};
}

// Success and failure share one name and category here; only "outcome" tells them apart.
ZoetraEvent ZoetraEvent::mediaRelinked(bool succeeded) {
  return {"media.relinked", Category::usage, {{"outcome", outcome(succeeded)}}};
}

ZoetraEvent ZoetraEvent::edited(const QString& op, const QString& action) {
  return {"edit.applied", Category::usage, {{"op", tok(op)}, {"action", tok(action)}}};
}

// Undo and redo differ in the event name only, so both must carry the same properties.
ZoetraEvent ZoetraEvent::undone(const QString& action, bool redo) {
  return {redo ? "edit.redone" : "edit.undone", Category::usage, {{"action", tok(action)}}};
}

// The size is sent as a bucket only, not as exact bytes as a completed export does.
ZoetraEvent ZoetraEvent::projectOpened(std::int64_t milliseconds, std::int64_t bytes, const QString& kind) {
  return {"project.open.completed",
          Category::diagnostics,
          {{"durationMs", duration(milliseconds)},
           {"sizeBucket", sizeBucket(bytes)},
           {"kind", tok(kind)},
           {"outcome", outcome(true)}}};
}

ZoetraEvent ZoetraEvent::projectOpenFailed(std::int64_t milliseconds) {
  return {"project.open.failed",
          Category::diagnostics,
          {{"durationMs", duration(milliseconds)}, {"outcome", outcome(false)}}};
}

ZoetraEvent ZoetraEvent::projectSaved(bool succeeded, const QString& via) {
  return {"project.saved", Category::usage, {{"outcome", outcome(succeeded)}, {"via", tok(via)}}};
}

// Only buckets leave here: 12 clips and 3 tracks become "10_29" and "2_3".
ZoetraEvent ZoetraEvent::projectClosed(bool unsaved, std::int64_t clips, std::int64_t tracks) {
  return {"project.closed",
          Category::usage,
          {{"unsaved", unsaved}, {"clipsBucket", countBucket(clips)}, {"tracksBucket", countBucket(tracks)}}};
}

// Numeric settings arrive as text and follow the token rule: "1.5" stays as it is, but "50%"
// becomes "50".
ZoetraEvent ZoetraEvent::settingChanged(const QString& setting, const QString& value, const QString& from) {
  return {"setting.changed",
          Category::usage,
          {{"setting", tok(setting)}, {"value", tok(value)}, {"from", tok(from)}}};
}

ZoetraEvent ZoetraEvent::sharingChanged(bool usage, bool diagnostics, const QString& from) {
  return {"sharing.changed",
          Category::usage,
          {{"usage", usage}, {"diagnostics", diagnostics}, {"from", tok(from)}}};
}

// An absent `dark` means the theme follows the system. Presence is tested first, so the optional
// is read only when it holds a value.
ZoetraEvent ZoetraEvent::themeChosen(const QString& family, std::optional<bool> dark, const QString& from) {
  return {"theme.chosen",
          Category::usage,
          {{"family", tok(family)},
           {"mode", text(!dark   ? "system"
                         : *dark ? "dark"
                                 : "light")},
           {"from", tok(from)}}};
}

ZoetraEvent ZoetraEvent::recordingStarted(const QString& source, bool countdown, bool showPointer,
                                          bool highlightClicks, std::int64_t fps,
                                          std::optional<std::int64_t> stopAfterSeconds) {
  // "stopAfter" is always text: no limit gives "off", 30 seconds gives "30_60s", and a limit of 0
  // gives "under_3s" rather than "off".
  return {
      "recording.started",
      Category::usage,
      {{"source", tok(source)},
       {"countdown", countdown},
       {"showPointer", showPointer},
       {"highlightClicks", highlightClicks},
       {"fps", count(fps, 240)},
       {"stopAfter", stopAfterSeconds ? lengthBucket(double(*stopAfterSeconds)) : QStringLiteral("off")}}};
}

// The number is capped at one day, while the bucket is taken from the raw value: 90 gives 90 and
// "1_5min", and -1 gives 0 and "under_3s".
ZoetraEvent ZoetraEvent::recordingFinished(const QString& source, std::int64_t seconds,
                                           const QString& stoppedBy) {
  return {"recording.finished",
          Category::usage,
          {{"source", tok(source)},
           {"seconds", count(seconds, 86'400)},
           {"lengthBucket", lengthBucket(double(seconds))},
           {"stoppedBy", tok(stoppedBy)}}};
}

ZoetraEvent ZoetraEvent::recordingFailed(const QString& source, const QString& stage) {
  return {"recording.failed",
          Category::diagnostics,
          {{"source", tok(source)}, {"stage", tok(stage)}, {"outcome", outcome(false)}}};
}

ZoetraEvent ZoetraEvent::recordingCancelled(const QString& source, const QString& stage) {
  return {"recording.cancelled", Category::usage, {{"source", tok(source)}, {"stage", tok(stage)}}};
}

ZoetraEvent ZoetraEvent::permissionAction(const QString& permission, const QString& action) {
  return {"permission.action", Category::usage, {{"permission", tok(permission)}, {"action", tok(action)}}};
}

// Steps outside 0 to 10 are clamped, so with more than ten steps the later ones would be reported
// as 10.
ZoetraEvent ZoetraEvent::onboardingStep(std::int64_t step, const QString& direction) {
  return {
      "onboarding.step_viewed", Category::usage, {{"step", count(step, 10)}, {"direction", tok(direction)}}};
}

ZoetraEvent ZoetraEvent::onboardingCompleted(const QString& start, std::int64_t step, bool usage,
                                             bool diagnostics, bool automaticUpdates) {
  return {"onboarding.completed",
          Category::usage,
          {{"start", tok(start)},
           {"step", count(step, 10)},
           {"usage", usage},
           {"diagnostics", diagnostics},
           {"automaticUpdates", automaticUpdates}}};
}

// Needs no tok(): the name comes from the fixed table and is already in token form.
ZoetraEvent ZoetraEvent::milestone(Milestone milestone) {
  return {"milestone.reached", Category::usage, {{"milestone", rawValue(milestone)}}};
}

// The parameter `count` hides the static count() inside this body. The trailing 0.25 is the sample
// rate, so about one occurrence in four is kept.
ZoetraEvent ZoetraEvent::selectionChanged(const QString& target, const QString& via, std::int64_t count) {
  return {"selection.changed",
          Category::usage,
          {{"target", tok(target)}, {"via", tok(via)}, {"countBucket", countBucket(count)}},
          0.25};
}

ZoetraEvent ZoetraEvent::scrubbed(const QString& surface) {
  return {"playback.scrubbed", Category::usage, {{"surface", tok(surface)}}, 0.25};
}

// Sampled like scrubbing. The interval for held gestures is not applied here; the caller has to
// pass it to the sink's noteThrottled().
ZoetraEvent ZoetraEvent::timelineNavigated(const QString& action, const QString& via) {
  return {"timeline.navigated", Category::usage, {{"action", tok(action)}, {"via", tok(via)}}, 0.25};
}

ZoetraEvent ZoetraEvent::stickerLibrary(const QString& action, std::int64_t count) {
  return {
      "stickers.library", Category::usage, {{"action", tok(action)}, {"countBucket", countBucket(count)}}};
}

// Takes the surface only, so the query cannot slip into the event.
ZoetraEvent ZoetraEvent::searchUsed(const QString& surface) {
  return {"search.used", Category::usage, {{"surface", tok(surface)}}};
}

}  // namespace zoetra
