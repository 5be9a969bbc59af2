// Device profile and state: fixture trees of /proc, /sys and /etc, the property checks, the one-time
// probe and the real machine.
#include "Models/DeviceProfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <limits>
#include <thread>
#include <vector>

#include "Models/DeviceState.h"
#include "Models/EventRules.h"
#include "Support/JsonRecord.h"
#include "Support/Text.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

namespace fs = std::filesystem;

// A root folder the test fills with the host files a machine would have.
class FakeHost {
 public:
  const fs::path& root() const { return folder_.path(); }

  // Writes the text under root(), replacing a file already there. The parent folders are made
  // first because an ofstream does not create them, and returning the host lets calls be chained.
  FakeHost& file(const fs::path& relative, std::string_view text) {
    const fs::path path = root() / relative;
    fs::create_directories(path.parent_path());
    // Binary mode and the view's own length keep line feeds, ill-formed bytes and an embedded NUL
    // as given. The temporary stream closes at the end of the statement, so the text can be read
    // as soon as file() returns.
    std::ofstream(path, std::ios::binary) << text;
    return *this;
  }
  // Makes an empty folder, which also lets a test put a directory where the probe expects a
  // readable file.
  FakeHost& folder(const fs::path& relative) {
    fs::create_directories(root() / relative);
    return *this;
  }
  // CPU `cpu` as thread of physical core `core` in package 0.
  FakeHost& cpu(int cpu, int core, int package = 0) {
    const fs::path topology = fs::path("sys/devices/system/cpu") / ("cpu" + std::to_string(cpu)) / "topology";
    file(topology / "core_id", std::to_string(core) + "\n");
    return file(topology / "physical_package_id", std::to_string(package) + "\n");
  }
  // An absent `online` or `scope` writes no file at all, which differs from writing 0 or an empty
  // scope. The battery cases depend on that difference.
  FakeHost& supply(const std::string& name, std::string_view type, std::optional<int> online,
                   std::optional<std::string_view> scope = std::nullopt) {
    const fs::path folder = fs::path("sys/class/power_supply") / name;
    file(folder / "type", std::string(type) + "\n");
    if (online) file(folder / "online", std::to_string(*online) + "\n");
    if (scope) file(folder / "scope", std::string(*scope) + "\n");
    return *this;
  }
  // A zone at `milliDegrees` with trips of the given types and temperatures.
  FakeHost& zone(int index, int milliDegrees, const std::vector<std::pair<std::string, int>>& trips) {
    const fs::path folder = fs::path("sys/class/thermal") / ("thermal_zone" + std::to_string(index));
    file(folder / "temp", std::to_string(milliDegrees) + "\n");
    // Type and temperature of a trip belong together only through the shared index in their file
    // names, so both are written from the same i.
    for (std::size_t i = 0; i < trips.size(); ++i) {
      const std::string stem = "trip_point_" + std::to_string(i);
      file(folder / (stem + "_type"), trips[i].first + "\n");
      file(folder / (stem + "_temp"), std::to_string(trips[i].second) + "\n");
    }
    return *this;
  }

 private:
  test::TemporaryFolder folder_;
};

// Builds two processor blocks. The second has a fixed model name, so a probe that took the last
// match instead of the first would report "Second Processor" and fail the tests that compare the
// chip.
std::string cpuinfo(std::string_view modelNameLine) {
  return "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\n" + std::string(modelNameLine) +
         "\nstepping\t: 3\n\nprocessor\t: 1\nmodel name\t: Second Processor\n";
}

