// ModelState tokens; ModelCatalogMerge's version order and install-state rule.
#include "ModelCatalog/ModelState.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <vector>

#include "ModelCatalog/DecimalText.h"

namespace beaconry {

// Builds the states that carry an error or a byte count, gives each state its text token, and
// decides which state a catalogue entry is in. The decision is made by `state`, which works only
// on what its caller passes in and touches no disk. It tests the lock first, then the local model
// and its source, and only at the end the version. That last step goes to compareVersions, which
// splits both texts into components and lets compareComponent settle the first pair that differs.
ModelState ModelState::failed(ModelInstallError error) {
  ModelState state(Kind::failed);
  state.error_ = std::move(error);
  return state;
}

// On the other kinds the byte count stays 0, so a reader has to look at the kind before using it.
ModelState ModelState::insufficientSpace(std::int64_t bytesNeeded) {
  ModelState state(Kind::insufficientSpace);
  state.bytesNeeded_ = bytesNeeded;
  return state;
}

std::string_view ModelState::token() const noexcept {
  switch (kind_) {
    case Kind::downloading:
      return "downloading";
    case Kind::paused:
      return "paused";
    case Kind::resuming:
      return "resuming";
    case Kind::failed:
      return "failed";
    case Kind::insufficientSpace:
      return "insufficient_space";
    case Kind::available:
      return "available";
    case Kind::verifying:
      return "verifying";
    case Kind::installed:
      return "installed";
    case Kind::installedUnverified:
      return "installed_unverified";
    case Kind::updateAvailable:
      return "update_available";
    case Kind::unsupported:
      return "unsupported";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new kind is left out.
  return "available";
}

// An available update counts as installed because the older version is still on disk.
bool ModelState::isInstalled() const noexcept {
  return kind_ == Kind::installed || kind_ == Kind::installedUnverified || kind_ == Kind::updateAvailable;
}

namespace ModelCatalogMerge {
namespace {

std::vector<std::string_view> components(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    // The rest after the last dot is a component too, so the result is never empty: "" gives one
    // empty component and "1." gives "1" and "".
    if (dot == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// The text in canonical composition as UTF-8, whose byte order is code-point order. Ill-formed UTF-8
// reads as U+FFFD.
std::string composed(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU has no NFC normaliser");
  // ICU takes a 32-bit length, so a longer text is compared by its first INT32_MAX bytes only.
  const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  const icu::UnicodeString normal =
      nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length)), status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot normalise the text");
  std::string out;
  normal.toUTF8String(out);
  return out;
}

std::strong_ordering compareComponent(std::string_view lhs, std::string_view rhs) {
  const auto left = parseSignedDecimal<std::int64_t>(lhs);
  const auto right = parseSignedDecimal<std::int64_t>(rhs);
  // By value 10 comes after 9, where text order would put "10" first. One side that is not a
  // number sends both to the text comparison.
  if (left && right) return *left <=> *right;
  // Identical bytes need no normalising, which spares the ICU work and its possible exceptions.
  if (lhs == rhs) return std::strong_ordering::equal;
  return composed(lhs) <=> composed(rhs);
}

}  // namespace

std::strong_ordering compareVersions(std::string_view lhs, std::string_view rhs) {
  const auto left = components(lhs);
  const auto right = components(rhs);
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    // Padding with "0" makes "1.2" equal to "1.2.0" and older than "1.2.1".
    const auto order = compareComponent(i < left.size() ? left[i] : "0", i < right.size() ? right[i] : "0");
    if (order != 0) return order;
  }
  return std::strong_ordering::equal;
}

ModelState state(const std::optional<Local>& local, bool lockHeld, std::string_view manifestVersion,
                 const std::optional<std::string>& minVersion) {
  // Comes before the look at the local model, so a model already installed also shows as
  // downloading while the lock is held.
  if (lockHeld) return ModelState::downloading(std::nullopt);
  if (!local) return ModelState::available();
  if (local->source != ModelReceipt::Source::beaconry || !local->version)
    return ModelState::installedUnverified();
  // A minimum replaces the manifest version altogether: with 1.5 on disk, a minimum of 1.2 and a
  // manifest at 2.0, the entry is installed and not updateAvailable.
  const std::string_view bar = minVersion ? std::string_view(*minVersion) : manifestVersion;
  return compareVersions(*local->version, bar) < 0 ? ModelState::updateAvailable() : ModelState::installed();
}

}  // namespace ModelCatalogMerge
}  // namespace beaconry
