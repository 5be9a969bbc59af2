// The application's usage and diagnostic events: content-free values built only by the named
// constructors, and the token, clamp and bucket rules that keep them content-free.
#pragma once

#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>

namespace zoetra {

// Immutable once made; a plain value, safe to copy between threads. Everything here is pure.
class ZoetraEvent {
 public:
  enum class Category { usage, diagnostics };
  static QString rawValue(Category category);
  // Nothing for any other text.
  static std::optional<Category> categoryFromRaw(const QString& raw);

  // The alternatives in the order the SDK's value type has them.
  using Value = std::variant<QString, std::int64_t, double, bool>;
  using Properties = std::map<QString, Value>;

  // First-of-kind moments of an installation, in the order they are all marked at once.
  enum class Milestone {
    firstProject,
    firstExport,
    firstCaption,
    firstSticker,
    firstRecording,
    firstFilter,
    firstAnimation,
    firstTransition,
    firstKeyframe,
    firstCrop,
  };
  static constexpr std::array<Milestone, 10> allMilestones = {
      Milestone::firstProject,   Milestone::firstExport,     Milestone::firstCaption,
      Milestone::firstSticker,   Milestone::firstRecording,  Milestone::firstFilter,
      Milestone::firstAnimation, Milestone::firstTransition, Milestone::firstKeyframe,
      Milestone::firstCrop};
  // "first_project" ...
  static QString rawValue(Milestone milestone);
  static std::optional<Milestone> milestoneFromRaw(const QString& raw);

  // One finished export, filled in by the code that finished it.
  struct ExportResult {
    QString format;
    std::optional<QString> preset;
    QString trigger;
    std::int64_t milliseconds = 0;
    std::int64_t bytes = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t frames = 0;
    bool targetSize = false;
    bool toClipboard = false;
  };

  using Clock = std::chrono::steady_clock;

  const QString& name() const { return name_; }
  Category category() const { return category_; }
  const Properties& properties() const { return properties_; }
  // The fraction of occurrences the SDK keeps; nothing means every one.
  std::optional<double> sampleRate() const { return sampleRate_; }

  friend bool operator==(const ZoetraEvent&, const ZoetraEvent&) = default;

  // Free text as a closed token: full Unicode lower-casing, then a-z, 0-9 and "_.:-" kept, every
  // run of anything else one "_" (never leading, never after an "_"), at most 64 characters, no
  // trailing "_"; "unknown" when nothing is left.
  static QString token(const QString& text);
  // `value` raised to 0, then lowered to `max`.
  static Value count(std::int64_t value, std::int64_t max);
  // Milliseconds clamped to 0...86,400,000.
  static Value duration(std::int64_t milliseconds);
  // Whole milliseconds from `since` to `now`, truncated toward zero, clamped as above.
  static Value duration(Clock::time_point since, Clock::time_point now);
  static QString countBucket(std::int64_t count);
  static QString sizeBucket(std::int64_t bytes);
  static QString dimensionBucket(std::int64_t pixels);
  // NaN gives "over_5min".
  static QString lengthBucket(double seconds);

  static ZoetraEvent command(const QString& command, const QString& via);
  static ZoetraEvent exportStarted(const QString& format, const std::optional<QString>& preset,
                                   const QString& trigger, std::int64_t scalePercent, std::int64_t targetMB,
                                   std::int64_t batch);
  static ZoetraEvent exportCompleted(const ExportResult& result);
  static ZoetraEvent exportCancelled(const QString& format, std::int64_t milliseconds);
  static ZoetraEvent exportFailed(const QString& format, std::int64_t milliseconds, const QString& code);
  static ZoetraEvent exportResultAction(const QString& action, const QString& format);
  static ZoetraEvent panelOpened(const QString& panel, const QString& via);
  static ZoetraEvent viewChanged(const QString& control, const QString& value);
  static ZoetraEvent mediaAdded(const QString& kind, const QString& via);
  static ZoetraEvent mediaRelinked(bool succeeded);
  static ZoetraEvent edited(const QString& op, const QString& action);
  static ZoetraEvent undone(const QString& action, bool redo);
  static ZoetraEvent projectOpened(std::int64_t milliseconds, std::int64_t bytes, const QString& kind);
  static ZoetraEvent projectOpenFailed(std::int64_t milliseconds);
  static ZoetraEvent projectSaved(bool succeeded, const QString& via);
  static ZoetraEvent projectClosed(bool unsaved, std::int64_t clips, std::int64_t tracks);
  static ZoetraEvent settingChanged(const QString& setting, const QString& value, const QString& from);
  static ZoetraEvent sharingChanged(bool usage, bool diagnostics, const QString& from);
  static ZoetraEvent themeChosen(const QString& family, std::optional<bool> dark, const QString& from);
  static ZoetraEvent recordingStarted(const QString& source, bool countdown, bool showPointer,
                                      bool highlightClicks, std::int64_t fps,
                                      std::optional<std::int64_t> stopAfterSeconds);
  static ZoetraEvent recordingFinished(const QString& source, std::int64_t seconds, const QString& stoppedBy);
  static ZoetraEvent recordingFailed(const QString& source, const QString& stage);
  static ZoetraEvent recordingCancelled(const QString& source, const QString& stage);
  static ZoetraEvent permissionAction(const QString& permission, const QString& action);
  static ZoetraEvent onboardingStep(std::int64_t step, const QString& direction);
  static ZoetraEvent onboardingCompleted(const QString& start, std::int64_t step, bool usage,
                                         bool diagnostics, bool automaticUpdates);
  static ZoetraEvent milestone(Milestone milestone);
  static ZoetraEvent selectionChanged(const QString& target, const QString& via, std::int64_t count);
  static ZoetraEvent scrubbed(const QString& surface);
  static ZoetraEvent timelineNavigated(const QString& action, const QString& via);
  // A gesture that keeps navigating (a zoom held, a scroll) is noted once in this many seconds.
  static constexpr double timelineNavigationInterval = 2;
  static ZoetraEvent stickerLibrary(const QString& action, std::int64_t count);
  static ZoetraEvent searchUsed(const QString& surface);

 private:
  ZoetraEvent(QString name, Category category, Properties properties, std::optional<double> sampleRate = {})
      : name_(std::move(name)),
        category_(category),
        properties_(std::move(properties)),
        sampleRate_(sampleRate) {}

  QString name_;
  Category category_;
  Properties properties_;
  std::optional<double> sampleRate_;
};

}  // namespace zoetra
