// The harness's requested media and overlays added to real document models: once per process,
// through the model's own operations, with the captions' placements and style words.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUndoStack>
#include <algorithm>
#include <map>

#include "App/Model/Panels/DocumentPanels.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "EditTestKit.h"
#include "Media/ImageFixtures.h"

namespace zoetra {
namespace {

namespace Harness = ZoetraEvidenceHarness;
using testing::EditDocument;
using testing::run;
using TextPreset = ProjectSnapshot::TextPreset;

// Sets the variables for one test and clears them, and the process's once-only marks, after it.
struct HarnessVariables {
  std::vector<QByteArray> names;
  explicit HarnessVariables(std::initializer_list<std::pair<const char*, QString>> values) {
    Harness::resetRequestsForTesting();
    for (const auto& [name, value] : values) {
      qputenv(name, value.toUtf8());
      names.emplace_back(name);
    }
  }
  ~HarnessVariables() {
    for (const QByteArray& name : names) qunsetenv(name.constData());
    Harness::resetRequestsForTesting();
  }
};

std::vector<ProjectSnapshot::Clip> captions(const DocumentWindowModel& model) {
  std::vector<ProjectSnapshot::Clip> found;
  for (const ProjectSnapshot::Clip& clip : model.allClips()) {
    if (clip.text) found.push_back(clip);
  }
  return found;
}

TEST(HarnessRequests, MediaAreAddedOnceForTheFirstDocumentWithTheirStartTimes) {
  QTemporaryDir folder;
  const QString png = folder.filePath("a.png"), second = folder.filePath("b.png");
  ASSERT_TRUE(testing::testPicture(8, 6, 1).save(png, "PNG"));
  ASSERT_TRUE(testing::testPicture(8, 6, 2).save(second, "PNG"));
  HarnessVariables variables{
      {"ZOETRA_ADD_MEDIA", png + "|" + second + "@2.5|" + folder.filePath("missing.png")}};
  EditDocument first({{"t1", {{"c1", 0, 10}}}}), other({{"t1", {{"c1", 0, 10}}}});
  first.model->panelState().setTimelineWidth(500);

  // Both callers overlap: the second waits for the first one's adding and adds nothing of its own.
  QCoro::Task<> a = Harness::addRequestedMedia(*first.model);
  QCoro::Task<> b = Harness::addRequestedMedia(*other.model);
  run(std::move(a));
  run(std::move(b));

  std::vector<std::int64_t> starts;
  for (const ProjectSnapshot::Clip& clip : first.model->allClips()) {
    if (clip.id != "c1") starts.push_back(clip.start);
  }
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 1'764'000'000}));
  EXPECT_EQ(other.model->allClips().size(), 1u);
  ASSERT_TRUE(first.model->panelState().banner().has_value())
      << "the missing file is named by the add itself";
  // Zoomed so the whole project fits the window's timeline: as the zoom of a fit asked directly.
  EditDocument reference({{"t1", {{"c1", 0, 10}}}});
  reference.model->zoomToFit(500);
  EXPECT_NE(reference.model->timelineZoom(), other.model->timelineZoom());
  EXPECT_EQ(first.model->timelineZoom(), reference.model->timelineZoom());
}

TEST(HarnessRequests, CaptionsTakeTheirPlacementAndTheLowerCaseStyleWords) {
  struct Case {
    const char* style;
    std::int64_t weight;
    bool italic;
    bool edited;  // an "Edit Text" step after the adds
  };
  const Case cases[] = {
      {"bold,italic", 700, true, true}, {"Bold", 400, false, false}, {"", 400, false, false}};
  for (const Case& c : cases) {
    HarnessVariables variables{{"ZOETRA_ADD_TEXT", "title:Hello:world|no colon|bottom:Low"},
                               {"ZOETRA_TEXT_STYLE", c.style}};
    EditDocument f({{"t1", {{"c1", 0, 10}}}});
    run(Harness::addRequestedOverlays(*f.model));
    run(Harness::addRequestedOverlays(*f.model));  // once per process

    const std::vector<ProjectSnapshot::Clip> made = captions(*f.model);
    ASSERT_EQ(made.size(), 2u) << c.style;
    std::map<TextPreset, ProjectSnapshot::Text> byPreset;
    for (const ProjectSnapshot::Clip& clip : made) byPreset[clip.text->preset] = *clip.text;
    ASSERT_TRUE(byPreset.contains(TextPreset::title) && byPreset.contains(TextPreset::bottom)) << c.style;
    EXPECT_EQ(byPreset[TextPreset::title].string, "Hello:world");
    // The style goes to the caption selected after each add, so to both.
    for (const auto& [preset, text] : byPreset) {
      EXPECT_EQ(text.weight, c.weight) << c.style;
      EXPECT_EQ(text.italic, c.italic) << c.style;
    }
    std::vector<QString> names;
    for (const testing::DocumentKit::Applied& applied : f.kit.applied)
      names.push_back(applied.actionName.value_or(""));
    const std::vector<QString> expected =
        c.edited ? std::vector<QString>{"Add Text", "Edit Text", "Add Text", "Edit Text"}
                 : std::vector<QString>{"Add Text", "Add Text"};
    EXPECT_EQ(names, expected) << c.style;
  }
}

TEST(HarnessRequests, AnUnreadableStickerOnlyCostsItsWait) {
  QTemporaryDir folder;
  const QString broken = folder.filePath("broken.png");
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  file.close();
  HarnessVariables variables{{"ZOETRA_ADD_STICKER", broken}};
  EditDocument f({{"t1", {{"c1", 0, 10}}}});
  run(Harness::addRequestedOverlays(*f.model));
  EXPECT_EQ(f.model->allClips().size(), 1u);
}

}  // namespace
}  // namespace zoetra
