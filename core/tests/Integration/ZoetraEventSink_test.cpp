// Tests of the usage-event sink: the environment gate, bounded lists, throttles, milestones in the
// settings store, failures, forwarding hooks, and notes from several threads.
#include "Integration/ZoetraEventSink.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "Base/DefaultsStore.h"
#include "Engine/EngineError.h"
#include "Support/ChildProcess.h"

namespace zoetra {
namespace {

using Milestone = ZoetraEvent::Milestone;
using Failure = ZoetraEventSink::Failure;
using namespace std::chrono_literals;

// Has no code and no text of its own, so ErrorsGiveTheirDomainAndCode can check that an unfamiliar
// exception type is recorded as "internal" with code 0.
struct CustomFailure : std::exception {};

// Installs both hooks and keeps every call with the thread it came on.
class RecordingHooks {
 public:
  struct Call {
    ZoetraEvent event;
    std::thread::id thread;
  };

  // Both hooks capture this object by address and the first also captures the sink, so neither may
  // go away while notes can still arrive. The tests declare the hooks after the sink and stop
  // noting before either is destroyed.
  explicit RecordingHooks(ZoetraEventSink& sink) {
    sink.setForward([this, &sink](const ZoetraEvent& event) {
      // The hook calls back into the sink below, so the sink must not hold a non-recursive lock
      // that delivered() needs while it forwards an event.
      std::lock_guard lock(mutex_);
      // The event is already in the sink's list when the hook sees it.
      const auto delivered = sink.delivered();
      // Once false, the flag stays false. Comparing with back() works because a single thread
      // notes events and clears the list; a second noting thread could append between the two
      // steps.
      appendedFirst_ = appendedFirst_ && !delivered.empty() && delivered.back() == event;
      events_.push_back({event, std::this_thread::get_id()});
    });
    // Workers can call this at the same time, so the mutex guards failures_ as well as events_.
    sink.setForwardFailure([this](const QString& operation, const QString& domain, std::int64_t code) {
      std::lock_guard lock(mutex_);
      failures_.push_back({operation, domain, code});
    });
  }

  // Returns a copy made under the lock, so a test can walk the result without holding the mutex.
  std::vector<Call> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<Failure> failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
  }
  bool appendedFirst() const {
    std::lock_guard lock(mutex_);
    return appendedFirst_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> events_;
  std::vector<Failure> failures_;
  // Stays true when no event arrives, so a test that relies on it must also check the number of
  // calls.
  bool appendedFirst_ = true;
};

// Gives each test its own temporary directory, so the settings file does not exist until a sink or
// writeDefaults creates it.
class SinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString file() const { return dir_.path() + "/defaults.json"; }
  std::shared_ptr<DefaultsStore> store() { return std::make_shared<DefaultsStore>(file()); }
  // Reads through a new store object without flushing first, so the tests also expect a value set
  // through one store to be visible through another on the same path. An absent key gives nullopt,
  // which differs from an empty list.
  std::optional<QStringList> storedMilestones() {
    return DefaultsStore(file()).stringArray("events.milestones");
  }
  // WriteOnly replaces the old content, and the file is closed when out leaves scope, so the JSON
  // is complete before the caller builds its next sink.
  void writeDefaults(const QByteArray& json) {
    QFile out(file());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(json);
  }

