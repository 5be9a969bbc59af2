// Update configuration: origin, version and architecture rules, the feed address, and the
// configuration read from the bundle and the system files.
#include "Updates/UpdateConfiguration.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <fstream>

#include "Support/Encoding.h"

namespace beaconry {
namespace {

const Uuid project = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const Uuid environment = *Uuid::parse("0B1E2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");

bool accepted(const std::string& origin, const std::string& architecture, const std::string& version,
              bool allowLocalhost) {
  try {
    UpdateConfiguration(origin, project, environment, architecture, version, allowLocalhost);
    return true;
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), make_error_code(ConfigurationError::invalid));
    return false;
  }
}

TEST(UpdateConfiguration, ValidatesOriginArchitectureAndVersion) {
  struct Case {
    const char* origin;
    const char* architecture;
    const char* version;
    bool allowLocalhost;
    bool passes;
  };
  const Case cases[] = {
      {"https://u.example", "arm64", "15.1.0", false, true},
      {"https://u.example/", "x64", "100.20.3", false, true},
      {"https://u.example:8443", "universal", "15.1.0", false, true},
      {"https://u.example/updates", "arm64", "15.1.0", false, false},
      {"https://u.example/?a=1", "arm64", "15.1.0", false, false},
      {"https://u.example/?", "arm64", "15.1.0", false, false},
      {"https://u.example/#top", "arm64", "15.1.0", false, false},
      {"https://someone@u.example", "arm64", "15.1.0", false, false},
      {"https://someone:secret@u.example", "arm64", "15.1.0", false, false},
      {"not a url", "arm64", "15.1.0", false, false},
      {"ftp://u.example", "arm64", "15.1.0", true, false},
      {"http://localhost", "arm64", "15.1.0", false, false},
      {"http://localhost", "arm64", "15.1.0", true, true},
      {"http://127.0.0.1:8080/", "arm64", "15.1.0", true, true},
      {"http://[::1]:8080", "arm64", "15.1.0", false, false},
      {"http://[::1]:8080", "arm64", "15.1.0", true, true},
      {"http://u.example", "arm64", "15.1.0", true, false},
      {"https://localhost", "arm64", "15.1.0", false, true},
      {"https://u.example", "arm64e", "15.1.0", false, false},
      {"https://u.example", "x86_64", "15.1.0", false, false},
      {"https://u.example", "arm64", "15.1", false, false},
      {"https://u.example", "arm64", "15.1.0.2", false, false},
      {"https://u.example", "arm64", "1000.0.0", false, false},
      {"https://u.example", "arm64", "15.a.0", false, false},
      {"https://u.example", "arm64", "15.1.0\n", false, false},
      {"https://u.example", "arm64", "15..0", false, false},
      {"https://u.example", "arm64", "\xd9\xa1.1.0", false, false},  // an Arabic-Indic digit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accepted(c.origin, c.architecture, c.version, c.allowLocalhost), c.passes)
        << c.origin << " " << c.architecture << " " << c.version << " allowLocalhost " << c.allowLocalhost;
  }
}

TEST(UpdateConfiguration, FeedAddressHasOneSlashAfterTheOriginAndLowerCaseIds) {
  const std::string expected =
      "https://u.example/api/v1/updates/6f9619ff-8b86-d011-b42d-00c04fc964ff/"
      "0b1e2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d/beta/linux/arm64/15.1.0/appcast.xml";
  for (const char* origin : {"https://u.example", "https://u.example/"}) {
    const UpdateConfiguration configuration(origin, project, environment, "arm64", "15.1.0", false);
    EXPECT_EQ(configuration.feed(UpdateConfiguration::Channel::beta), expected) << origin;
  }
}

TEST(UpdateConfiguration, ChannelsMatchTheirRawValueExactly) {
  EXPECT_EQ(UpdateConfiguration::channel("beta"), UpdateConfiguration::Channel::beta);
  EXPECT_EQ(UpdateConfiguration::channel("pilot"), UpdateConfiguration::Channel::pilot);
  EXPECT_EQ(UpdateConfiguration::channel("Beta"), std::nullopt);
  EXPECT_EQ(UpdateConfiguration::channel(""), std::nullopt);
}

