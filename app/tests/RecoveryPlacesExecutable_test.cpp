// Where the zoetra executable keeps an edited untitled project when the data and caches folders
// take none, on a real X server: a private folder in /var/tmp that outlives a logout before the
// runtime folder, never a folder another account made or opened to everyone, and each profile in
// a folder of its own; and how much of what is left there the next launch opens. Each run sees a folder of
// the test's own at /var/tmp, bound there in a mount namespace of its own (a user namespace lets an
// unprivileged test make one); inside it the run is uid 0, so its folder there is "zoetra-0". Skips without
// DISPLAY or without namespaces.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <utility>
#include <vector>

#include "XServerKit.h"

namespace zoetra {
namespace {

using testing::waitForX;
using testing::windowsNamed;
using testing::windowsOf;
using testing::xdotool;

constexpr int hangBoundMs = 60000;
// The uid's folder in /var/tmp as a run in the namespace names it.
constexpr char lastingName[] = "zoetra-0";

bool chmodTo(const QString& path, mode_t mode) {
  return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// As another account leaves a folder: owned by nobody.
bool giveAway(const QString& path) { return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0; }

// Every "<name>.zoetra" package holding a project below `folder`.
QStringList keptBelow(const QString& folder, const QString& name = "still") {
  QStringList found;
  QDirIterator walk(folder, {name + ".zoetra"}, QDir::Dirs | QDir::Hidden, QDirIterator::Subdirectories);
  while (walk.hasNext()) {
    const QString package = walk.next();
    if (QFile::exists(package + "/project.json")) found << package;
  }
  return found;
}

class RecoveryPlacesExecutable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
    QProcess probe;
    probe.start("unshare", {"-r", "-m", "sh", "-c", "mount --bind \"$0\" /var/tmp", varTmp.path()});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
      GTEST_SKIP() << "no mount namespace to be had here";
    environment = testing::personEnvironment(home.path());
    ASSERT_NO_FATAL_FAILURE(testing::writeReturningPersonSettings(home.path()));
    ASSERT_TRUE(testing::writeStill(still()));
  }

  void TearDown() override {
    if (run.state() != QProcess::NotRunning) {
      run.kill();
      run.waitForFinished(10000);
    }
  }

  QString still() const { return home.filePath("still.png"); }
  QString lasting() const { return varTmp.filePath(lastingName); }

  // A package of the still the executable makes itself, in an automation run of its own that opens
  // it, saves it as a project and exports it; its project file.
  QByteArray makePackage(const QString& made) {
    QProcessEnvironment automation = environment;
    for (const auto& [name, value] : {std::pair{"QT_QPA_PLATFORM", QString("offscreen")},
                                      {"ZOETRA_OPEN", still()},
                                      {"ZOETRA_SAVE_PROJECT", made},
                                      {"ZOETRA_EXPORT_PROBE", home.filePath("made.gif")}})
      automation.insert(name, value);
    launch({}, automation);
    // Opening, saving and exporting in one run can take a sanitized build minutes on a busy machine.
    EXPECT_TRUE(run.waitForFinished(5 * hangBoundMs));
    EXPECT_EQ(run.exitCode(), 0);
    QFile project(made + "/project.json");
    EXPECT_TRUE(project.open(QIODevice::ReadOnly));
    return project.readAll();
  }

  // The data and caches folders of profile `root` (the data root; empty: the home's) refuse a
  // recovery folder: a file stands where it goes, which stops root as well as anyone.
  void refuseHomePlaces(const QString& root) {
    const QString data =
        root.isEmpty() ? home.filePath(".virovadivirur/zoetra/data") : root + "/Application Support";
    const QString caches = root.isEmpty() ? home.filePath(".virovadivirur/zoetra/cache") : root + "/Caches";
    for (const QString& folder : {data, caches}) {
      ASSERT_TRUE(QDir().mkpath(folder));
      QFile inTheWay(folder + "/Recovery");
      ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    }
  }

