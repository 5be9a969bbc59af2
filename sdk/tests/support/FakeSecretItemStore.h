// FakeSecretItemStore: secret items in memory, a log of every call, and one call made to fail.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Identity/SecretItemStore.h"

namespace beaconry::test {

// Answers the SecretItemStore calls from a map keyed by service and account, with one mutex over
// the items, the scripted failures and the call log. Each override first asks failure(), which
// logs the service and looks for a scripted status; the map is consulted only when there is none.
// Tests seed and inspect the map through put() and item(), which bypass both the log and the
// failures. A scripted failure stays in force for the life of the object.
class FakeSecretItemStore final : public SecretItemStore {
 public:
  enum class Call { copy, update, add, remove };
  struct Failure {
    Call call;
    std::string service;
    SecretItemStatus status;
  };

  // Every call of that kind for that service answers `status` and changes nothing (a copy answering
  // success does so without data).
  void failWith(Call call, std::string service, SecretItemStatus status) {
    const std::lock_guard lock(mutex_);
    // failure() searches from the front, so when the same call and service are scripted twice, the
    // earlier status keeps winning.
    failures_.push_back({call, std::move(service), status});
  }

  void put(const std::string& service, std::string data) {
    const std::lock_guard lock(mutex_);
    // Replaces an existing item, unlike add(), under the account that item() looks up by default.
    items_[{service, "installation-v1"}] = std::move(data);
  }
  std::optional<std::string> item(const std::string& service,
                                  const std::string& account = "installation-v1") {
    const std::lock_guard lock(mutex_);
    const auto found = items_.find({service, account});
    if (found == items_.end()) return std::nullopt;
    return found->second;
  }
  // The services that calls named, in order.
  std::vector<std::string> servicesCalled() {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

  SecretItemCopy copy(std::string_view service, std::string_view account) override {
    const std::lock_guard lock(mutex_);
    if (const auto status = failure(Call::copy, service)) return {*status, std::nullopt};
    const auto found = items_.find(key(service, account));
    if (found == items_.end()) return {SecretItemStatus::itemNotFound, std::nullopt};
    return {SecretItemStatus::success, found->second};
  }
  SecretItemStatus update(std::string_view service, std::string_view account,
                          std::string_view data) override {
    const std::lock_guard lock(mutex_);
    if (const auto status = failure(Call::update, service)) return *status;
    const auto found = items_.find(key(service, account));
    if (found == items_.end()) return SecretItemStatus::itemNotFound;
    found->second = data;
    return SecretItemStatus::success;
  }
  SecretItemStatus add(std::string_view service, std::string_view account, std::string_view data) override {
    const std::lock_guard lock(mutex_);
    if (const auto status = failure(Call::add, service)) return *status;
    // emplace leaves an existing item untouched, so a duplicate add keeps the old data.
    return items_.emplace(key(service, account), std::string(data)).second ? SecretItemStatus::success
                                                                           : SecretItemStatus::duplicateItem;
  }
  SecretItemStatus remove(std::string_view service, std::string_view account) override {
    const std::lock_guard lock(mutex_);
    if (const auto status = failure(Call::remove, service)) return *status;
    return items_.erase(key(service, account)) == 1 ? SecretItemStatus::success
                                                    : SecretItemStatus::itemNotFound;
  }

 private:
  using Key = std::pair<std::string, std::string>;
  static Key key(std::string_view service, std::string_view account) {
    return {std::string(service), std::string(account)};
  }

  // The caller must already hold mutex_, which is not recursive. Call it once per operation and
  // before the lookup, so that the log also has calls that fail or find nothing.
  std::optional<SecretItemStatus> failure(Call call, std::string_view service) {
    calls_.emplace_back(service);
    for (const auto& f : failures_) {
      if (f.call == call && f.service == service) return f.status;
    }
    return std::nullopt;
  }

  std::mutex mutex_;
  std::map<Key, std::string> items_;
  std::vector<Failure> failures_;
  std::vector<std::string> calls_;
};

}  // namespace beaconry::test
