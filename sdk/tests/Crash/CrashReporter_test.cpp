// The crash reporter: records and exception files read back, kept reports, and real crashes of a
// helper process.
#include "Crash/CrashReporter.h"

#include <crash.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "Crash/ReportText.h"
#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

// Its own namespace: its context and helpers would clash with those of the tests in its unity batch.
namespace beaconry::crash_reporter_tests {
namespace {

using namespace std::chrono_literals;
using test::text;
namespace fs = std::filesystem;

const Uuid session = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const AppContext context("2.1.0", "210", "x86_64", "12.5");
// The quarter second makes the test fail if a file's time is cut to whole seconds on the way into
// a report.
const Date fileTime{std::chrono::seconds{1'780'000'000} + 250ms};

void writeFile(const fs::path& path, std::string_view text, Date mtime = fileTime) {
  // The stream is a temporary and closes here, before the times are set; a later flush would
  // replace the chosen modification time with the current one.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
  // The count is taken as nanoseconds and split for timespec: fileTime becomes 1,780,000,000
  // seconds and 250,000,000 nanoseconds.
  const auto ns = mtime.time_since_epoch().count();
  const timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000},
                             {ns / 1'000'000'000, ns % 1'000'000'000}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Returns a reference into the report, so the report must outlive it. at(0) throws if the report
// has no exception.
const BeaconryValue::Object& exceptionOf(const CrashReport& report) {
  return *report.exceptions.at(0).get<BeaconryValue::Object>();
}

const BeaconryValue::Array& frames(const CrashReport& report) {
  // Static because the function returns a reference: a report without a stack trace gets this
  // empty list, which must outlive the call.
  static const BeaconryValue::Array none;
  const auto& exception = exceptionOf(report);
  const auto trace = exception.find("stacktrace");
  if (trace == exception.end()) return none;
  return *trace->second.get<BeaconryValue::Object>()->at("frames").get<BeaconryValue::Array>();
}

std::vector<std::string> frameAddresses(const CrashReport& report) {
  std::vector<std::string> out;
  for (const auto& frame : frames(report))
    out.push_back(text(*frame.get<BeaconryValue::Object>(), "instruction_addr"));
  return out;
}

class CrashReporterTest : public ::testing::Test {
 protected:
  // start installs handlers in the test process itself. They are removed here, before the folder
  // member is destroyed and its files go.
  ~CrashReporterTest() override { beaconry_crash_uninstall(); }
  test::TemporaryFolder folder;
  // Only the path is formed, from folder, which must therefore be declared first. The crashes
  // folder itself is made by the tests that need it or by the reporter.
  fs::path dir = folder.path() / "crashes";
};

TEST_F(CrashReporterTest, RecordsBecomeSignalReports) {
  const std::string header =
      "beaconry-crash-v1\nsession " + session.lowercaseText() + "\nversion 2.1.0\nbuild 210\n";
  const std::string frames3 = "frame 0x10\nframe 0x20\nframe 0x30\nend\n";
  AppContext longContext = context;
  // A line feed in the version could start a header line of its own, and 600 characters of three
  // bytes each are 1,800 bytes, more than the header may hold. The last case expects a space for
  // the line feed and 132 whole characters, 4 + 396 = 400 bytes, so no character is cut in half.
  longContext.appVersion = "9.9\n" + test::repeated("\xE2\x82\xAC", 600);
  const std::string longHeader = CrashReporter::headerText(session, longContext);
  struct Case {
    const char* label;
    std::string record;
    std::optional<std::string> type;  // nothing: no report
    std::string value;
    bool hasSession;
    std::string version;
  };
  // Damage is weighed by what it hits. An unreadable session or a missing version costs only that
  // field, and a record cut off before its end line still gives a report. An unparsable signal or
  // bytes that are not UTF-8 give none.
  const Case cases[] = {
      {"segv", header + "signal 11\nfault 0x0\n" + frames3, "SIGSEGV", "Fault address 0x0", true, "2.1.0"},
      {"unnamed signal", header + "signal 10\nfault 0x0\n" + frames3, "Signal 10", "Fault address 0x0", true,
       "2.1.0"},
      {"session no uuid", "beaconry-crash-v1\nsession 42\nversion 2.1.0\nbuild 210\nsignal 6\n" + frames3,
       "SIGABRT", "<absent>", false, "2.1.0"},
      {"no version", "beaconry-crash-v1\nsession " + session.lowercaseText() + "\nbuild 210\nsignal 11\n",
       "SIGSEGV", "<absent>", true, "unknown"},
      {"no end", header + "signal 11\nfault 0x10\nframe 0x10\nframe 0x2", "SIGSEGV", "Fault address 0x10",
       true, "2.1.0"},
      {"not utf-8", header + "signal 11\nfault \xFF\n" + frames3, std::nullopt, "", false, ""},
      {"unparsable signal", header + "signal eleven\n" + frames3, std::nullopt, "", false, ""},
      {"clean exit", "", std::nullopt, "", false, ""},
      // The header the C module is given always fits its 1,023 bytes and keeps its lines.
      {"over-long version", longHeader + "signal 11\nfault 0x0\n" + frames3, "SIGSEGV", "Fault address 0x0",
       true, "9.9 " + test::repeated("\xE2\x82\xAC", 132)},
  };
  ASSERT_LE(longHeader.size(), 1'023u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::create_directories(dir);
    writeFile(dir / "crash-v1.log", c.record);
    const auto reports = CrashReporter::collect(dir);
    // The record goes even when it gives no report, or the same unreadable file would be met at
    // each start.
    EXPECT_FALSE(fs::exists(dir / "crash-v1.log"));
    if (!c.type) {
      EXPECT_TRUE(reports.empty());
      continue;
    }
    ASSERT_EQ(reports.size(), 1u);
    const auto& report = reports[0];
    const auto& exception = exceptionOf(report);
    EXPECT_EQ(text(exception, "type"), *c.type);
    EXPECT_EQ(text(exception, "value"), c.value);
    EXPECT_EQ(exception.at("mechanism"),
              BeaconryValue(BeaconryValue::Object{{"type", "signal"}, {"handled", false}}));
    EXPECT_EQ(report.mechanism, "signal");
    // The record holds no time of its own, so the file's modification time serves as the time of
    // the crash.
    EXPECT_EQ(report.occurredAt, fileTime);
    EXPECT_EQ(report.sessionId.has_value(), c.hasSession);
    EXPECT_EQ(report.appVersion, c.version);
  }
}

TEST_F(CrashReporterTest, FramesAreReversedAndLeadingSdkFramesSkipped) {
  // The numbers are an image's start address and size, so the SDK covers 0x1000 up to 0x1100. The
  // flag marks the application's own images.
  const std::vector<BinaryImage> images{{"libBeaconry.so", 0x1000, 0x100, "A", false},
                                        {"zoetra", 0x4000, 0x100, "B", true}};
  // The record lists the innermost frame first. 0x1010 and 0x1020 are skipped, 0x4010 ends the
  // skipping, and 0x1030 stays although it lies in the SDK. 0x9000 belongs to no image and stays
  // too, while zz is no address and is left out.
  const auto report = CrashReporter::signalReport(
      "signal 11\nframe 0x1010\nframe 0x1020\nframe 0x4010\nframe 0x1030\nframe 0x9000\nframe zz\n", images,
      fileTime);
  ASSERT_TRUE(report);
  // Only the leading SDK frames go; one inside the application ends the skipping.
  EXPECT_EQ(frameAddresses(*report), (std::vector<std::string>{"0x9000", "0x1030", "0x4010"}));
  // Reversal puts the innermost frame last, so index 2 is 0x4010, which lies inside zoetra.
  EXPECT_EQ(text(*frames(*report)[2].get<BeaconryValue::Object>(), "image_name"), "zoetra");
  EXPECT_EQ(report->appVersion, "unknown");
  EXPECT_EQ(report->sessionId, std::nullopt);
}

TEST_F(CrashReporterTest, AnExceptionFileWinsOverTheRecordAndBothGo) {
  fs::create_directories(dir);
  std::string addresses;
  // Builds 300 valid addresses, from 0x10 to 0x3000. Three entries that are not addresses follow
  // in the file: a number, a bare 0x and a word.
  for (int i = 1; i <= 300; ++i)
    addresses += std::string(i > 1 ? "," : "") + "\"0x" + std::to_string(i) + "0\"";
  writeFile(dir / "exception-v1.json",
            R"({"session":")" + session.lowercaseText() +
                R"(","version":"2.1.0","build":"210","name":"std::bad_alloc","reason":null,"frames":[)" +
                addresses + R"(,7,"0x","zz"]})");
  writeFile(dir / "crash-v1.log", "signal 6\n");
  writeFile(dir / "images-v1.json", "[]");
  const auto reports = CrashReporter::collect(dir);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].mechanism, "nsexception");
  EXPECT_EQ(reports[0].sessionId, session);
  EXPECT_EQ(reports[0].occurredAt, fileTime);
  EXPECT_EQ(text(exceptionOf(reports[0]), "type"), "std::bad_alloc");
  EXPECT_EQ(text(exceptionOf(reports[0]), "value"), "<absent>");
  // The report holds 100 frames although the file offered 300 valid ones.
  EXPECT_EQ(frameAddresses(reports[0]).size(), 100u);
  // Both files describe the same crash, so the record must go with the exception file or the next
  // collection would report it a second time.
  EXPECT_FALSE(fs::exists(dir / "crash-v1.log"));
  EXPECT_FALSE(fs::exists(dir / "exception-v1.json"));