  // A person's launch in a namespace where the test's folder is /var/tmp; with `fullDisk`, a small
  // volume of the namespace's own is mounted on that folder, given a copy of `seed` (when named) and
  // filled up before the launch.
  void launch(const QStringList& arguments, const QProcessEnvironment& with, const QString& fullDisk = {},
              const QString& seed = {}) {
    run.setProcessEnvironment(with);
    run.setWorkingDirectory(home.path());
    run.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    run.setChildProcessModifier([] { ::signal(SIGHUP, SIG_DFL); });
    const QString script = QStringLiteral(
        "mount --bind \"$0\" /var/tmp || exit 1; full=\"$1\"; seed=\"$2\"; shift 2; "
        "if [ -n \"$full\" ]; then mount -t tmpfs -o size=2m tmpfs \"$full\" || exit 1; "
        "if [ -n \"$seed\" ]; then cp -a \"$seed\" \"$full/\" || exit 1; fi; "
        "cat /dev/zero > \"$full/filler\" 2>/dev/null; fi; exec \"$@\"");
    run.start("unshare", QStringList{"-r", "-m", "sh", "-c", script, varTmp.path(), fullDisk, seed,
                                     ZT_ZOETRA_EXECUTABLE} +
                             arguments);
    ASSERT_TRUE(run.waitForStarted(10000));
  }

  QString windowOf(const QString& name) {
    QStringList found;
    waitForX([&] { return !(found = windowsOf(run.processId(), name)).isEmpty(); }, hangBoundMs);
    return found.isEmpty() ? QString() : found.first();
  }

  // Opens the still as an untitled project, or the copy of the package `seed` on the full disk,
  // and moves its range's start (an edit that reaches the saved JSON); false when the window never
  // came.
  bool launchEdited(QProcessEnvironment with, const QString& fullDisk = {}, const QString& seed = {}) {
    testing::TakenInput log(home.filePath(QStringLiteral("taken-%1.log").arg(++runs)));
    log.logIn(with);
    const QString file = seed.isEmpty() ? still() : fullDisk + "/" + QFileInfo(seed).fileName();
    const QString name = QFileInfo(file).completeBaseName();
    launch({file}, with, fullDisk, seed);
    if (!log.waitForReady(name)) return false;
    const QString window = windowOf(name);
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "shift+o"});
    EXPECT_TRUE(log.waitFor({"key-release O"}));
    xdotool({"key", "i"});
    return log.waitFor({"key-release I"});
  }

  // launchEdited, then ends the run with SIGTERM; the run's stderr.
  QString editAndTerminate(QProcessEnvironment with) {
    if (!launchEdited(with)) return {};
    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    EXPECT_TRUE(run.waitForFinished(hangBoundMs));
    EXPECT_EQ(run.exitCode(), 0);
    const QString errors = QString::fromUtf8(run.readAllStandardError());
    std::fprintf(stderr, "%s", qPrintable(errors));
    return errors;
  }

  // A launch without files: true when it reopened nothing (its start window shows, which it
  // opens only when no document is open), false when it reopened the project `name`.
  bool reopensNothing(const QProcessEnvironment& with, const QString& fullDisk = {}, const QString& seed = {},
                      const QString& name = "still") {
    launch({}, with, fullDisk, seed);
    bool nothing = false;
    waitForX(
        [&] {
          nothing = !windowsOf(run.processId(), "Zoetra").isEmpty();
          return nothing || !windowsOf(run.processId(), name).isEmpty();
        },
        hangBoundMs);
    run.kill();
    run.waitForFinished(10000);
    return nothing;
  }

  QTemporaryDir home;
  QTemporaryDir varTmp;
  QTemporaryDir runtime;
  QProcessEnvironment environment;
  QProcess run;
  int runs = 0;
};