  QTemporaryDir dir_;
};

TEST(SinkGateTest, AutomationVariablesTurnReportingOffUnlessAskedFor) {
  struct Case {
    Environment environment;
    bool allowed;
  };
  // The value "1" for ZOETRA_BEACONRY overrides a blocking variable, while "true" does not. "0"
  // blocks nothing by itself, and a blocking variable counts even when its value is empty.
  const std::vector<Case> cases = {
      {{}, true},
      {{{"PATH", "/usr/bin"}, {"ZOETRA_THEME", "dark"}}, true},
      {{{"ZOETRA_BEACONRY", "1"}, {"ZOETRA_OPEN", "/a.gif"}}, true},
      {{{"ZOETRA_BEACONRY", "true"}, {"ZOETRA_OPEN", "/a.gif"}}, false},
      {{{"ZOETRA_BEACONRY", "0"}}, true},
      {{{"ZOETRA_DATA_ROOT", ""}}, false},
  };
  for (const Case& c : cases) {
    QStringList names;
    for (const auto& [name, value] : c.environment) names << name + "=" + value;
    EXPECT_EQ(ZoetraEventSink::allowed(c.environment), c.allowed) << names.join(' ').toStdString();
  }
  // Each variable is tried alone, so one dropped from the gate's list cannot hide behind another.
  for (const char* variable :
       {"ZOETRA_DATA_ROOT", "ZOETRA_OPEN", "ZOETRA_MEASURE", "ZOETRA_EXPORT_PROBE", "ZOETRA_SNAPSHOT_PATH",
        "ZOETRA_CAPTURE_WINDOW", "ZOETRA_RECORD_SELF", "ZOETRA_DEFAULTS_SUITE"}) {
    EXPECT_FALSE(ZoetraEventSink::allowed({{variable, "x"}})) << variable;
  }
}

TEST_F(SinkTest, ListsKeepTheNewestEventsAndFailures) {
  ZoetraEventSink sink({}, store());
  EXPECT_TRUE(sink.enabled());
  // c0 to c500 are 501 events for a list of 500, so c0 falls out and c1 becomes the front. The
  // failures below do the same with 201 entries for 200 places.
  for (int i = 0; i < 501; ++i) sink.note(ZoetraEvent::command(QString("c%1").arg(i), "menu"));
  for (int i = 0; i < 201; ++i) sink.noteFailure(QString("op%1").arg(i), "domain", i);
  const auto delivered = sink.delivered();
  ASSERT_EQ(delivered.size(), 500u);
  EXPECT_EQ(delivered.front(), ZoetraEvent::command("c1", "menu"));
  EXPECT_EQ(delivered.back(), ZoetraEvent::command("c500", "menu"));
  const auto failures = sink.failures();
  ASSERT_EQ(failures.size(), 200u);
  EXPECT_EQ(failures.front(), (Failure{"op1", "domain", 1}));
  EXPECT_EQ(failures.back(), (Failure{"op200", "domain", 200}));
}

TEST_F(SinkTest, ThrottlePassesOnlyOncePerIntervalPerKey) {
  ZoetraEventSink sink({}, store());
  // Times are passed in from a fixed base, so the outcome does not depend on how fast the test
  // runs.
  const auto t0 = ZoetraEvent::Clock::time_point{} + 100s;
  const ZoetraEvent event = ZoetraEvent::timelineNavigated("zoom", "wheel");
  struct Step {
    QString key;
    ZoetraEvent::Clock::duration at;
    bool passes;
  };
  // The interval runs from the last event that passed. The drop at 1500 ms does not restart it:
  // otherwise 2000 ms would be only 500 ms later and would drop too.
  const Step steps[] = {
      {"zoom", 0ms, true},     {"zoom", 1500ms, false}, {"scroll", 1500ms, true},  // keys are independent
      {"zoom", 2000ms, true},   // exactly the interval passes
      {"zoom", 1000ms, false},  // a time before the stored one drops too
  };
  std::size_t expected = 0;
  for (const Step& step : steps) {
    sink.noteThrottled(event, step.key, 2.0, t0 + step.at);
    expected += step.passes;
    EXPECT_EQ(sink.delivered().size(), expected) << step.key.toStdString() << " at " << step.at.count();
  }
}

TEST_F(SinkTest, MilestoneIsReachedOncePerStore) {
  {
    ZoetraEventSink sink({}, store());
    sink.reach(Milestone::firstExport);
    sink.reach(Milestone::firstCaption);
    // The stored list is sorted by text, so caption comes before export although export was
    // reached first. The delivered list further down keeps the order of reaching.
    EXPECT_EQ(storedMilestones(), QStringList({"first_caption", "first_export"}));
    // Pending writes must land before the file is removed; a late one would recreate it and spoil
    // the check that the repeated reach writes nothing.
    DefaultsStore::flushAll();
    ASSERT_TRUE(QFile::remove(file()));
    sink.reach(Milestone::firstExport);  // already reached: nothing written or noted
    DefaultsStore::flushAll();
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(sink.delivered(), std::vector<ZoetraEvent>({ZoetraEvent::milestone(Milestone::firstExport),
                                                          ZoetraEvent::milestone(Milestone::firstCaption)}));
  }
  writeDefaults(R"({"events.milestones": ["first_export"]})");
  // A new sink has no memory of the earlier one and learns from the file that first_export is used
  // up, so only firstCrop is noted.
  ZoetraEventSink later({}, store());
  later.reach(Milestone::firstExport);
  later.reach(Milestone::firstCrop);
  EXPECT_EQ(later.delivered(), std::vector<ZoetraEvent>{ZoetraEvent::milestone(Milestone::firstCrop)});
}

TEST_F(SinkTest, AdoptingAnInstallationHappensOnce) {
  const QStringList all = {"first_animation", "first_caption",   "first_crop",    "first_export",
                           "first_filter",    "first_keyframe",  "first_project", "first_recording",
                           "first_sticker",   "first_transition"};
  {
    ZoetraEventSink sink({}, store());
    // Passing true stores all ten milestones without noting an event, so the later reach stays
    // silent.
    sink.adoptExisting(true);
    EXPECT_EQ(storedMilestones(), all);
    sink.reach(Milestone::firstProject);
    EXPECT_TRUE(sink.delivered().empty());
  }
  ASSERT_TRUE(QFile::remove(file()));
  {
    ZoetraEventSink sink({}, store());
    sink.adoptExisting(false);
    // An empty list is stored, not nothing: a missing key would read as nullopt and fail this
    // comparison.
    EXPECT_EQ(storedMilestones(), QStringList());
    sink.adoptExisting(true);  // the stored empty array means it was done
    EXPECT_EQ(storedMilestones(), QStringList());
    sink.reach(Milestone::firstProject);
    // The second adoption changed nothing, so firstProject was still open and gives one event.
    EXPECT_EQ(sink.delivered().size(), 1u);
  }
  // A stored value of the wrong type reads as no milestones, yet counts as adopted.
  writeDefaults(R"({"events.milestones": "first_project"})");
  ZoetraEventSink sink({}, store());
  sink.adoptExisting(true);
  // The string must survive, since adoption looks at whether the key is present and not at its
  // type.
  EXPECT_EQ(DefaultsStore(file()).string("events.milestones"), QString("first_project"));
  sink.reach(Milestone::firstProject);
  EXPECT_EQ(sink.delivered().size(), 1u);
}

TEST_F(SinkTest, DisabledSinkKeepsAndForwardsNothingButStillUsesMilestonesUp) {
  ZoetraEventSink sink({{"ZOETRA_MEASURE", ""}}, store());
  RecordingHooks hooks(sink);
  EXPECT_FALSE(sink.enabled());
  sink.note(ZoetraEvent::scrubbed("ruler"));
  sink.noteThrottled(ZoetraEvent::scrubbed("ruler"), "k", 1, ZoetraEvent::Clock::now());
  sink.noteFailure("export", "domain", 1);
  // The milestone is stored although no event is kept, so a later enabled sink on this file would
  // not report it as new.
  sink.reach(Milestone::firstRecording);
  EXPECT_TRUE(sink.delivered().empty());
  EXPECT_TRUE(sink.failures().empty());
  EXPECT_TRUE(hooks.events().empty());
  EXPECT_TRUE(hooks.failures().empty());
  EXPECT_EQ(storedMilestones(), QStringList{"first_recording"});
}

TEST_F(SinkTest, FailuresAreMadeContentFree) {
  ZoetraEventSink sink({}, store());
  RecordingHooks hooks(sink);
  // 300 characters are cut to 128. The domain keeps its capitals, as the second failure shows,
  // while the operation goes through the token rule and falls back to "unknown" when nothing
  // usable is left.
  const QString longDomain = QString(300, u'd');
  sink.noteFailure("Render Filters!", longDomain, -7);
  sink.noteFailure("???", "NSCocoaErrorDomain", 640);
  const std::vector<Failure> expected = {{"render_filters", longDomain.left(128), -7},
                                         {"unknown", "NSCocoaErrorDomain", 640}};
  EXPECT_EQ(sink.failures(), expected);
  EXPECT_EQ(hooks.failures(), expected);
}

TEST_F(SinkTest, ErrorsGiveTheirDomainAndCode) {
  ZoetraEventSink sink({}, store());
  sink.noteFailure("project.save", std::system_error(EACCES, std::generic_category()));
  sink.noteFailure("project.open", EngineError(EngineError::Kind::io, "", "disk"));
  sink.noteFailure("media.open", EngineError(EngineError::Kind::unknown, "", ""));
  // The message holds a path on purpose: the record may carry only the domain and code, never the
  // text of what().
  sink.noteFailure("render.filters", std::runtime_error("secret path /home/u"));
  sink.noteFailure("presets.save", CustomFailure());
  const std::vector<Failure> expected = {
      // The same domains as every other failure note (PlatformError), never a type's name.
      {"project.save", "posix", EACCES}, {"project.open", "engine", 3},   {"media.open", "engine", -1},
      {"render.filters", "internal", 0}, {"presets.save", "internal", 0},
  };
  EXPECT_EQ(sink.failures(), expected);
}

TEST_F(SinkTest, ClearingTheListsLeavesMilestonesThrottlesAndHooks) {
  ZoetraEventSink sink({}, store());
  RecordingHooks hooks(sink);
  // One captured time serves both throttled notes, so the second is exactly 1 s later and well
  // inside the 60 s interval.
  const auto now = ZoetraEvent::Clock::now();
  sink.reach(Milestone::firstFilter);
  sink.noteThrottled(ZoetraEvent::scrubbed("frames"), "scrub", 60, now);
  sink.noteFailure("export", "d", 1);
  sink.clearDelivered();
  EXPECT_TRUE(sink.delivered().empty());
  EXPECT_TRUE(sink.failures().empty());

  sink.reach(Milestone::firstFilter);
  sink.noteThrottled(ZoetraEvent::scrubbed("frames"), "scrub", 60, now + 1s);
  EXPECT_TRUE(sink.delivered().empty());
  sink.note(ZoetraEvent::searchUsed("palette"));
  EXPECT_EQ(sink.delivered(), std::vector<ZoetraEvent>{ZoetraEvent::searchUsed("palette")});
  // The three calls are the milestone, the first scrub and the search. The recorder keeps its own
  // copies, so clearing the sink does not shorten them.
  EXPECT_EQ(hooks.events().size(), 3u);
}

TEST_F(SinkTest, HooksSeeEachAcceptedEventOnceInOrderAfterItIsKept) {
  ZoetraEventSink sink({}, store());
  sink.note(ZoetraEvent::scrubbed("before hooks"));  // never handed over later
  RecordingHooks hooks(sink);
  const std::vector<ZoetraEvent> events = {ZoetraEvent::command("file.open", "menu"),
                                           ZoetraEvent::milestone(Milestone::firstProject),
                                           ZoetraEvent::mediaRelinked(true)};
  sink.note(events[0]);
  sink.reach(Milestone::firstProject);
  sink.noteThrottled(events[2], "relink", 5, ZoetraEvent::Clock::now());
  const auto calls = hooks.events();
  ASSERT_EQ(calls.size(), events.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].event, events[i]);
    // The hook runs on the thread that made the note, not on a queue or a helper thread.
    EXPECT_EQ(calls[i].thread, std::this_thread::get_id());
  }
  EXPECT_TRUE(hooks.appendedFirst());
}

