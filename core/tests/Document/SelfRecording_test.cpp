// The self-recording in-process on real document models with a recorder that writes a fixture
// movie (or junk, or fails to start): which window is recorded, which document plays, the receipt
// and what is left of the movie.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWindow>
#include <nlohmann/json.hpp>

#include "Capture/CaptureError.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "DocumentTestKit.h"
#include "EditTestKit.h"
#include "Support/FixtureMovies.h"

namespace zoetra {
namespace {

using json = nlohmann::json;
namespace Harness = ZoetraEvidenceHarness;

// What the fake recorder leaves at its output when stopped.
enum class Ending { fixtureMovie, junk, failedStart };

// Nothing is captured here: each coroutine finishes without suspending, so a test waits for no
// real recording. The ending alone decides whether start throws and what stop leaves at the output
// path.
class FakeRecorder final : public Recorder {
 public:
  FakeRecorder(QString output, Ending ending) : output_(std::move(output)), ending_(ending) {}
  QString output() const override { return output_; }
  QCoro::Task<> start() override {
    if (ending_ == Ending::failedStart) throw CaptureError::noDisplay();
    co_return;
  }
  // Every ending except fixtureMovie takes the junk branch, failedStart included. A stop after a
  // failed start would therefore create a file, which the failed start case below expects not to
  // find.
  QCoro::Task<> stop() override {
    if (ending_ == Ending::fixtureMovie) {
      // 20 frames at 10 fps last 2.0 s, the duration the receipt must report along with 64 by 48.
      // QFile::copy does not overwrite, so the output path must still be free.
      QFile::copy(QString::fromStdString(
                      testing::fixtureMovie({.width = 64, .height = 48, .fps = 10, .frames = 20}).string()),
                  output_);
    } else {
      QFile junk(output_);
      if (junk.open(QIODevice::WriteOnly)) junk.write("not a movie");
    }
    co_return;
  }
  QCoro::Task<> cancel() override { co_return; }

 private:
  QString output_;
  Ending ending_;
};

// A model in the process's registry, which the harness scans, shown in a window of its own.
struct ListedDocument {
  // Members are destroyed in reverse order, so the model goes before the kit whose services it was
  // built with.
  testing::DocumentKit kit;
  std::unique_ptr<DocumentWindowModel> model;
  Document document;
  QWindow window;

  explicit ListedDocument(bool ready) {
    DocumentServices services = kit.services();
    // This has to be set before the services are moved into the model; with the kit's own registry
    // the harness would not find the document.
    services.registry = &WindowRegistry::shared();
    model = testing::makeModel(std::move(services));
    // A document that is not ready still gets a registry entry and a window; it only lacks an open
    // project.
    if (ready) testing::open(*model, testing::adjustmentProject(10), &document);
    // 320 by 200 comes back as window_points in the receipt and differs from the movie's 64 by 48,
    // so the two sizes cannot be mistaken for each other.
    window.resize(320, 200);
    model->setWindow(&window);
  }
};

// Records what the harness does through its context. Each recorder made appends to all three
// vectors, so the same index in each belongs to the same recording. The context's lambdas hold
// this object's address, so it must outlive the task that uses them.
struct SelfRun {
  QTemporaryDir folder;
  int quits = 0;
  std::vector<QWindow*> recorded;
  std::vector<CaptureSettings> settings;
  std::vector<QString> outputs;