// A full home disk (data and caches on it) leaves the folders that survive a logout: /var/tmp
// before the runtime folder, each only while it is this user's alone.
TEST_F(RecoveryPlacesExecutable, WorkTheHomeDiskRefusesGoesToAPrivateFolderThatOutlivesTheSession) {
  struct Case {
    const char* name;
    std::function<void()> make;
    bool inVarTmp;  // else in the runtime folder
  };
  std::vector<Case> cases = {
      {"no folder yet", [] {}, true},
      {"the user's own", [&] { ASSERT_TRUE(QDir().mkdir(lasting()) && chmodTo(lasting(), 0700)); }, true},
      {"open to everyone", [&] { ASSERT_TRUE(QDir().mkdir(lasting()) && chmodTo(lasting(), 0777)); }, false},
      {"a link to a private folder",
       [&] {
         ASSERT_TRUE(QDir().mkdir(varTmp.filePath("elsewhere")) &&
                     chmodTo(varTmp.filePath("elsewhere"), 0700));
         ASSERT_TRUE(QFile::link(varTmp.filePath("elsewhere"), lasting()));
       },
       false},
  };
  // Only root can hand a folder to another account; modes do not stop root, so the owner must.
  if (::geteuid() == 0) {
    cases.push_back(
        {"another account's",
         [&] { ASSERT_TRUE(QDir().mkdir(lasting()) && chmodTo(lasting(), 0700) && giveAway(lasting())); },
         false});
  }
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir runtimeOfRow;
    const QString root = home.filePath(QStringLiteral("profile-%1").arg(++row));
    ASSERT_NO_FATAL_FAILURE(refuseHomePlaces(root));
    ASSERT_NO_FATAL_FAILURE(c.make());
    QProcessEnvironment profile = environment;
    profile.insert("ZOETRA_DATA_ROOT", root);
    profile.insert("XDG_RUNTIME_DIR", runtimeOfRow.path());

    const QString errors = editAndTerminate(profile);
    const QStringList inVarTmp = keptBelow(lasting());
    const QStringList inRuntime = keptBelow(runtimeOfRow.path());
    EXPECT_EQ(inVarTmp.size(), c.inVarTmp ? 1 : 0) << inVarTmp.join(", ").toStdString();
    EXPECT_EQ(inRuntime.size(), c.inVarTmp ? 0 : 1) << inRuntime.join(", ").toStdString();
    const QStringList kept = inVarTmp + inRuntime;
    ASSERT_EQ(kept.size(), 1);
    // The run names the folder as it sees it.
    QString named = kept.first();
    named.replace(varTmp.path(), "/var/tmp");
    EXPECT_TRUE(errors.contains(named)) << "a line on stderr says where the work went";
    QFile project(kept.first() + "/project.json");
    ASSERT_TRUE(project.open(QIODevice::ReadOnly));
    EXPECT_GT(
        QJsonDocument::fromJson(project.readAll()).object()["output"].toObject()["range_start"].toInteger(),
        0);

    // Another profile with the same folders reopens nothing of it; its own profile does.
    QProcessEnvironment other = profile;
    other.insert("ZOETRA_DATA_ROOT", home.filePath(QStringLiteral("other-%1").arg(row)));
    EXPECT_TRUE(reopensNothing(other)) << "another profile took the work";
    EXPECT_FALSE(reopensNothing(profile)) << "the profile's next launch reopens it";

    QFile::remove(lasting());
    QDir(lasting()).removeRecursively();
  }
}

