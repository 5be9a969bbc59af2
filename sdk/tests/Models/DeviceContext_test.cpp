// DeviceContext: locale and time-zone identifiers from fixture environments and roots.
#include "Models/DeviceContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "support/TestSupport.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;

// Checks how a locale and a time zone are worked out from environment variables and from files
// under a root folder. fixture() stands in for the host: it answers variable lookups from a map
// and supplies the root, so the real environment does not affect the results. The locale test
// needs variables only, while the time-zone test also builds "etc" in a temporary folder.
HostEnvironment fixture(std::map<std::string, std::string> variables, fs::path root = "/nonexistent-root") {
  // The map is captured by copy because the function outlives this call; a reference to the
  // parameter would dangle.
  return {[variables](const char* name) -> std::optional<std::string> {
            const auto it = variables.find(name);
            // An unset variable gives no value, which stays distinct from one set to empty text.
            if (it == variables.end()) return std::nullopt;
            return it->second;
          },
          std::move(root)};
}

TEST(DeviceContext, LocaleFromTheFirstNonEmptyVariable) {
  struct Case {
    std::map<std::string, std::string> variables;
    std::optional<std::string> expected;
  };
  // LC_ALL comes before LC_MESSAGES, and that before LANG; empty ones are skipped. The encoding
  // and the "@" part are dropped, and case is put right, so "EN_us" gives "en-US". C and POSIX
  // name no locale, and POSIX in LC_ALL still stops the search before LANG.
  const Case cases[] = {
      {{{"LANG", "en_US.UTF-8"}}, "en-US"},
      {{{"LANG", "de_DE.UTF-8@euro"}}, "de-DE"},
      {{{"LANG", "pt"}}, "pt"},
      {{{"LANG", "es_419.UTF-8"}}, "es-419"},
      {{{"LANG", "EN_us"}}, "en-US"},
      {{{"LC_ALL", "fr_FR.UTF-8"}, {"LC_MESSAGES", "it_IT"}, {"LANG", "en_US"}}, "fr-FR"},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "it_IT"}, {"LANG", "en_US"}}, "it-IT"},
      {{{"LC_ALL", ""}, {"LANG", "nl_BE"}}, "nl-BE"},
      {{{"LANG", "C"}}, std::nullopt},
      {{{"LANG", "C.UTF-8"}}, std::nullopt},
      {{{"LC_ALL", "POSIX"}, {"LANG", "en_US"}}, std::nullopt},  // the first non-empty decides
      {{{"LANG", "en_US\n"}}, std::nullopt},
      {{{"LANG", "e_US"}}, std::nullopt},
      {{{"LANG", "en_US-toolongregion"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeviceContext::currentLocale(fixture(c.variables)), c.expected)
        << (c.variables.empty() ? "(none)" : c.variables.rbegin()->second);
  }
}

class TimeZone : public ::testing::Test {
 protected:
  // Neither a symbolic link nor a file can be created in a folder that does not exist.
  void SetUp() override { fs::create_directories(root_ / "etc"); }

  test::TemporaryFolder folder_;
  fs::path root_ = folder_.path();
};

TEST_F(TimeZone, FromTzThenTheLocaltimeLinkThenTheTimezoneFile) {
  // 5 + 30 + 1 + 29 = 65 characters. It has three parts, like the accepted Buenos Aires name, so
  // the number of parts is not why it is refused.
  const std::string sixtyFive = "Area/" + std::string(30, 'b') + "/" + std::string(29, 'c');
  ASSERT_EQ(sixtyFive.size(), 65u);
  struct Case {
    std::optional<std::string> tz;
    std::optional<std::string> link;
    std::optional<std::string> file;
    std::optional<std::string> expected;
  };
  // A leading colon in TZ is dropped, and a path is cut after "zoneinfo/". Empty TZ text moves on
  // to the link, and a link that leads elsewhere moves on to the file. The line break that ends
  // the file is trimmed, but one inside TZ makes the name unusable, as do an offset rule such as
  // "<+03>-3" and a name of four parts.
  const Case cases[] = {
      {"Europe/Berlin", "/usr/share/zoneinfo/Asia/Tokyo", std::nullopt, "Europe/Berlin"},
      {":America/Argentina/Buenos_Aires", std::nullopt, std::nullopt, "America/Argentina/Buenos_Aires"},
      {":/usr/share/zoneinfo/Etc/GMT+3", std::nullopt, std::nullopt, "Etc/GMT+3"},
      {"UTC", std::nullopt, std::nullopt, "UTC"},
      {"", "../usr/share/zoneinfo/Asia/Tokyo", std::nullopt, "Asia/Tokyo"},
      {std::nullopt, "/usr/share/zoneinfo/America/Argentina/Buenos_Aires", "Europe/Paris\n",
       "America/Argentina/Buenos_Aires"},
      {std::nullopt, std::nullopt, "Europe/Paris\n", "Europe/Paris"},
      {std::nullopt, "/etc/some-other-file", "Europe/Paris\n", "Europe/Paris"},
      {sixtyFive, std::nullopt, std::nullopt, std::nullopt},
      {"Europe/Berlin\n", std::nullopt, std::nullopt, std::nullopt},
      {"<+03>-3", std::nullopt, std::nullopt, std::nullopt},
      {"A/B/C/D", std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Removes the link itself and not its target, and does nothing if the row before made none.
    fs::remove(root_ / "etc/localtime");
    fs::remove(root_ / "etc/timezone");
    // A link can be made without its target existing, so the zone name has to come from the link's
    // text.
    if (c.link) fs::create_symlink(*c.link, root_ / "etc/localtime");
    if (c.file) std::ofstream(root_ / "etc/timezone") << *c.file;
    std::map<std::string, std::string> variables;
    if (c.tz) variables["TZ"] = *c.tz;
    EXPECT_EQ(DeviceContext::currentTimeZone(fixture(variables, root_)), c.expected)
        << c.tz.value_or("(no TZ)") << " | " << c.link.value_or("(no link)");
  }
}

}  // namespace
}  // namespace beaconry
