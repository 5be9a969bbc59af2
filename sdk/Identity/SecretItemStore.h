// SecretItemStore: small secret items kept per service and account, with keychain-style outcomes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace beaconry {

// The outcomes callers tell apart, with the status numbers keychain callers know them by.
enum class SecretItemStatus : int {
  success = 0,
  itemNotFound = -25300,
  duplicateItem = -25299,
  failure = -1,  // anything else: unreadable, unwritable, refused
};

struct SecretItemCopy {
  SecretItemStatus status = SecretItemStatus::failure;
  // Set with success; an implementation may also answer success without data, which callers must
  // treat as a failure.
  std::optional<std::string> data;
};

// One item per (service, account). Storage failures come back as statuses, never as exceptions.
// Implementations are safe to call from several threads; calls are not ordered among themselves.
class SecretItemStore {
 public:
  virtual ~SecretItemStore() = default;

  // The item's data; itemNotFound when there is none.
  virtual SecretItemCopy copy(std::string_view service, std::string_view account) = 0;
  // Replaces the data of an existing item; itemNotFound when there is none.
  virtual SecretItemStatus update(std::string_view service, std::string_view account,
                                  std::string_view data) = 0;
  // Adds a new item; duplicateItem when one exists.
  virtual SecretItemStatus add(std::string_view service, std::string_view account, std::string_view data) = 0;
  // Deletes the item; itemNotFound when there is none.
  virtual SecretItemStatus remove(std::string_view service, std::string_view account) = 0;
};

// Items as files of mode 0600 in one folder of mode 0700, each named by the lower-case hex SHA-256 of
// the service, a NUL and the account, so no name can reach outside the folder. The folder is made
// on the first write. Items larger than 1 MiB read as failures.
class FileSecretItemStore final : public SecretItemStore {
 public:
  explicit FileSecretItemStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  SecretItemCopy copy(std::string_view service, std::string_view account) override;
  SecretItemStatus update(std::string_view service, std::string_view account, std::string_view data) override;
  SecretItemStatus add(std::string_view service, std::string_view account, std::string_view data) override;
  SecretItemStatus remove(std::string_view service, std::string_view account) override;

  // The file that holds the item of `service` and `account`.
  std::filesystem::path itemFile(std::string_view service, std::string_view account) const;

 private:
  std::filesystem::path folder_;
};

}  // namespace beaconry