// A data disk that is full when the work is autosaved: the periodic autosave goes where the end of
// the process would send it, so a crash right after keeps the untitled work and the next launch,
// on the same full disk, reopens it; a line on stderr says where it went.
TEST_F(RecoveryPlacesExecutable, AnAutosaveOnAFullDataDiskKeepsTheWorkThroughACrash) {
  const QString root = home.filePath("full");
  ASSERT_TRUE(QDir().mkpath(root));
  QProcessEnvironment profile = environment;
  profile.insert("ZOETRA_DATA_ROOT", root);
  profile.insert("XDG_RUNTIME_DIR", runtime.path());
  ASSERT_TRUE(launchEdited(profile, root));

  const auto edited = [&] {
    for (const QString& package : keptBelow(lasting())) {
      QFile project(package + "/project.json");
      if (project.open(QIODevice::ReadOnly) && QJsonDocument::fromJson(project.readAll())
                                                       .object()["output"]
                                                       .toObject()["range_start"]
                                                       .toInteger() > 0)
        return package;
    }
    return QString();
  };
  ASSERT_TRUE(waitForX([&] { return !edited().isEmpty(); }, hangBoundMs))
      << "the autosave went nowhere a crash leaves alone";
  // The line follows the write, which shows in the folder first.
  QString named = edited();
  named.replace(varTmp.path(), "/var/tmp");
  QString errors;
  const bool told = waitForX(
      [&] {
        // Without an event loop the pipe is read only while waiting on it.
        run.waitForReadyRead(100);
        errors += QString::fromUtf8(run.readAllStandardError());
        return errors.contains(named);
      },
      hangBoundMs);
  std::fprintf(stderr, "%s", qPrintable(errors));
  EXPECT_TRUE(told) << "a line on stderr says where the work went";
  ::kill(static_cast<pid_t>(run.processId()), SIGKILL);
  ASSERT_TRUE(run.waitForFinished(hangBoundMs));

  EXPECT_FALSE(reopensNothing(profile, root)) << "the next launch, on the full disk too, reopens it";
}

// A package the person saved on a disk that then filled up: the periodic autosave keeps the edits
// where untitled work goes, naming the package they belong to, and says where on stderr; the
// package itself stays as it was; a crash keeps the edits, and the next launch reopens them.
TEST_F(RecoveryPlacesExecutable, AnAutosaveThePackagesDiskRefusesKeepsTheEditsThroughACrash) {
  const QString seed = home.filePath("Trip.zoetra");
  ASSERT_FALSE(makePackage(seed).isEmpty());
  const QString volume = home.filePath("volume");
  ASSERT_TRUE(QDir().mkpath(volume));
  const QString package = volume + "/Trip.zoetra";
  QProcessEnvironment profile = environment;
  profile.insert("XDG_RUNTIME_DIR", runtime.path());
  ASSERT_TRUE(launchEdited(profile, volume, seed));

  const QString recovery = home.filePath(".virovadivirur/zoetra/data/Recovery");
  const QString kept = recovery + "/Trip.zoetra";
  const auto edited = [&] {
    QFile project(kept + "/project.json");
    return project.open(QIODevice::ReadOnly) && QJsonDocument::fromJson(project.readAll())
                                                        .object()["output"]
                                                        .toObject()["range_start"]
                                                        .toInteger() > 0;
  };
  ASSERT_TRUE(waitForX(edited, hangBoundMs)) << "the autosave went nowhere a crash leaves alone";
  QFile keptFrom(kept + "/kept-from");
  ASSERT_TRUE(keptFrom.open(QIODevice::ReadOnly));
  EXPECT_EQ(keptFrom.readAll(), QFile::encodeName(package)) << "the package the edits belong to";
  ::kill(static_cast<pid_t>(run.processId()), SIGKILL);
  ASSERT_TRUE(run.waitForFinished(hangBoundMs));
  const QString errors = QString::fromUtf8(run.readAllStandardError());
  std::fprintf(stderr, "%s", qPrintable(errors));
  EXPECT_TRUE(errors.contains(kept)) << "a line on stderr says where the work went";

  EXPECT_FALSE(reopensNothing(profile, volume, seed, "Trip")) << "the next launch reopens the edits";
}

