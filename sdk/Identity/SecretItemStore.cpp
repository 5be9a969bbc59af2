// FileSecretItemStore: secret items as private files named by a digest of service and account.
#include "Identity/SecretItemStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Support/Encoding.h"
#include "Support/PrivateFile.h"

namespace beaconry {
namespace {

// Maps each pair of service and account to one file and turns file system results into item
// statuses. Update and add take the same two steps, a presence check and a whole-file write, and
// differ in which answer to the check stops them. Nothing is cached, so each call looks at the
// disk again.
constexpr std::size_t itemLimit = 1024 * 1024;

// Whether the item's file is there: true, false, or nothing when that cannot be told.
std::optional<bool> present(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) return true;
  // Only a missing file counts as absent. Another error, such as a folder that may not be
  // searched, stays unknown, and update and add then report failure.
  if (isMissingFileError(errno)) return false;
  return std::nullopt;
}

SecretItemStatus write(std::string_view data, const std::filesystem::path& file) {
  try {
    privateWrite(data, file);
    return SecretItemStatus::success;
  } catch (const std::system_error&) {
    return SecretItemStatus::failure;
  }
}

}  // namespace

std::filesystem::path FileSecretItemStore::itemFile(std::string_view service,
                                                    std::string_view account) const {
  std::string key(service);
  // The NUL keeps the pairs apart: without it "ab" with "c" and "a" with "bc" would both hash
  // "abc" and share one file.
  key.push_back('\0');
  key.append(account);
  return folder_ / hexEncode(sha256(key));
}

SecretItemCopy FileSecretItemStore::copy(std::string_view service, std::string_view account) {
  try {
    auto data = readFileUpTo(itemFile(service, account), itemLimit);
    // A file over itemLimit exists, so it must not read as itemNotFound.
    if (!data) return {SecretItemStatus::failure, std::nullopt};
    return {SecretItemStatus::success, std::move(data)};
  } catch (const std::system_error& e) {
    // The category is checked first because the number is an errno only in the generic category.
    const bool missing =
        e.code().category() == std::generic_category() && isMissingFileError(e.code().value());
    return {missing ? SecretItemStatus::itemNotFound : SecretItemStatus::failure, std::nullopt};
  }
}

SecretItemStatus FileSecretItemStore::update(std::string_view service, std::string_view account,
                                             std::string_view data) {
  const auto file = itemFile(service, account);
  const auto exists = present(file);
  if (!exists) return SecretItemStatus::failure;
  if (!*exists) return SecretItemStatus::itemNotFound;
  return write(data, file);
}

SecretItemStatus FileSecretItemStore::add(std::string_view service, std::string_view account,
                                          std::string_view data) {
  const auto file = itemFile(service, account);
  const auto exists = present(file);
  if (!exists) return SecretItemStatus::failure;
  if (*exists) return SecretItemStatus::duplicateItem;
  return write(data, file);
}

SecretItemStatus FileSecretItemStore::remove(std::string_view service, std::string_view account) {
  if (::unlink(itemFile(service, account).c_str()) == 0) return SecretItemStatus::success;
  return isMissingFileError(errno) ? SecretItemStatus::itemNotFound : SecretItemStatus::failure;
}

}  // namespace beaconry
