// ModelInstallError: codes and messages; ModelInstallProgress: the fraction.
#include "ModelCatalog/ModelInstallError.h"

#include <algorithm>

namespace beaconry {

// Builds install errors whose message starts with a fixed text and the code for their kind. The
// constructor composes that message before any detail is known, so the factories fill in their
// fields afterwards and extend or rebuild the text where needed. The progress fraction is computed
// here too.
ModelInstallError::ModelInstallError(Kind kind) : kind_(kind) { what_ = "model install failed: " + code(); }

ModelInstallError ModelInstallError::insufficientSpace(std::int64_t bytesNeeded, std::int64_t available) {
  ModelInstallError error(Kind::insufficientSpace);
  error.bytesNeeded_ = bytesNeeded;
  error.available_ = available;
  return error;
}

ModelInstallError ModelInstallError::checksum(std::string path) {
  ModelInstallError error(Kind::checksum);
  // The path is added to the message before it is moved away.
  error.what_ += " (" + path + ")";
  error.path_ = std::move(path);
  return error;
}

ModelInstallError ModelInstallError::http(std::int64_t status) {
  ModelInstallError error(Kind::http);
  error.number_ = status;
  // Rebuilt because the code contains the status, which the constructor did not have: 404 gives
  // "model install failed: http_404".
  error.what_ = "model install failed: " + error.code();
  return error;
}

ModelInstallError ModelInstallError::network(std::int64_t code) {
  ModelInstallError error(Kind::network);
  error.number_ = code;
  // The code stays plain "network" for every number; only the message carries it.
  error.what_ += " (code " + std::to_string(code) + ")";
  return error;
}

std::string ModelInstallError::code() const {
  switch (kind_) {
    case Kind::insufficientSpace:
      return "insufficient_space";
    case Kind::checksum:
      return "checksum";
    case Kind::http:
      return "http_" + std::to_string(number_);
    case Kind::network:
      return "network";
    case Kind::busy:
      return "busy";
    case Kind::linkExpired:
      return "link_expired";
    case Kind::notOffered:
      return "not_offered";
    case Kind::inUse:
      return "in_use";
    case Kind::storage:
      return "storage";
    case Kind::cancelled:
      return "cancelled";
  }
  return "storage";
}

double ModelInstallProgress::fraction() const {
  // Nothing to fetch counts as complete, which also avoids dividing by zero.
  if (total <= 0) return 1.0;
  return std::min(static_cast<double>(received) / static_cast<double>(total), 1.0);
}

}  // namespace beaconry