// XDG_RUNTIME_DIR inherited from another account (su without -l, sudo -E): what that account put
// there never opens, and none of this user's work is written there.
TEST_F(RecoveryPlacesExecutable, ARuntimeFolderNotTheUsersAloneIsNeverRead) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
  };
  std::vector<Case> cases = {
      {"open to everyone", [](const QString& folder) { ASSERT_TRUE(chmodTo(folder, 0777)); }},
  };
  if (::geteuid() == 0) {
    cases.push_back({"another account's, open to everyone",
                     [](const QString& folder) { ASSERT_TRUE(chmodTo(folder, 0777) && giveAway(folder)); }});
    cases.push_back({"another account's, closed",
                     [](const QString& folder) { ASSERT_TRUE(chmodTo(folder, 0700) && giveAway(folder)); }});
  }
  // /var/tmp takes nothing either: a file stands where the user's folder goes.
  QFile inTheWay(lasting());
  ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
  inTheWay.close();
  ASSERT_NO_FATAL_FAILURE(refuseHomePlaces({}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir theirs;
    // What the other account left: a kept recording's link, in the folder every profile used.
    const QString planted = theirs.filePath("com.virovadivirur.zoetra/Recovery");
    ASSERT_TRUE(QDir().mkpath(planted));
    ASSERT_TRUE(QFile::link(still(), planted + "/Holiday.recording"));
    ASSERT_NO_FATAL_FAILURE(c.make(theirs.path()));
    QProcessEnvironment inherited = environment;
    inherited.insert("XDG_RUNTIME_DIR", theirs.path());

    EXPECT_TRUE(reopensNothing(inherited)) << "a launch opened what another account left";
    const QString errors = editAndTerminate(inherited);
    EXPECT_TRUE(keptBelow(theirs.path()).isEmpty()) << "the person's work went into another account's folder";
    EXPECT_TRUE(errors.contains("could not be kept")) << "the loss is told, not silent";
    // The folder is handed back so that it can be removed.
    ASSERT_EQ(::chown(QFile::encodeName(theirs.path()).constData(), ::geteuid(), ::getegid()), 0);
  }
}

