// StandardService: the routes of the maker's service as the SDK relies on them, installed on a
// FakeService: enrolment, binding, batches, reset, deletion, a two-page export, attachment uploads
// and feedback reports, with signature checks of its own. Tests may still replace any route.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/FakeService.h"

namespace beaconry::test {

class StandardService {
 public:
  // One signed request as the service judged it.
  struct Check {
    std::string path;
    // Upper-case installation id the request acted for; empty when none could be told.
    std::string installation;
    bool signatureValid = false;
  };

  // What the service holds about one enrolled installation.
  struct Installation {
    std::string publicKey;  // standard base64 of the DER SubjectPublicKeyInfo
    std::string credential;
    std::string secret;
  };

  // An attachment as announced, and how far its upload got.
  struct Attachment {
    std::string clientId;  // upper case
    std::string proof;
    std::string mime;
    std::int64_t size = 0;
    std::string sha256;
    bool uploaded = false;
    bool finalized = false;
  };

  // Installs the routes on `service`, which must outlive this object's use.
  explicit StandardService(FakeService& service);
  StandardService(const StandardService&) = delete;
  StandardService& operator=(const StandardService&) = delete;

  // Every signed request in arrival order.
  std::vector<Check> checks() const;
  // Whether any signed request failed its check (each got 401).
  bool sawBadSignature() const;
  std::map<std::string, Installation> installations() const;
  std::map<std::string, Attachment> attachments() const;
  // The bodies of every batch the service accepted, in arrival order.
  std::vector<std::string> batches() const;

  // The installation whose credential the request carries, after checking its signature against
  // the enrolled key; nothing (and a failed check logged) otherwise. For the routes tests add.
  std::optional<std::string> authenticate(const RecordedRequest& request);

  // Whether `signature` (standard base64 of DER) over the canonical text of `request` for
  // `installation` verifies with `publicKey` (standard base64 of a DER SubjectPublicKeyInfo).
  static bool verify(const RecordedRequest& request, const std::string& installation,
                     const std::string& publicKey);

 private:
  Reply enrol(const RecordedRequest& request);
  Reply bind(const RecordedRequest& request);
  Reply batch(const RecordedRequest& request);
  Reply reset(const RecordedRequest& request);
  Reply remove(const RecordedRequest& request);
  Reply exportPage(const RecordedRequest& request);
  Reply announceAttachment(const RecordedRequest& request);
  Reply attachment(const RecordedRequest& request);
  Reply feedback(const RecordedRequest& request);
  void log(const RecordedRequest& request, std::string installation, bool valid);
  std::optional<std::string> installationOfCredential(const RecordedRequest& request) const;

  mutable std::mutex mutex_;
  std::map<std::string, Installation> installations_;
  std::vector<Check> checks_;
  std::vector<std::string> batches_;
  // Events accepted for each installation.
  std::map<std::string, std::int64_t> events_;
  // Announced attachments by the service's id (upper case).
  std::map<std::string, Attachment> attachments_;
  // Feedback request ids seen, and the receipt each got first.
  std::map<std::string, std::string> receipts_;
};

}  // namespace beaconry::test
