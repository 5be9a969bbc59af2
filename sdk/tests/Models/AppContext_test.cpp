// AppContext: its JSON form and the host's version read from fixture roots.
#include "Models/AppContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;

// Checks that an AppContext survives the trip to JSON and back, which inputs its decoder refuses,
// and how the host version is read. The HostVersion fixture writes small "etc" folders under a
// temporary root, so the expected versions do not depend on the machine; only the last test asks
// the real host.
TEST(AppContext, JsonRoundTripsAndAlwaysSaysLinux) {
  const AppContext context("1.4.0", "140", "x86_64", "12.5");
  EXPECT_EQ(context.platform, "linux");
  EXPECT_EQ(
      dumpJson(context.toJson()),
      R"({"appVersion":"1.4.0","appBuild":"140","platform":"linux","architecture":"x86_64","osVersion":"12.5"})");
  EXPECT_EQ(AppContext::fromJson(context.toJson()), context);
}

TEST(AppContext, DecodingNeedsAllFiveStrings) {
  const auto decode = [](const char* text) {
    return test::thrownCode([&] { AppContext::fromJson(parseJson(text)); });
  };
  // Here osVersion is missing. The next case has all five keys, but a number for appBuild, which
  // is not converted to text.
  EXPECT_EQ(decode(R"({"appVersion":"1","appBuild":"1","platform":"linux","architecture":"x86_64"})"),
            DecodingError::keyNotFound);
  EXPECT_EQ(
      decode(R"({"appVersion":"1","appBuild":1,"platform":"linux","architecture":"x","osVersion":"1"})"),
      DecodingError::typeMismatch);
  EXPECT_EQ(decode("[]"), DecodingError::typeMismatch);
  // Another platform name is no decoding error, and neither is an unknown key.
  EXPECT_EQ(decode(R"({"appVersion":"1","appBuild":"1","platform":"macos","architecture":"arm64",)"
                   R"("osVersion":"15.3","extra":true})"),
            std::error_code());
}

class HostVersion : public ::testing::Test {
 protected:
  // The "etc" folder must exist first: a file stream does not create folders, and it fails without
  // throwing.
  void write(const char* name, const std::string& text) { std::ofstream(root_ / "etc" / name) << text; }

  // Must stay declared before root_, which is initialised from it.
  test::TemporaryFolder folder_;
  fs::path root_ = folder_.path();
};

TEST_F(HostVersion, TakesTheFirstTwoNumbersFromTheFirstFileThatHasThem) {
  struct Case {
    std::optional<std::string> debian;
    std::optional<std::string> osRelease;
    std::string expected;
  };
  // The Debian file comes first, but "trixie/sid" holds no number, so os-release decides. A third
  // number is dropped (15.3.1 to 15.3), a missing second one becomes 0, and "0.0" means neither
  // file helped.
  const Case cases[] = {
      {"12.5\n", "VERSION_ID=\"12\"\n", "12.5"},
      {"15.3.1\n", std::nullopt, "15.3"},
      {"12\n", std::nullopt, "12.0"},
      {"trixie/sid\n", "NAME=\"Debian\"\nVERSION_ID=\"13\"\n", "13.0"},
      {std::nullopt, "ID=ubuntu\nVERSION_ID=\"24.04\"\nVERSION=\"24.04 LTS\"\n", "24.04"},
      {std::nullopt, "VERSION_ID=40", "40.0"},
      {std::nullopt, "VERSION_ID='3.19.1'\n", "3.19"},
      {std::nullopt, "ID=arch\n", "0.0"},
      {"", "", "0.0"},
      {std::nullopt, std::nullopt, "0.0"},
  };
  for (const auto& c : cases) {
    fs::create_directories(root_ / "etc");
    // The rows share one folder, so files of the row before must go. Removing a file that is not
    // there is no error.
    fs::remove(root_ / "etc/debian_version");
    fs::remove(root_ / "etc/os-release");
    if (c.debian) write("debian_version", *c.debian);
    if (c.osRelease) write("os-release", *c.osRelease);
    EXPECT_EQ(AppContext::hostOsVersion(root_), c.expected)
        << c.debian.value_or("(none)") << " | " << c.osRelease.value_or("(none)");
  }
}

TEST(AppContext, HostFactsOfThisMachineAreUsable) {
  EXPECT_FALSE(AppContext::hostArchitecture().empty());
  // Checks the form only, since the version differs by machine; the fallback "0.0" also has a dot.
  EXPECT_NE(AppContext::hostOsVersion().find('.'), std::string::npos);
}

}  // namespace
}  // namespace beaconry