TEST(DeviceProfile, HybridLaptopOnBattery) {
  FakeHost host;
  host.file("proc/cpuinfo", cpuinfo("model name\t: 12th Gen Intel(R) Core(TM) i7-1260P  "))
      .file("proc/meminfo", "MemTotal:       16303452 kB\nMemFree:         1000000 kB\n")
      .file("sys/class/dmi/id/product_name", "20XW0055GE\n")
      .file("etc/debian_version", "12.5\n")
      .file("sys/devices/cpu_core/cpus", "0-7\n")
      .file("sys/devices/cpu_atom/cpus", "8-15\n")
      .supply("AC", "Mains", 0)
      .supply("BAT0", "Battery", std::nullopt, "System")
      .supply("hidpp_battery_0", "Battery", std::nullopt, "Device")
      .file("sys/firmware/acpi/platform_profile", "low-power\n")
      .zone(0, 50'000, {{"passive", 95'000}, {"critical", 105'000}});
  // Gives core ids 0, 0, 4, 4, 8, 8, 12, 12. The gaps mean that only counting distinct ids yields
  // 4; taking the highest id plus one would yield 13.
  for (int cpu = 0; cpu < 8; ++cpu) host.cpu(cpu, cpu / 2 * 4);  // four cores of two threads
  // Ids run from 16 to 23, clear of the ids 0 to 12 above, so no efficiency core merges with a
  // performance core in the same package.
  for (int cpu = 8; cpu < 16; ++cpu) host.cpu(cpu, 8 + cpu);     // eight single-thread cores

  const DeviceProfile profile = DeviceProfile::probe(host.root());
  DeviceProfile expected;
  // The profile keeps the two trailing blanks of the brand as read. Trimming happens later in
  // properties(), where the expected chip below ends at "1260P".
  expected.chip = "12th Gen Intel(R) Core(TM) i7-1260P  ";
  expected.model = "20XW0055GE";
  expected.memoryGB = 16;  // 15.55 GiB
  expected.performanceCores = 4;
  expected.efficiencyCores = 8;
  expected.osBuild = "12.5";
  expected.translated = false;
  EXPECT_EQ(profile, expected);
  EXPECT_EQ(profile.properties(), (PropertyMap{
                                      {"$device_chip", "12th Gen Intel(R) Core(TM) i7-1260P"},
                                      {"$device_model", "20XW0055GE"},
                                      {"$device_memory_gb", 16},
                                      {"$device_perf_cores", 4},
                                      {"$device_eff_cores", 8},
                                      {"$device_os_build", "12.5"},
                                      {"$device_translated", false},
                                  }));

  // The same tree serves both probes. 50 degrees is below the passive trip at 95, "low-power" sets
  // the low-power flag, and the offline mains with BAT0 means battery. The "Device" battery
  // belongs to a peripheral and does not count.
  const DeviceState state = DeviceState::current(host.root());
  EXPECT_EQ(state, (DeviceState{DeviceState::Thermal::nominal, true, true}));
  EXPECT_EQ(state.properties(),
            (PropertyMap{
                {"$device_thermal", "nominal"}, {"$device_low_power", true}, {"$device_on_battery", true}}));
}

TEST(DeviceProfile, DesktopWithoutDmiOrPowerSupplies) {
  FakeHost host;
  // With no debian_version the build comes from VERSION_ID, without its quotes. 32,768,000 kB is
  // 31.25 GiB and rounds to 31. The cpufreq folder and the online file sit beside the cpuN folders
  // and must not be counted as CPUs.
  host.file("proc/cpuinfo", cpuinfo("model name\t: AMD Ryzen 7 5800X 8-Core Processor"))
      .file("proc/meminfo", "MemTotal:       32768000 kB\n")
      .file("etc/os-release", "NAME=\"Ubuntu\"\nVERSION_ID=\"24.04\"\n")
      .file("sys/firmware/acpi/platform_profile", "balanced\n")
      .folder("sys/devices/system/cpu/cpufreq")
      .file("sys/devices/system/cpu/online", "0-3\n");
  // Core ids alternate 0, 1, 0, 1, so the threads of a core are not neighbours and the count has
  // to compare all ids, not just adjacent ones.
  for (int cpu = 0; cpu < 4; ++cpu) host.cpu(cpu, cpu % 2);  // two cores of two threads

  const DeviceProfile profile = DeviceProfile::probe(host.root());
  EXPECT_EQ(profile.model, std::nullopt);
  EXPECT_EQ(profile.performanceCores, 2);
  // Without the cpu_core and cpu_atom lists there is no split into kinds: the two cores all count
  // as performance cores and the efficiency count is absent, not zero.
  EXPECT_EQ(profile.efficiencyCores, std::nullopt);
  EXPECT_EQ(profile.osBuild, "24.04");
  EXPECT_EQ(profile.properties(), (PropertyMap{
                                      {"$device_chip", "AMD Ryzen 7 5800X 8-Core Processor"},
                                      {"$device_memory_gb", 31},
                                      {"$device_perf_cores", 2},
                                      {"$device_os_build", "24.04"},
                                      {"$device_translated", false},
                                  }));
  // No power supply means the battery state is unknown, so its key is left out. The low-power flag
  // is present as false because "balanced" is a readable profile.
  EXPECT_EQ(DeviceState::current(host.root()).properties(),
            (PropertyMap{{"$device_thermal", "nominal"}, {"$device_low_power", false}}));
}

// Probing and reporting are separate steps: probe() records what the host says, and properties()
// drops a value that breaks its rule. Both are checked on the same profile, so a rule moved into
// the probe would show up here.
TEST(DeviceProfile, FactsThatFailTheirChecksStayInTheProfileButNotInTheProperties) {
  struct Case {
    const char* what;
    std::string modelNameLine;
    std::string productName;
    std::optional<std::string> chip;
    std::optional<std::string> model;
  };
  // The chip and model columns hold what the profile keeps. The NUL case passes length 22 because
  // the string would otherwise end at the NUL; the chip then stops there. The byte FF becomes
  // U+FFFD, which the property check refuses. Of the two line feeds after "X1" only one is
  // removed, so the model keeps the other and is not reported.
  const Case cases[] = {
      {"a brand with @", "model name\t: Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz", "X1\n",
       "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz", "X1"},
      {"an empty brand", "model name\t:", "X1\n", "", "X1"},
      {"a NUL in the brand", std::string("model name\t: AMD\0 junk", 22), "X1\n", "AMD", "X1"},
      {"ill-formed UTF-8", "model name\t: AMD \xFF", "X1\n", "AMD \xEF\xBF\xBD", "X1"},
      {"a product name with spaces", "model name\t: AMD", "ThinkPad X1 Carbon\n", "AMD",
       "ThinkPad X1 Carbon"},
      {"a product name ending in a line break", "model name\t: AMD", "X1\n\n", "AMD", "X1\n"},
  };
  for (const auto& c : cases) {
    FakeHost host;
    host.file("proc/cpuinfo", c.modelNameLine + "\n").file("sys/class/dmi/id/product_name", c.productName);
    const DeviceProfile profile = DeviceProfile::probe(host.root());
    EXPECT_EQ(profile.chip, c.chip) << c.what;
    EXPECT_EQ(profile.model, c.model) << c.what;
    const PropertyMap properties = profile.properties();
    // "AMD" and "X1" are the only values in the table that pass the property checks, so comparing
    // with them says whether the key must be there.
    EXPECT_EQ(properties.contains("$device_chip"), c.chip == "AMD") << c.what;
    EXPECT_EQ(properties.contains("$device_model"), c.model == "X1") << c.what;
  }
}

TEST(DeviceProfile, MissingEmptyOrGarbledFilesGiveAbsentFacts) {
  FakeHost empty;
  DeviceProfile nothing;
  // An empty host still gives translated = false, the one fact that needs no file. All other
  // fields stay absent.
  nothing.translated = false;
  EXPECT_EQ(DeviceProfile::probe(empty.root()), nothing);
  EXPECT_EQ(DeviceState::current(empty.root()), DeviceState{});

  FakeHost garbled;
  // Each file exists but cannot be used: a reversed range, a range end too large for a CPU number,
  // words in place of numbers, an empty type, and a folder in place of platform_profile. The zone
  // has a critical trip at 1 degree, so treating the unreadable "hot" as a real reading could
  // raise the thermal state.
  garbled.file("proc/cpuinfo", "processor: 0\nflags: fpu\n")
      .file("proc/meminfo", "MemTotal:       lots kB\n")
      .file("etc/debian_version", "")
      .file("etc/os-release", "NAME=Linux\n")
      .file("sys/devices/cpu_core/cpus", "7-3\n")
      .file("sys/devices/cpu_atom/cpus", "0-99999999999\n")
      .file("sys/devices/system/cpu/cpu0/topology/core_id", "zero\n")
      .file("sys/class/thermal/thermal_zone0/temp", "hot\n")
      .file("sys/class/thermal/thermal_zone0/trip_point_0_type", "critical\n")
      .file("sys/class/thermal/thermal_zone0/trip_point_0_temp", "1000\n")
      .file("sys/class/power_supply/AC/type", "")
      .folder("sys/firmware/acpi/platform_profile");
  EXPECT_EQ(DeviceProfile::probe(garbled.root()), nothing);
  EXPECT_EQ(DeviceState::current(garbled.root()), DeviceState{});

  FakeHost overflow;
  // Twenty nines exceed even an unsigned 64-bit integer. The fact must become absent rather than
  // wrap or be clamped to a believable size.
  overflow.file("proc/meminfo", "MemTotal: 99999999999999999999 kB\n");
  EXPECT_EQ(DeviceProfile::probe(overflow.root()).memoryGB, std::nullopt);
}

TEST(DeviceState, ThermalIsTheWorstZoneAgainstItsTripPoints) {
  using T = DeviceState::Thermal;
  using Trips = std::vector<std::pair<std::string, int>>;
  const Trips laptop{{"active", 60'000}, {"passive", 90'000}, {"hot", 100'000}, {"critical", 110'000}};
  struct Case {
    std::vector<std::pair<int, Trips>> zones;
    T expected;
  };
  // A trip counts once the temperature reaches it: 90,000 against the passive trip at 90,000 is
  // already fair. Passive maps to fair, hot to serious and critical to critical. In the three-zone
  // case the worst zone stands in the middle, so neither the first nor the last zone may decide
  // alone.
  const Case cases[] = {
      {{{55'000, laptop}}, T::nominal},
      {{{65'000, laptop}}, T::nominal},  // an active trip only starts a fan
      {{{90'000, laptop}}, T::fair},
      {{{101'000, laptop}}, T::serious},
      {{{110'000, laptop}}, T::critical},
      {{{40'000, laptop}, {101'000, laptop}, {91'000, laptop}}, T::serious},
      // Unused trips carry no temperature, or one below absolute zero.
      {{{40'000, {{"critical", 0}, {"hot", -274'000}}}}, T::nominal},
      {{{40'000, {}}}, T::nominal},
  };
  for (const auto& c : cases) {
    FakeHost host;
    for (std::size_t i = 0; i < c.zones.size(); ++i)
      host.zone(static_cast<int>(i), c.zones[i].first, c.zones[i].second);
    EXPECT_EQ(DeviceState::current(host.root()).thermal, c.expected) << c.zones.front().first;
  }
  for (const auto thermal : {T::nominal, T::fair, T::serious, T::critical}) {
    const DeviceState state{thermal, false, std::nullopt};
    // Ties the reported text to the raw value for all four states, so renaming one changes what is
    // sent.
    EXPECT_EQ(state.properties().at("$device_thermal"), BeaconryValue(rawValue(thermal)));
  }
  // "hot" names a kernel trip type, not a thermal state, so it must not decode as one.
  EXPECT_EQ(fromRawValue<T>("hot"), std::nullopt);
}

TEST(DeviceState, BatteryFromThePowerSupplies) {
  struct Supply {
    const char* name;
    const char* type;
    std::optional<int> online;
    std::optional<std::string_view> scope;
  };
  struct Case {
    const char* what;
    std::vector<Supply> supplies;
    std::optional<bool> expected;
  };
  // Both Mains and USB supplies count as outside power when online. An answer of true needs a
  // system battery: an offline adapter alone, or a battery with "Device" scope, leaves the state
  // unknown.
  const Case cases[] = {
      {"none", {}, std::nullopt},
      {"mains online", {{"AC", "Mains", 1, {}}, {"BAT0", "Battery", {}, {}}}, false},
      {"usb online", {{"ucsi", "USB", 1, {}}, {"BAT0", "Battery", {}, {}}}, false},
      {"mains offline", {{"AC", "Mains", 0, {}}, {"BAT0", "Battery", {}, {}}}, true},
      {"battery only", {{"BAT1", "Battery", {}, {}}}, true},
      {"mains offline, no battery", {{"AC", "Mains", 0, {}}}, std::nullopt},
      {"only a mouse battery", {{"hid", "Battery", {}, "Device"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeHost host;
    for (const auto& s : c.supplies) host.supply(s.name, s.type, s.online, s.scope);
    EXPECT_EQ(DeviceState::current(host.root()).onBattery, c.expected) << c.what;
  }
}

// Sets one field at a time on an otherwise empty profile, so the resulting map holds either that
// one property or nothing, and a failure points at a single rule.
TEST(DeviceProfile, PropertyChecksTable) {
  struct Case {
    const char* what;
    std::function<void(DeviceProfile&)> set;
    std::optional<BeaconryValue> expected;  // the one property, or none
  };
  const std::string chip64(64, 'c');
  // Values on both sides of a limit stand together: 64 characters for the chip, 512 cores, 1,024
  // GPU cores, 4,096 for memory and working set. Blanks around the chip are trimmed, including
  // U+00A0 and U+2003, but a line break is not, so "Apple M2\n" is refused.
  const Case cases[] = {
      {"chip trimmed", [](DeviceProfile& p) { p.chip = " \t\u00A0Apple M2 Pro\u2003 "; },
       BeaconryValue("Apple M2 Pro")},
      {"chip of 64", [&](DeviceProfile& p) { p.chip = chip64; }, BeaconryValue(chip64)},
      {"chip of 65", [&](DeviceProfile& p) { p.chip = chip64 + "c"; }, std::nullopt},
      {"comma in the chip", [](DeviceProfile& p) { p.chip = "Apple M2, Pro"; }, std::nullopt},
      {"chip ending in a line break", [](DeviceProfile& p) { p.chip = "Apple M2\n"; }, std::nullopt},
      {"chip of blanks", [](DeviceProfile& p) { p.chip = "  "; }, std::nullopt},
      {"model", [](DeviceProfile& p) { p.model = "Mac14,6"; }, BeaconryValue("Mac14,6")},
      {"space in the model", [](DeviceProfile& p) { p.model = "Mac 14"; }, std::nullopt},
      {"model ending in a line break", [](DeviceProfile& p) { p.model = "Mac14,6\n"; }, std::nullopt},
      {"model of 33", [](DeviceProfile& p) { p.model = std::string(33, 'm'); }, std::nullopt},
      {"build", [](DeviceProfile& p) { p.osBuild = "24D70"; }, BeaconryValue("24D70")},
      {"hyphen in the build", [](DeviceProfile& p) { p.osBuild = "24D70-a"; }, std::nullopt},
      {"memory 4,096", [](DeviceProfile& p) { p.memoryGB = 4'096; }, BeaconryValue(4'096)},
      {"memory 4,097", [](DeviceProfile& p) { p.memoryGB = 4'097; }, std::nullopt},
      {"memory -1", [](DeviceProfile& p) { p.memoryGB = -1; }, std::nullopt},
      {"performance cores 512", [](DeviceProfile& p) { p.performanceCores = 512; }, BeaconryValue(512)},
      {"efficiency cores 513", [](DeviceProfile& p) { p.efficiencyCores = 513; }, std::nullopt},
      {"GPU cores 1,024", [](DeviceProfile& p) { p.gpuCores = 1'024; }, BeaconryValue(1'024)},
      {"GPU cores 1,025", [](DeviceProfile& p) { p.gpuCores = 1'025; }, std::nullopt},
      {"working set 0", [](DeviceProfile& p) { p.gpuWorkingSetGB = 0; }, BeaconryValue(0.0)},
      {"working set 4,096", [](DeviceProfile& p) { p.gpuWorkingSetGB = 4'096; }, BeaconryValue(4'096.0)},
      {"working set -0.1", [](DeviceProfile& p) { p.gpuWorkingSetGB = -0.1; }, std::nullopt},
      {"working set 4,096.1", [](DeviceProfile& p) { p.gpuWorkingSetGB = 4'096.1; }, std::nullopt},
      {"working set infinity",
       [](DeviceProfile& p) { p.gpuWorkingSetGB = std::numeric_limits<double>::infinity(); }, std::nullopt},
      {"working set NaN",
       [](DeviceProfile& p) { p.gpuWorkingSetGB = std::numeric_limits<double>::quiet_NaN(); }, std::nullopt},
      {"translated false", [](DeviceProfile& p) { p.translated = false; }, BeaconryValue(false)},
      {"nothing", [](DeviceProfile&) {}, std::nullopt},
  };
  for (const auto& c : cases) {
    DeviceProfile profile;
    c.set(profile);
    const PropertyMap properties = profile.properties();
    if (c.expected) {
      // ASSERT rather than EXPECT, because the next line dereferences begin(), which is undefined
      // on an empty map. A failure here ends the whole test, leaving later cases unrun.
      ASSERT_EQ(properties.size(), 1u) << c.what;
      EXPECT_EQ(properties.begin()->second, *c.expected) << c.what;
    } else {
      EXPECT_TRUE(properties.empty()) << c.what;
    }
  }
}

TEST(DeviceProfile, GibibyteConversionsRoundHalvesAwayFromZero) {
  EXPECT_EQ(DeviceProfile::wholeGibibytes(17'179'869'184), 16);
  EXPECT_EQ(DeviceProfile::wholeGibibytes(17'716'740'096), 17);  // 16.5 GiB
  // One byte less than the half above, so the result drops to 16. This pins the exact rounding
  // point.
  EXPECT_EQ(DeviceProfile::wholeGibibytes(17'716'740'095), 16);
  // 11,453,251,584 bytes are about 10.667 GiB, which rounds to 10.7 in tenths.
  EXPECT_EQ(DeviceProfile::tenthsOfGibibytes(11'453'251'584), 10.7);
  EXPECT_EQ(DeviceProfile::tenthsOfGibibytes(1'127'428'916), 1.1);  // just past 1.05 GiB
  EXPECT_EQ(DeviceProfile::tenthsOfGibibytes(0), 0.0);
  EXPECT_EQ(DeviceProfile::measuredGpuWorkingSetGB(), std::nullopt);

  // The probe converts MemTotal the same way: 16.5 GiB in kB.
  FakeHost host;
  // 17,301,504 / 1,048,576 is exactly 16.5, so the half rounds up to 17. Truncating, or rounding
  // halves to even, would give 16.
  host.file("proc/meminfo", "MemTotal:       17301504 kB\n");
  EXPECT_EQ(DeviceProfile::probe(host.root()).memoryGB, 17);
}

TEST(DeviceProfile, JsonLeavesOutAbsentFields) {
  DeviceProfile profile;
  EXPECT_EQ(dumpJson(profile.toJson()), "{}");
  EXPECT_EQ(DeviceProfile::fromJson(parseJson("{}")), profile);
  profile.chip = "AMD EPYC";
  profile.memoryGB = 24;
  profile.gpuWorkingSetGB = 10.7;
  profile.translated = false;
  // Compares text, so the order of the keys and the short form of 10.7 are fixed too. Note that
  // false is written, since only absent fields are left out.
  EXPECT_EQ(dumpJson(profile.toJson()),
            R"({"chip":"AMD EPYC","memoryGB":24,"gpuWorkingSetGB":10.7,"translated":false})");
  EXPECT_EQ(DeviceProfile::fromJson(profile.toJson()), profile);
  // A number in quotes is refused, not converted.
  EXPECT_EQ(test::thrownCode([] { DeviceProfile::fromJson(parseJson(R"({"memoryGB":"24"})")); }),
            DecodingError::typeMismatch);
}

// Eight threads ask one Once object while its probe is still running. All must get the result of
// that single run.
TEST(DeviceProfile, ConcurrentFirstCallersShareOneProbe) {
  std::atomic<int> probes{0};
  std::atomic<std::size_t> callers{0};
  std::vector<DeviceProfile> seen(8);
  DeviceProfile::Once once([&] {
    ++probes;
    // Runs on until every caller has set out, so the others ask while it runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline keeps a failure to start all threads from hanging the test. The callers counter
    // rises just before get(), so it shows that a thread is on its way, not that it is already
    // waiting.
    while (callers.load() < seen.size() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    DeviceProfile profile;
    // Stores the number of the run in the result. A second probe would put 2 into some profile,
    // which the loop at the end would catch.
    profile.memoryGB = probes.load();
    return profile;
  });
  std::vector<std::jthread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // i is captured by value because the loop goes on changing it while the thread runs. Each
    // thread writes its own element of seen, so no lock is needed.
    threads.emplace_back([&, i] {
      ++callers;
      seen[i] = once.get();
    });
  }
  // Destroying a jthread joins it, so after this line all writes to seen are complete and visible
  // to this thread.
  threads.clear();
  EXPECT_EQ(probes.load(), 1);
  for (const auto& profile : seen) EXPECT_EQ(profile.memoryGB, 1);
  EXPECT_EQ(DeviceProfile::current(), DeviceProfile::current());
}

// Runs against the real machine, so it checks only what must hold on any host: the combined
// properties satisfy the event rules. The values are printed to help explain a failure elsewhere.
TEST(DeviceProfile, ThisMachinesPropertiesPassTheEventRules) {
  const DeviceProfile profile = DeviceProfile::current();
  EXPECT_EQ(profile.translated, false);
  PropertyMap properties = profile.properties();
  for (auto& [key, value] : DeviceState::current().properties()) properties.insert_or_assign(key, value);
  std::cout << "probed " << dumpJson(profile.toJson()) << "\nproperties "
            << dumpJson(propertiesToJson(properties)) << "\n";
  EXPECT_EQ(EventRules::validate("device_profile", properties), std::nullopt);
  // The thermal state has a value even without readable zones, so its key must be present on every
  // machine.
  EXPECT_TRUE(properties.contains("$device_thermal"));
}

}  // namespace
}  // namespace beaconry
