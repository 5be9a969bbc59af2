// The update framework's error domain: names and messages of its codes.
#include <string>

#include "Updates/Updater.h"

namespace beaconry {
namespace {

// Gives each UpdaterError code its sentence. Codes compare equal when both the number and the
// category object match, so the category must exist as a single instance.
class UpdaterCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "BeaconryUpdater"; }
  std::string message(int value) const override {
    // The enum's underlying type is int, so casting an arbitrary value is well defined. A number
    // without a case, such as 2009, falls out of the switch and becomes "Updater error 2009".
    switch (static_cast<UpdaterError>(value)) {
      case UpdaterError::noUpdateFound:
        return "No update is available.";
      case UpdaterError::notStartable:
        return "The updater has no feed address or no valid public key.";
      case UpdaterError::feedUnreachable:
        return "The update feed could not be loaded.";
      case UpdaterError::feedStatus:
        return "The update server refused the feed request.";
      case UpdaterError::feedTooLarge:
        return "The update feed is too large.";
      case UpdaterError::feedNotXml:
        return "The update feed is not valid XML.";
      case UpdaterError::feedNoChannel:
        return "The update feed has no channel.";
      case UpdaterError::installRootUnusable:
        return "This copy of the app cannot be updated in place.";
      case UpdaterError::downloadFailed:
        return "The update could not be downloaded.";
      case UpdaterError::downloadTruncated:
        return "The update download ended early.";
      case UpdaterError::downloadOverlong:
        return "The update download is larger than announced.";
      case UpdaterError::signatureInvalid:
        return "The update's signature is not valid.";
      case UpdaterError::archiveUnreadable:
        return "The update archive could not be read.";
      case UpdaterError::archiveUnsafe:
        return "The update archive contains an unsafe entry.";
      case UpdaterError::diskFull:
        return "There is not enough disk space to install the update.";
      case UpdaterError::installFailed:
        return "The update could not be installed.";
    }
    return "Updater error " + std::to_string(value);
  }
};

}  // namespace

const std::error_category& updaterErrorCategory() noexcept {
  // Built on the first call, thread-safe by the language's rules, and the same object on later
  // calls, which equality of codes depends on.
  static const UpdaterCategory category;
  return category;
}

// Found by argument-dependent lookup when an UpdaterError converts to std::error_code, which the
// is_error_code_enum specialization in Updater.h allows. No enumerator is 0, so a code made from
// one tests as an error.
std::error_code make_error_code(UpdaterError e) noexcept {
  return {static_cast<int>(e), updaterErrorCategory()};
}

}  // namespace beaconry