TEST_F(SinkTest, FailuresFromWorkerThreadsWhileTheMainThreadNotes) {
  ZoetraEventSink sink({}, store());
  RecordingHooks hooks(sink);
  constexpr int kPerThread = 100;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run. The codes t * 100
    // + i cover 0 to 399 without overlap.
    workers.emplace_back([&sink, t] {
      for (int i = 0; i < kPerThread; ++i)
        sink.noteFailure("render.filters", "compositor", t * kPerThread + i);
    });
  }
  for (int i = 0; i < kPerThread; ++i) {
    sink.note(ZoetraEvent::viewChanged("preview_mode", i % 2 ? "gif" : "original"));
    // With an interval of 0 every call passes, even if the clock gives the same time twice, so
    // this adds exactly 100 events.
    sink.noteThrottled(ZoetraEvent::scrubbed("ruler"), "scrub", 0, ZoetraEvent::Clock::now());
    // Clears on ten of the hundred rounds while workers may still be adding failures. What remains
    // depends on timing, so the kept failures are checked only against their upper limit; exact
    // totals come from the hooks.
    if (i % 10 == 0) sink.clearDelivered();
  }
  // All workers must be joined before the counts are read and before the sink and hooks they use
  // are destroyed.
  for (std::thread& worker : workers) worker.join();

  EXPECT_EQ(hooks.failures().size(), 4u * kPerThread);
  EXPECT_EQ(hooks.events().size(), 2u * kPerThread);
  EXPECT_LE(sink.failures().size(), ZoetraEventSink::kMaxFailures);
  std::set<std::thread::id> eventThreads;
  for (const Failure& failure : hooks.failures()) EXPECT_EQ(failure.operation, "render.filters");
  for (const auto& call : hooks.events()) eventThreads.insert(call.thread);
  EXPECT_EQ(eventThreads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(SinkTest, SharedSinkTakesTheProcessEnvironmentAndTheApplicationStore) {
  // The environment and the shared sink belong to the whole process, so this runs in a child and
  // leaves the other tests untouched. The variables must be set before the shared sink is first
  // used.
  testing::expectInChild([&] {
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    // A variable inherited from the parent process could close the gate and leave the delivered
    // list empty.
    for (const char* variable :
         {"ZOETRA_DATA_ROOT", "ZOETRA_OPEN", "ZOETRA_MEASURE", "ZOETRA_DEFAULTS_SUITE", "ZOETRA_BEACONRY"}) {
      qunsetenv(variable);
    }
    ZoetraEventSink::command("view.toggleInspector", "Menu");
    ZT_CHILD_CHECK(ZoetraEventSink::shared().delivered() ==
                   std::vector<ZoetraEvent>{ZoetraEvent::command("view.toggleinspector", "menu")});
    ZoetraEventSink::shared().reach(Milestone::firstProject);
    ZT_CHILD_CHECK(
        DefaultsStore(dir_.path() + "/com.virovadivirur.zoetra.json").stringArray("events.milestones") ==
        QStringList{"first_project"});
    return true;
  });
  // A second child is needed for a shared sink built under a different environment. The suite
  // variable closes the gate, and ZOETRA_BEACONRY is unset so that it cannot reopen it.
  testing::expectInChild([&] {
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    qputenv("ZOETRA_DEFAULTS_SUITE", "qa");
    qunsetenv("ZOETRA_BEACONRY");
    ZoetraEventSink::command("view.toggleInspector", "menu");
    ZT_CHILD_CHECK(!ZoetraEventSink::shared().enabled() && ZoetraEventSink::shared().delivered().empty());
    return true;
  });
}

}  // namespace
}  // namespace zoetra