class BundledConfiguration : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("updates-config-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "etc");
    write("etc/debian_version", "12.4\n");
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  void write(const std::string& name, const std::string& text) { std::ofstream(root / name) << text; }

  std::optional<UpdateConfiguration> bundled(std::map<std::string, std::string> variables = {},
                                             bool overrides = false) {
    return UpdateConfiguration::bundled(MemoryBundleInfo(values), overrides,
                                        HostEnvironment::withVariables(std::move(variables), root));
  }

  static std::string key(std::size_t bytes) { return base64Encode(std::vector<std::uint8_t>(bytes, 7)); }

  std::filesystem::path root;
  nlohmann::json values = {{"BeaconryUpdateOrigin", "https://u.example"},
                           {"BeaconryProjectID", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                           {"BeaconryEnvironmentID", "0b1e2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"},
                           {"BeaconryUpdatePublicKey", key(32)}};
};

TEST_F(BundledConfiguration, ReadsTheBundleTheSystemVersionAndTheProcessor) {
  const auto configuration = bundled();
  ASSERT_TRUE(configuration);
  EXPECT_EQ(configuration->origin(), "https://u.example");
  EXPECT_EQ(configuration->projectId(), project);
  EXPECT_EQ(configuration->environmentId(), environment);
  EXPECT_EQ(configuration->osVersion(), "12.4.0");
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  EXPECT_EQ(configuration->architecture(), UpdatePlatform::architectureToken(names.machine).value_or("none"));
}

TEST_F(BundledConfiguration, MissingOrRefusedValuesGiveNoConfiguration) {
  const std::pair<const char*, nlohmann::json> cases[] = {
      {"BeaconryUpdatePublicKey", nullptr},
      {"BeaconryUpdatePublicKey", 42},
      {"BeaconryUpdatePublicKey", key(31)},
      {"BeaconryUpdatePublicKey", key(33)},
      {"BeaconryUpdatePublicKey", "not base64!"},
      {"BeaconryProjectID", "6F9619FF8B86D011B42D00C04FC964FF"},
      {"BeaconryEnvironmentID", "{0b1e2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"},
      {"BeaconryUpdateOrigin", nullptr},
      {"BeaconryUpdateOrigin", "http://localhost:8080"},
      {"BeaconryUpdateOrigin", "https://u.example/updates"},
  };
  const auto complete = values;
  for (const auto& [name, value] : cases) {
    values = complete;
    if (value.is_null()) {
      values.erase(name);
    } else {
      values[name] = value;
    }
    EXPECT_FALSE(bundled()) << name << " = " << value.dump();
  }
}

TEST_F(BundledConfiguration, OverridesCountOnlyWhenAllowed) {
  const std::map<std::string, std::string> variables = {
      {"BEACONRY_UPDATE_ORIGIN", "http://[::1]:8080"},
      {"BEACONRY_PROJECT_ID", "00000000-0000-4000-8000-000000000001"}};
  const auto ignored = bundled(variables, false);
  ASSERT_TRUE(ignored);
  EXPECT_EQ(ignored->origin(), "https://u.example");
  EXPECT_EQ(ignored->projectId(), project);

  const auto taken = bundled(variables, true);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->origin(), "http://[::1]:8080");
  EXPECT_EQ(taken->projectId().text(), "00000000-0000-4000-8000-000000000001");

  // Present but empty still wins, and then fails.
  EXPECT_FALSE(bundled({{"BEACONRY_ENVIRONMENT_ID", ""}}, true));
  // The key is never taken from the environment.
  values.erase("BeaconryUpdatePublicKey");
  EXPECT_FALSE(bundled({{"BeaconryUpdatePublicKey", key(32)}}, true));
}

TEST_F(BundledConfiguration, SystemVersionFromTheDistributionFiles) {
  struct Case {
    const char* debian;     // nullptr: no file
    const char* osRelease;  // nullptr: no file
    std::optional<std::string> version;
  };
  const Case cases[] = {
      {"12.4\n", nullptr, "12.4.0"},
      {"12\n", nullptr, "12.0.0"},
      {"11.7.1.5\n", nullptr, "11.7.1"},
      {"bookworm/sid\n", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"13\"\n", "13.0.0"},
      {"bookworm/sid\n", nullptr, std::nullopt},
      {nullptr, "VERSION_ID=24.04\n", "24.04.0"},
      {nullptr, "ID=arch\n", std::nullopt},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(root / "etc/debian_version");
    std::filesystem::remove(root / "etc/os-release");
    if (c.debian) write("etc/debian_version", c.debian);
    if (c.osRelease) write("etc/os-release", c.osRelease);
    EXPECT_EQ(UpdatePlatform::systemVersion(root), c.version) << (c.debian ? c.debian : "-");
    EXPECT_EQ(bundled().has_value(), c.version.has_value());
  }
}

TEST(UpdatePlatform, ArchitectureTokens) {
  EXPECT_EQ(UpdatePlatform::architectureToken("x86_64"), "x64");
  EXPECT_EQ(UpdatePlatform::architectureToken("aarch64"), "arm64");
  EXPECT_EQ(UpdatePlatform::architectureToken("riscv64"), std::nullopt);
}

}  // namespace
}  // namespace beaconry
