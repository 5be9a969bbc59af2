// CrashReporter: fatal signals and uncaught exceptions captured as raw files, turned into reports at
// the next start, and reports kept on disk until the person shares diagnostics.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Crash/CrashReport.h"
#include "ErrorCapture/ErrorCapture.h"
#include "Models/AppContext.h"
#include "Support/Clock.h"
#include "Support/Uuid.h"

namespace beaconry {

// Process-wide. start, rearm, keep and takeKept are called from the main thread, one at a time; the
// uncaught-exception path may run on any thread. Every file failure is ignored: nothing here throws.
//
// One process owns a crash folder: start takes an exclusive lock on its ".lock" file for the life of
// the process. A process that finds the lock taken collects and arms nothing, so it cannot truncate the
// owner's live record.
namespace CrashReporter {

inline constexpr std::string_view recordFileName = "crash-v1.log";
inline constexpr std::string_view exceptionFileName = "exception-v1.json";
inline constexpr std::string_view imagesFileName = "images-v1.json";
inline constexpr std::string_view keptFileName = "pending-crashes-v1.json";
inline constexpr std::size_t keptLimit = 5;
inline constexpr std::size_t exceptionAddressLimit = 128;
inline constexpr std::size_t headerFieldLimit = 400;

// The previous run's reports (at most one), then capture armed for this run: the image list written,
// the signal handler installed with this run's header, the terminate handler installed. Nothing when
// another process owns the folder.
std::vector<CrashReport> start(const std::filesystem::path& directory, const Uuid& sessionId,
                               const AppContext& context);
// Points both captures at a new session. Does nothing unless this process armed `directory`.
void rearm(const std::filesystem::path& directory, const Uuid& sessionId, const AppContext& context);
// Adds `reports` to the kept file: at most the last 5, none older than 7 days before `now`.
void keep(const std::vector<CrashReport>& reports, const std::filesystem::path& directory,
          Date now = Clock::system().now());
// The kept reports at most 7 days old, in stored order; the file is removed whatever it held.
std::vector<CrashReport> takeKept(const std::filesystem::path& directory, Date now = Clock::system().now());

// Exception types of the fatal signals by number.
const std::map<int, std::string>& signalNames();

// An address as reports write it: "0x" and lower-case hexadecimal digits.
std::string hexText(std::uint64_t value);

// The steps below are the reporter's own; they are public for tests and the fuzz target.

// The record header: version and build lose CR, LF and NUL (each a space) and are cut to 400 bytes at a
// character boundary, so the header always fits the handler's buffer and ends in a line feed.
std::string headerText(const Uuid& sessionId, const AppContext& context);
// The previous run's files made one report (the exception file wins), then both removed.
std::vector<CrashReport> collect(const std::filesystem::path& directory);
std::optional<CrashReport> signalReport(std::string_view record, std::span<const BinaryImage> images,
                                        Date at);
CrashReport exceptionReport(const BeaconryValue::Object& file, std::span<const BinaryImage> images, Date at);
// Writes the exception file of an uncaught exception; nothing before start. At most the first 128
// addresses, innermost first.
void recordException(std::string_view name, const std::optional<std::string>& reason,
                     std::span<const std::uintptr_t> addresses);
// Puts the recording terminate handler in place; the handler found the first time is called after
// recording (never this handler itself), and std::abort() when there was none.
void installTerminateHandler();

}  // namespace CrashReporter
}  // namespace beaconry
