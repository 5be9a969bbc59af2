// ModelInstallError and ModelInstallProgress: the outcome and the progress of one model install.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace beaconry {

// Why an install failed; thrown by the downloader and kept by the catalogue in a failed state. Equal
// when kind and payload are equal.
class ModelInstallError : public std::exception {
 public:
  enum class Kind {
    insufficientSpace,
    checksum,
    http,
    network,
    busy,
    linkExpired,
    notOffered,
    inUse,
    storage,
    cancelled
  };

  static ModelInstallError insufficientSpace(std::int64_t bytesNeeded, std::int64_t available);
  // `path` is the manifest path of the file whose digest or length was wrong.
  static ModelInstallError checksum(std::string path);
  // Status 0 stands for an answer that was not HTTP.
  static ModelInstallError http(std::int64_t status);
  static ModelInstallError network(std::int64_t code);
  static ModelInstallError busy() { return ModelInstallError(Kind::busy); }
  static ModelInstallError linkExpired() { return ModelInstallError(Kind::linkExpired); }
  static ModelInstallError notOffered() { return ModelInstallError(Kind::notOffered); }
  static ModelInstallError inUse() { return ModelInstallError(Kind::inUse); }
  static ModelInstallError storage() { return ModelInstallError(Kind::storage); }
  static ModelInstallError cancelled() { return ModelInstallError(Kind::cancelled); }

  Kind kind() const noexcept { return kind_; }
  std::int64_t bytesNeeded() const noexcept { return bytesNeeded_; }
  std::int64_t available() const noexcept { return available_; }
  const std::string& path() const noexcept { return path_; }
  // The HTTP status of `http`.
  std::int64_t status() const noexcept { return number_; }
  // The transport's failure code of `network`.
  std::int64_t networkCode() const noexcept { return number_; }

  // The text failure events carry: "insufficient_space", "checksum", "http_" and the status in
  // decimal, "network", "busy", "link_expired", "not_offered", "in_use", "storage", "cancelled".
  std::string code() const;
  const char* what() const noexcept override { return what_.c_str(); }

  friend bool operator==(const ModelInstallError& a, const ModelInstallError& b) {
    return a.kind_ == b.kind_ && a.bytesNeeded_ == b.bytesNeeded_ && a.available_ == b.available_ &&
           a.path_ == b.path_ && a.number_ == b.number_;
  }

 private:
  explicit ModelInstallError(Kind kind);

  Kind kind_;
  std::int64_t bytesNeeded_ = 0;
  std::int64_t available_ = 0;
  std::string path_;
  std::int64_t number_ = 0;
  std::string what_;
};

// Bytes received of an install's total. Equal when both counts are equal.
struct ModelInstallProgress {
  std::int64_t received = 0;
  std::int64_t total = 0;

  friend bool operator==(const ModelInstallProgress&, const ModelInstallProgress&) = default;

  // received / total, at most 1; 1 when the total is 0 or less.
  double fraction() const;
};

}  // namespace beaconry
