// Version order, the install-state rule, state tokens and install errors.
#include "ModelCatalog/ModelState.h"

#include <gtest/gtest.h>

#include <string>

namespace beaconry {
namespace {

using ModelCatalogMerge::compareVersions;

// Components are split at dots, and a missing one counts as 0, so 1.2 equals 1.2.0. An empty one
// is text and sorts before "0", which makes "1." less than "1". Two components that both fit a
// signed 64-bit number compare by value; otherwise both compare as text.
TEST(ModelVersions, CompareNumbersByValueAndOtherComponentsAsComposedText) {
  const auto less = std::strong_ordering::less;
  const auto same = std::strong_ordering::equal;
  const auto greater = std::strong_ordering::greater;
  struct Case {
    std::string lhs;
    std::string rhs;
    std::strong_ordering order;
  };
  // Composing matters for order too: é as one code point (U+00E9) sorts after "f", but split into
  // "e" plus an accent it would sort before. The last pair is U+FF21 and U+1F600; in UTF-16 the
  // second starts with a surrogate, 0xD83D, and would sort first.
  const Case cases[] = {
      {"1.2", "1.10", less},
      {"1.10", "1.9", greater},
      {"1.2", "1.2.0", same},
      {"01.2", "1.2", same},
      {"+1", "1", same},
      {"1.0", "1.0.1", less},
      {"-1", "0", less},
      {"1.0-beta", "1.0", greater},
      {"1.a", "1.b", less},
      {"1.a", "1.10", greater},
      {"", "0", less},
      {"", "", same},
      {"1..2", "1.0.2", less},
      {"1.", "1", less},
      {std::string(20, '9'), "1", greater},  // past 64 bits: text, and "9" sorts after "1"
      {std::string(20, '9'), "99999999999999999999", same},
      {"9223372036854775807", "-9223372036854775808", greater},
      {"+-1", "0", less},               // no number: "+" (U+002B) sorts before "0"
      {" 1", "1", less},                // a blank makes it text
      {"\xC3\xA9", "e\xCC\x81", same},  // precomposed and decomposed e acute
      {"1.\xC3\xA9", "1.f", greater},
      {"\xEF\xBC\xA1", "\xF0\x9F\x98\x80", less},  // code-point order, not UTF-16
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareVersions(c.lhs, c.rhs), c.order) << c.lhs << " vs " << c.rhs;
    // Swapping the sides must flip the result and keep equality, so each pair is checked in both
    // directions.
    const auto reversed = c.order == less ? greater : (c.order == greater ? less : same);
    EXPECT_EQ(compareVersions(c.rhs, c.lhs), reversed) << c.rhs << " vs " << c.lhs;
  }
}

// A held lock wins over everything. After that, only a beaconry install with a known version is
// compared; all other installs are installedUnverified, even a manual 9.0. The comparison is
// against minVersion if there is one, otherwise against the catalogue's 2.0: with 1.5 installed, a
// minimum of 1.0 gives installed, while 1.6 or no minimum gives updateAvailable.
TEST(ModelStates, InstallStateRule) {
  using Local = ModelCatalogMerge::Local;
  using S = ModelReceipt::Source;
  struct Case {
    // Empty means no local install. That differs from a Local whose two fields are empty, which
    // still counts as installed but unverified.
    std::optional<Local> local;
    bool lockHeld;
    std::optional<std::string> minVersion;
    ModelState expected;
  };
  const Case cases[] = {
      {std::nullopt, true, std::nullopt, ModelState::downloading(std::nullopt)},
      {Local{S::beaconry, "2.0"}, true, std::nullopt, ModelState::downloading(std::nullopt)},
      {std::nullopt, false, std::nullopt, ModelState::available()},
      {Local{S::beaconry, "1.5"}, false, "1.0", ModelState::installed()},
      {Local{S::beaconry, "1.5"}, false, std::nullopt, ModelState::updateAvailable()},
      {Local{S::beaconry, "2.0.0"}, false, std::nullopt, ModelState::installed()},
      {Local{S::beaconry, "1.5"}, false, "1.6", ModelState::updateAvailable()},
      {Local{S::beaconry, std::nullopt}, false, std::nullopt, ModelState::installedUnverified()},
      {Local{S::manual, "9.0"}, false, std::nullopt, ModelState::installedUnverified()},
      {Local{S::legacy, "2.0"}, false, std::nullopt, ModelState::installedUnverified()},
      {Local{std::nullopt, std::nullopt}, false, std::nullopt, ModelState::installedUnverified()},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(ModelCatalogMerge::state(c.local, c.lockHeld, "2.0", c.minVersion), c.expected) << "case " << i;
  }
}

TEST(ModelStates, TokensInstalledFlagsAndPayloads) {
  const std::pair<ModelState, std::string_view> states[] = {
      {ModelState::downloading(0.5), "downloading"},
      {ModelState::paused(0.25), "paused"},
      {ModelState::resuming(0.25), "resuming"},
      {ModelState::failed(ModelInstallError::busy()), "failed"},
      {ModelState::insufficientSpace(5), "insufficient_space"},
      {ModelState::available(), "available"},
      {ModelState::verifying(), "verifying"},
      {ModelState::installed(), "installed"},
      {ModelState::installedUnverified(), "installed_unverified"},
      {ModelState::updateAvailable(), "update_available"},
      {ModelState::unsupported(), "unsupported"},
  };
  // The expected flag is derived from the token, so exactly three states count as installed. An
  // available update is one of them, since the older version is still there.
  for (const auto& [state, token] : states) {
    EXPECT_EQ(state.token(), token);
    EXPECT_EQ(state.isInstalled(),
              token == "installed" || token == "installed_unverified" || token == "update_available")
        << token;
  }
  // Unknown progress is not the same as zero progress. Equality covers both the kind of state and
  // its payload, as the next two checks show.
  EXPECT_NE(ModelState::downloading(std::nullopt), ModelState::downloading(0.0));
  EXPECT_NE(ModelState::paused(0.25), ModelState::resuming(0.25));
  EXPECT_NE(ModelState::failed(ModelInstallError::http(404)),
            ModelState::failed(ModelInstallError::http(403)));
  EXPECT_EQ(ModelState::insufficientSpace(5).bytesNeeded(), 5);
}

TEST(ModelInstall, ErrorCodesAndProgressFraction) {
  // Only the http code carries its number, even when that is 0; the network error leaves its -1001
  // out of the code.
  const std::pair<ModelInstallError, std::string> codes[] = {
      {ModelInstallError::insufficientSpace(10, 3), "insufficient_space"},
      {ModelInstallError::checksum("weights/a.bin"), "checksum"},
      {ModelInstallError::http(404), "http_404"},
      {ModelInstallError::http(0), "http_0"},
      {ModelInstallError::network(-1001), "network"},
      {ModelInstallError::busy(), "busy"},
      {ModelInstallError::linkExpired(), "link_expired"},
      {ModelInstallError::notOffered(), "not_offered"},
      {ModelInstallError::inUse(), "in_use"},
      {ModelInstallError::storage(), "storage"},
      {ModelInstallError::cancelled(), "cancelled"},
  };
  for (const auto& [error, code] : codes) EXPECT_EQ(error.code(), code);
  EXPECT_EQ(ModelInstallError::checksum("a"), ModelInstallError::checksum("a"));
  // Both have the code "checksum", yet they differ: equality looks at the payload and not only at
  // the code.
  EXPECT_NE(ModelInstallError::checksum("a"), ModelInstallError::checksum("b"));
  EXPECT_NE(ModelInstallError::insufficientSpace(10, 3), ModelInstallError::insufficientSpace(10, 4));

  // The pairs are bytes done and total. A total of zero or less counts as complete, which also
  // avoids dividing by zero, and 15 of 10 is capped at 1.0.
  const std::pair<ModelInstallProgress, double> fractions[] = {
      {{0, 0}, 1.0},  {{5, -1}, 1.0},  {{0, 10}, 0.0},
      {{5, 10}, 0.5}, {{15, 10}, 1.0}, {{INT64_MAX, INT64_MAX}, 1.0},
  };
  for (const auto& [progress, fraction] : fractions) EXPECT_DOUBLE_EQ(progress.fraction(), fraction);
}

}  // namespace
}  // namespace beaconry
