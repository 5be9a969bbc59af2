// The update framework as the update session drives it: the controller, its updater, the delegate the
// framework calls back, appcast items and the framework's error codes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace beaconry {

// The framework's own error domain. The session relies only on `noUpdateFound`; the rest say why an
// update stopped, one code per cause.
enum class UpdaterError : int {
  noUpdateFound = 1001,
  notStartable = 2001,     // no feed address or no valid public key
  feedUnreachable = 2002,  // the request failed or timed out
  feedStatus = 2003,       // the server answered with another status than 200
  feedTooLarge = 2004,     // the feed is over 1 MiB
  feedNotXml = 2005,       // the feed does not parse as XML
  feedNoChannel = 2006,    // no rss/channel
  installRootUnusable = 2010,
  downloadFailed = 2011,     // the request failed, timed out or was refused
  downloadTruncated = 2012,  // fewer bytes than the enclosure's length
  downloadOverlong = 2013,   // more bytes than the enclosure's length
  signatureInvalid = 2014,
  archiveUnreadable = 2015,
  archiveUnsafe = 2016,  // an absolute path, "..", an escaping link or a device
  diskFull = 2017,       // ENOSPC or the file size limit
  installFailed = 2018,  // any other file-system failure while installing
};
const std::error_category& updaterErrorCategory() noexcept;
std::error_code make_error_code(UpdaterError e) noexcept;

// One item of the feed.
struct AppcastItem {
  std::string versionString;
  std::optional<std::string> minimumSystemVersion;
  std::string url;
  std::uint64_t length = 0;
  std::string signature;  // Base64 of the Ed25519 signature over the archive
};

class Updater;

// Called by the framework on the main thread.
class UpdaterDelegate {
 public:
  virtual ~UpdaterDelegate() = default;

  // Asked at every check; nothing stops the check.
  virtual std::optional<std::string> feedURLString(Updater& updater) = 0;
  virtual void didFindValidUpdate(Updater& updater, const AppcastItem& item) = 0;
  virtual void didDownloadUpdate(Updater& updater, const AppcastItem& item) = 0;
  // True keeps the framework waiting until `relaunch` is called.
  virtual bool shouldPostponeRelaunch(Updater& updater, const AppcastItem& item,
                                      std::function<void()> relaunch) = 0;
  virtual void didAbortWithError(Updater& updater, const std::error_code& error) = 0;
};

// Main-thread object.
class Updater {
 public:
  virtual ~Updater() = default;

  virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
  virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
  virtual void setSendsSystemProfile(bool on) = 0;
  // An empty code on success.
  virtual std::error_code start() = 0;
  virtual bool canCheckForUpdates() const = 0;
  virtual void resetUpdateCycleAfterShortDelay() = 0;
};

// Owns the updater; made with the updater not started.
class UpdaterController {
 public:
  virtual ~UpdaterController() = default;

  virtual Updater& updater() = 0;
  // A check the user asked for.
  virtual void checkForUpdates() = 0;
};

// Makes the standard controller with `delegate` as its updater's delegate; the delegate outlives it.
using UpdaterControllerFactory = std::function<std::unique_ptr<UpdaterController>(UpdaterDelegate& delegate)>;

}  // namespace beaconry

namespace std {
template <>
struct is_error_code_enum<beaconry::UpdaterError> : true_type {};
}  // namespace std