  Harness::SelfRecordingContext context(Ending ending) {
    Harness::SelfRecordingContext context;
    context.makeRecorder = [this, ending](QWindow& window, const CaptureSettings& asked,
                                          const QString& output) {
      recorded.push_back(&window);
      settings.push_back(asked);
      outputs.push_back(output);
      return std::make_shared<FakeRecorder>(output, ending);
    };
    context.recordings = [this] { return folder.path(); };
    context.quit = [this] { ++quits; };
    return context;
  }
  QString receipt() const { return folder.filePath("receipt.json"); }
  // A receipt that cannot be opened gives null and one that does not parse gives a discarded
  // value, since the last argument turns parse exceptions off. Neither equals an expected object,
  // so the comparison in the test fails instead of an exception ending it.
  json written() const {
    QFile file(receipt());
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return json::parse(file.readAll().toStdString(), nullptr, false);
  }
};

TEST(SelfRecording, RecordsTheFirstReadyWindowWhileItsOwnDocumentPlays) {
  // Created first, so it also comes first in the registry; the harness has to pass over it to
  // reach the ready one.
  ListedDocument empty(false);
  ListedDocument ready(true);
  SelfRun run;
  // The 0.05 passed here differs from the 2.0 s in the receipt, which shows that the duration is
  // measured from the movie and not copied from the request.
  testing::run(
      Harness::recordSelfTask(0.05, QUrl::fromLocalFile(run.receipt()), run.context(Ending::fixtureMovie)));

  // An assertion that ends the test, because the checks below index the first settings and output,
  // which exist only if a recorder was made.
  ASSERT_EQ(run.recorded, std::vector<QWindow*>{&ready.window});
  EXPECT_TRUE(ready.model->transport().isPlaying())
      << "the recorded document plays, not the first one listed";
  EXPECT_FALSE(empty.model->transport().isPlaying());
  EXPECT_EQ(run.settings[0].fps, 15);
  EXPECT_TRUE(run.settings[0].showsCursor);
  // The anchored pattern must match the whole file name, so extra text before or after it fails.
  // The parts of the time are joined by dots, not colons.
  EXPECT_TRUE(
      QRegularExpression(QRegularExpression::anchoredPattern(
                             "Evidence Recording \\d{4}-\\d\\d-\\d\\dT\\d\\d\\.\\d\\d\\.\\d\\d\\.mov"))
          .match(QFileInfo(run.outputs[0]).fileName())
          .hasMatch())
      << run.outputs[0].toStdString();
  EXPECT_EQ(QFileInfo(run.outputs[0]).path(), run.folder.path());

  EXPECT_EQ(
      run.written(),
      (json{
          {"ok", true}, {"duration_s", 2.0}, {"width", 64}, {"height", 48}, {"window_points", {320, 200}}}));
  EXPECT_FALSE(QFile::exists(run.outputs[0])) << "measured, then deleted";
  EXPECT_EQ(run.quits, 1);
}

TEST(SelfRecording, AFailedStartOrAnUnreadableMovieIsTheFailureAndLeavesWhatWasWritten) {
  struct Case {
    Ending ending;
    const char* error;
    bool movieLeft;
  };
  const Case cases[] = {
      {Ending::failedStart, "That display is no longer available.", false},
      {Ending::junk, "Zoetra can't read this file. It may be damaged or in an unsupported format.", true}};
  for (const Case& c : cases) {
    // Document and run are new for each case, so the counts start at zero and no document of an
    // earlier case is still listed.
    ListedDocument ready(true);
    SelfRun run;
    testing::run(Harness::recordSelfTask(0, QUrl::fromLocalFile(run.receipt()), run.context(c.ending)));
    // The whole object is compared, so a failure receipt must not carry a duration or size as
    // well.
    EXPECT_EQ(run.written(), (json{{"ok", false}, {"error", c.error}})) << c.error;
    // A recorder, and with it an output path, is made even when its start then throws.
    ASSERT_EQ(run.outputs.size(), 1u);
    EXPECT_EQ(QFile::exists(run.outputs[0]), c.movieLeft) << c.error;
    EXPECT_EQ(run.quits, 1);
  }
}

TEST(SelfRecording, AReceiptThatCannotBeWrittenStillQuits) {
  ListedDocument ready(true);
  SelfRun run;
  // The folder "missing" does not exist inside the temporary one, so the receipt cannot be opened
  // for writing, and the check below shows that the harness does not create it.
  testing::run(Harness::recordSelfTask(0, QUrl::fromLocalFile(run.folder.filePath("missing/receipt.json")),
                                       run.context(Ending::fixtureMovie)));
  EXPECT_FALSE(QFile::exists(run.folder.filePath("missing/receipt.json")));
  EXPECT_EQ(run.quits, 1);
}

}  // namespace
}  // namespace zoetra