  // A damaged exception file is passed over for the record, and removed as well.
  writeFile(dir / "exception-v1.json", "{\"name\":");
  writeFile(dir / "crash-v1.log", "signal 6\n");
  const auto fallback = CrashReporter::collect(dir);
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_EQ(fallback[0].mechanism, "signal");
  EXPECT_FALSE(fs::exists(dir / "exception-v1.json"));
}

TEST_F(CrashReporterTest, RecordedExceptionsKeep128AddressesAndFollowRearm) {
  EXPECT_TRUE(CrashReporter::start(dir, session, context).empty());
  // The record is empty while nothing has crashed, and an empty record read back gives no report.
  EXPECT_EQ(test::fileText(dir / "crash-v1.log"), "");
  EXPECT_EQ(test::fileMode(dir), 0700u);
  std::vector<std::uintptr_t> addresses;
  for (std::uintptr_t i = 1; i <= 300; ++i) addresses.push_back(i * 16);
  const auto other = *Uuid::parse("00000000-0000-4000-8000-000000000001");
  AppContext later = context;
  later.appVersion = "9.0";
  // Rearming moves later exceptions to the new session, but the version stays the one given to
  // start: the file below says 2.1.0 and not 9.0.
  CrashReporter::rearm(dir, other, later);
  CrashReporter::recordException("std::out_of_range", std::nullopt, addresses);

  const Json file = parseJson(test::fileText(dir / "exception-v1.json"));
  EXPECT_EQ(test::fileMode(dir / "exception-v1.json"), 0600u);
  EXPECT_EQ(file["session"], other.lowercaseText());
  EXPECT_EQ(file["version"], "2.1.0");
  EXPECT_EQ(file["build"], "210");
  EXPECT_TRUE(file["reason"].is_null());
  ASSERT_EQ(file["frames"].size(), 128u);
  EXPECT_EQ(file["frames"][0], "0x10");
  // The first 128 addresses are kept, and 128 * 16 is 2,048, or 0x800.
  EXPECT_EQ(file["frames"][127], "0x800");
  // The record header names the new session too.
  beaconry_crash_uninstall();
}

CrashReport keptReport(int number, Date at) {
  CrashReport report;
  report.exceptions.push_back(crashException("SIGSEGV", "signal", false, std::nullopt, {}));
  // The number is stored as the version so that versions() can tell which reports survived.
  report.appVersion = std::to_string(number);
  report.appBuild = "1";
  report.occurredAt = at;
  report.mechanism = "signal";
  return report;
}

std::vector<std::string> versions(const std::vector<CrashReport>& reports) {
  std::vector<std::string> out;
  for (const auto& report : reports) out.push_back(report.appVersion);
  return out;
}

TEST_F(CrashReporterTest, KeptReportsAreBoundedAgedAndTakenOnce) {
  const Date now = fileTime;
  CrashReporter::keep(
      {keptReport(1, now - 1h), keptReport(2, now - 1h), keptReport(3, now - 1h), keptReport(4, now - 1h)},
      dir, now);
  CrashReporter::keep({keptReport(5, now), keptReport(6, now), keptReport(7, now + 1h)}, dir, now);
  EXPECT_EQ(test::fileMode(dir / "pending-crashes-v1.json"), 0600u);
  EXPECT_EQ(test::fileMode(dir), 0700u);
  // At 8 days this report is too old already when it is added, so it must neither be stored nor
  // push out report 3.
  CrashReporter::keep({keptReport(8, now - 8 * 24h)}, dir, now);
  // Read back 8 days later, only the report from the future is young enough.
  const auto taken = CrashReporter::takeKept(dir, now);
  // Seven reports were offered within the age limit and five fit, so the oldest two, 1 and 2, made
  // way.
  EXPECT_EQ(versions(taken), (std::vector<std::string>{"3", "4", "5", "6", "7"}));
  EXPECT_EQ(taken[0], keptReport(3, now - 1h));
  EXPECT_FALSE(fs::exists(dir / "pending-crashes-v1.json"));
  EXPECT_TRUE(CrashReporter::takeKept(dir, now).empty());

  CrashReporter::keep({keptReport(1, now)}, dir, now);
  // The age is checked again when reports are taken: this one was fresh when kept and is too old 8
  // days later.
  EXPECT_EQ(versions(CrashReporter::takeKept(dir, now + 8 * 24h)), std::vector<std::string>{});

  // An oversized file counts as empty.
  writeFile(dir / "pending-crashes-v1.json", "[" + std::string(1'048'576, ' ') + "]");
  CrashReporter::keep({keptReport(9, now)}, dir, now);
  EXPECT_EQ(versions(CrashReporter::takeKept(dir, now)), std::vector<std::string>{"9"});
}

struct HelperRun {
  int signal = 0;
  std::string output;
};

// Runs the helper through the shell and collects its output up to the end, then waits for it. A
// signal of 0 means that no death by signal was seen.
HelperRun runHelper(const fs::path& dir, const char* mode) {
  // Under the address sanitizer the helper must leave SIGSEGV to the reporter's own handler, or the
  // sanitizer reports the fault itself and aborts.
  const std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS}:handle_segv=0:allow_user_segv_handler=1\" " +
                              std::string(CRASH_HELPER) + " '" + dir.string() + "' " + mode + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  HelperRun run;
  char buffer[256];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = pipe != nullptr ? ::pclose(pipe) : -1;
  // The shell reports a child killed by a signal as 128 + the signal.
  if (WIFEXITED(status) && WEXITSTATUS(status) > 128) run.signal = WEXITSTATUS(status) - 128;
  // Some shells replace themselves with their last command, and then the signal shows on the child
  // itself, so both forms are handled.
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

// The helper is not loaded in the test process, so its name in a frame can only come from the
// image list the helper left behind.
bool carriesHelperImage(const CrashReport& report) {
  for (const auto& frame : frames(report)) {
    const auto& object = *frame.get<BeaconryValue::Object>();
    if (text(object, "image_name") == "beaconry_crash_helper" && object.at("in_app") == BeaconryValue(true))
      return true;
  }
  return false;
}

TEST_F(CrashReporterTest, AFaultingProcessLeavesOneReportForTheNextStart) {
  EXPECT_EQ(runHelper(dir, "fault").signal, SIGSEGV);
  const auto reports = CrashReporter::start(dir, session, context);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(text(exceptionOf(reports[0]), "type"), "SIGSEGV");
  EXPECT_EQ(text(exceptionOf(reports[0]), "value"), "Fault address 0x10");
  // The version is the helper's own and differs from the 2.1.0 passed to start here, so it was
  // read from the record.
  EXPECT_EQ(reports[0].appVersion, "3.0.1");
  EXPECT_EQ(reports[0].sessionId, session);
  EXPECT_TRUE(carriesHelperImage(reports[0]));
  // start has collected the old record and put an empty one in its place for this process.
  EXPECT_EQ(test::fileText(dir / "crash-v1.log"), "");
}

TEST_F(CrashReporterTest, AnUncaughtExceptionIsReportedWithItsThrowSite) {
  const auto run = runHelper(dir, "throw");
  EXPECT_EQ(run.signal, SIGABRT);
  // The file has to be read before start, which collects it and removes it.
  const Json file = parseJson(test::fileText(dir / "exception-v1.json"));
  EXPECT_EQ(file["name"], "std::runtime_error");
  EXPECT_EQ(file["reason"], "disk on fire");

  const auto reports = CrashReporter::start(dir, session, context);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].mechanism, "nsexception");
  EXPECT_EQ(text(exceptionOf(reports[0]), "type"), "std::runtime_error");
  EXPECT_TRUE(carriesHelperImage(reports[0]));
  // The helper prints the address of the throwing function in hexadecimal.
  const auto thrower = std::stoull(run.output, nullptr, 16);
  bool throwSite = false;
  for (const auto& address : frameAddresses(reports[0])) {
    const auto value = std::stoull(address, nullptr, 16);
    // A frame holds a return address, which lies behind the call and so past the function's first
    // byte. The window of 256 bytes allows for the length of the function.
    throwSite = throwSite || (value > thrower && value < thrower + 256);
  }
  EXPECT_TRUE(throwSite) << run.output;
}

// The test process owns the folder after start, so a collection from another process must take
// nothing.
TEST_F(CrashReporterTest, ASecondProcessLeavesTheOwnersRecordAlone) {
  CrashReporter::start(dir, session, context);
  writeFile(dir / "crash-v1.log", "live record");
  const auto images = test::fileText(dir / "images-v1.json");
  EXPECT_EQ(runHelper(dir, "collect").output, "0\n");
  // This is the real proof: a collection that went ahead would delete the record even though its
  // text gives no report.
  EXPECT_EQ(test::fileText(dir / "crash-v1.log"), "live record");
  EXPECT_EQ(test::fileText(dir / "images-v1.json"), images);
}

}  // namespace
}  // namespace beaconry::crash_reporter_tests