// Projects left in Recovery opened as so many windows: a launch opens the most recent three, the
// others wait where they are, untaken, and one notice says how many wait, in which one folder; the
// next launch opens the next ones.
TEST_F(RecoveryPlacesExecutable, RecoveredProjectsOpenThreeALaunchTheNextOnesNext) {
  const QByteArray json = makePackage(home.filePath("Made.zoetra"));
  ASSERT_FALSE(json.isEmpty());

  const QString recovery = home.filePath(".virovadivirur/zoetra/data/Recovery");
  QProcessEnvironment person = environment;
  person.insert("XDG_RUNTIME_DIR", runtime.path());
  // A launch of the person's; its stderr once the notice has been logged there (empty without one).
  const auto launchForNotice = [&] {
    launch({}, person);
    QString errors;
    const bool noticed = waitForX(
        [&] {
          // Without an event loop the pipe is read only while waiting on it.
          run.waitForReadyRead(100);
          errors += QString::fromUtf8(run.readAllStandardError());
          return errors.contains("More recovered projects are waiting") &&
                 errors.contains("time Zoetra starts");
        },
        hangBoundMs);
    EXPECT_TRUE(noticed) << "no notice of the others:\n" << errors.toStdString();
    return errors;
  };
  const auto opens = [&](const QStringList& opened) {
    for (const QString& name : opened) EXPECT_FALSE(windowOf(name).isEmpty()) << name.toStdString();
  };
  const auto opensOnly = [&](const QStringList& opened, int left) {
    opens(opened);
    for (int n = 1; n <= left; ++n) {
      const QString name = QStringLiteral("Left %1").arg(n);
      if (opened.contains(name)) continue;
      SCOPED_TRACE(name.toStdString());
      EXPECT_TRUE(windowsOf(run.processId(), name).isEmpty()) << "another one opened too";
      // Untaken: a later launch can take it.
      QFile lock(recovery + "/." + name + ".zoetra.lock");
      if (lock.open(QIODevice::ReadWrite)) {
        EXPECT_EQ(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
      }
    }
  };
  const auto end = [&] {
    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    EXPECT_TRUE(run.waitForFinished(hangBoundMs));
  };

  struct Case {
    int left;
    QString sentence;  // the notice's message, its folder aside
    QStringList next;  // what the second launch opens among what the first left
  };
  const Case cases[] = {
      {4,
       "Zoetra reopened 3 of the 4 recovered projects. The other one is kept in %1 and reopens the next "
       "time Zoetra starts.",
       {"Left 1"}},
      {6,
       "Zoetra reopened 3 of the 6 recovered projects. The other 3 are kept in %1 and reopen the next time "
       "Zoetra starts.",
       {"Left 3", "Left 2", "Left 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    ASSERT_TRUE(QDir(recovery).removeRecursively());
    // Left by earlier processes, each written a minute after the one before.
    const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (int n = 1; n <= c.left; ++n) {
      const QString package = recovery + QStringLiteral("/Left %1.zoetra").arg(n);
      ASSERT_TRUE(QDir().mkpath(package));
      QFile kept(package + "/project.json");
      ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
      kept.write(json);
      // Written out first: a write after the time is set would set it again.
      ASSERT_TRUE(kept.flush());
      ASSERT_TRUE(kept.setFileTime(first.addSecs(60 * n), QFileDevice::FileModificationTime));
    }
    QStringList newest;
    for (int n = c.left; n > c.left - 3; --n) newest << QStringLiteral("Left %1").arg(n);

    const QString errors = launchForNotice();
    opensOnly(newest, c.left);
    EXPECT_TRUE(errors.contains(c.sentence.arg(recovery))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(runtime.path())) << "a folder that holds none of them";
    end();

    launchForNotice();
    opens(c.next);
    end();
  }
}

// What a project deleted while a copy read its media leaves once that copy's process has ended
// (its media and its lock, no project) goes at the next launch; the same held by a process still
// writing it stays.
TEST_F(RecoveryPlacesExecutable, WhatADeletedProjectLeftGoesAtTheNextLaunch) {
  const QString recovery = home.filePath(".virovadivirur/zoetra/data/Recovery");
  for (const QString& package : {recovery + "/clip.zoetra", recovery + "/being written.zoetra"}) {
    ASSERT_TRUE(QDir().mkpath(package + "/media"));
    QFile media(package + "/media/clip.mp4");
    ASSERT_TRUE(media.open(QIODevice::WriteOnly));
    media.write(QByteArray(1 << 20, 'm'));
    QFile lock(recovery + "/." + QFileInfo(package).fileName() + ".lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  }
  QFile held(recovery + "/.being written.zoetra.lock");
  ASSERT_TRUE(held.open(QIODevice::ReadWrite));
  ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);

  QProcessEnvironment person = environment;
  person.insert("XDG_RUNTIME_DIR", runtime.path());
  EXPECT_TRUE(reopensNothing(person));
  EXPECT_EQ(QDir(recovery).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{".being written.zoetra.lock", "being written.zoetra"}));
}

// A launch whose work the data folder takes leaves /var/tmp as it was: the folder there is made
// only when work goes there.
TEST_F(RecoveryPlacesExecutable, WorkTheDataFolderTakesMakesNoFolderInVarTmp) {
  QProcessEnvironment person = environment;
  person.insert("XDG_RUNTIME_DIR", runtime.path());
  editAndTerminate(person);
  EXPECT_EQ(keptBelow(home.filePath(".virovadivirur/zoetra/data/Recovery")).size(), 1);
  EXPECT_FALSE(QFileInfo::exists(lasting())) << "an unused folder was made in /var/tmp";
}

// A project an earlier process kept, reopened on a data disk that has filled up since, edited, and
// the process ended while its main thread is stuck (held still by a tracer, the other threads
// running on): the thread that writes the work then finds the project's own package refused and
// keeps the work in another place; the older package goes, so the next launch offers the project
// once, as it stood at its last change. The full disk is the namespace's own: what it holds
// afterwards is listed there, once the process has ended.
TEST_F(RecoveryPlacesExecutable, WorkKeptElsewhereAtAStuckEndReplacesItsOlderPackage) {
  const QString seed = home.filePath("seed/Application Support");
  ASSERT_TRUE(QDir().mkpath(seed + "/Recovery"));
  ASSERT_FALSE(makePackage(seed + "/Recovery/still.zoetra").isEmpty());
  const QString root = home.filePath("full");
  ASSERT_TRUE(QDir().mkpath(root));
  QProcessEnvironment profile = environment;
  profile.insert("ZOETRA_DATA_ROOT", root);
  profile.insert("XDG_RUNTIME_DIR", runtime.path());
  testing::TakenInput log(home.filePath("taken-stuck.log"));
  log.logIn(profile);
  const QString pidFile = home.filePath("zoetra.pid");
  const QString listing = home.filePath("full-disk.txt");
  run.setProcessEnvironment(profile);
  run.setProcessChannelMode(QProcess::ForwardedChannels);
  run.setChildProcessModifier([] { ::signal(SIGHUP, SIG_DFL); });
  const QString script = QStringLiteral(
      "mount --bind \"$0\" /var/tmp || exit 1; full=\"$1\"; mount -t tmpfs -o size=2m tmpfs \"$full\" || "
      "exit 1; "
      "cp -a \"$2\" \"$full/\" || exit 1; cat /dev/zero > \"$full/filler\" 2>/dev/null; "
      "\"$5\" & echo $! > \"$3\"; wait $!; find \"$full\" -name project.json > \"$4\"");
  run.start("unshare", {"-r", "-m", "sh", "-c", script, varTmp.path(), root, seed, pidFile, listing,
                        ZT_ZOETRA_EXECUTABLE});
  ASSERT_TRUE(run.waitForStarted(10000));
  ASSERT_TRUE(log.waitForReady("still")) << "the kept project reopens";
  xdotool({"windowfocus", "--sync", windowsNamed("still").value(0)});
  // OK to the word that it was recovered, which has the keys until then.
  xdotool({"key", "Return"});
  ASSERT_TRUE(log.waitFor({"key-release Return"}));
  xdotool({"key", "shift+o"});
  ASSERT_TRUE(log.waitFor({"key-release O"}));
  xdotool({"key", "i"});
  ASSERT_TRUE(log.waitFor({"key-release I"}));

  QFile pidText(pidFile);
  ASSERT_TRUE(pidText.open(QIODevice::ReadOnly));
  const pid_t pid = pidText.readAll().trimmed().toInt();
  ASSERT_GT(pid, 0);
  if (::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0) GTEST_SKIP() << "no tracing here";
  ASSERT_EQ(::ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, __WALL), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the main thread stands still";
  // The edit's own autosave moves the work as well; only the end's writing is looked at here.
  if (!keptBelow(lasting()).isEmpty()) {
    ::kill(pid, SIGKILL);
    GTEST_SKIP() << "the autosave came before the main thread stood still";
  }
  ::kill(pid, SIGTERM);
  // The tracer hears of the end first; the shell waiting for the process only once it has.
  do {
    ASSERT_EQ(::waitpid(pid, &status, __WALL), pid);
  } while (!WIFEXITED(status) && !WIFSIGNALED(status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "SIGTERM ended the process cleanly";
  ASSERT_TRUE(run.waitForFinished(hangBoundMs));
  ASSERT_EQ(run.exitCode(), 0);

  QFile onTheFullDisk(listing);
  ASSERT_TRUE(onTheFullDisk.open(QIODevice::ReadOnly));
  const QString left = QString::fromUtf8(onTheFullDisk.readAll()).trimmed();
  const QStringList elsewhere = keptBelow(lasting()) + keptBelow(runtime.path());
  EXPECT_TRUE(left.isEmpty()) << "the older package is offered beside the newer: " << left.toStdString();
  ASSERT_EQ(elsewhere.size(), 1) << elsewhere.join(", ").toStdString();
  QFile project(elsewhere.first() + "/project.json");
  ASSERT_TRUE(project.open(QIODevice::ReadOnly));
  EXPECT_GT(
      QJsonDocument::fromJson(project.readAll()).object()["output"].toObject()["range_start"].toInteger(), 0)
      << "the work as it stood at its last change";
}

}  // namespace
}  // namespace zoetra
