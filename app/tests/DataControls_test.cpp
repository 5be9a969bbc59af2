// The data controls over a fake model: the buttons of each state with their titles and accessible
// names, the confirmation before a deletion, the save panel before an export, and the status line.
#include <gtest/gtest.h>

#include <QTest>

#include "Base/FilePanels.h"
#include "Beaconry/ZoetraDataControls.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GWidget.h"
#include "FakeFeedbackModel.h"
#include "SpokenName.h"

namespace zoetra {
namespace {

// The status line's wording while the model has no privacy status. It is compared as a whole, so a
// change to the view's text has to be made here too.
const QString kExplanation = QStringLiteral(
    "Export saves a private JSON Lines copy of what this computer has sent. Delete removes it from the "
    "service and turns sharing off.");

// A shown view over its own fake model. Members are destroyed in reverse order, so the view goes
// before the model it was built on; keep the model declared first.
struct Controls {
  FakeFeedbackModel model;
  std::unique_ptr<ZoetraDataControls> view;

  explicit Controls(bool configured = true) : model(configured) {
    G::installWidgetLayer();
    view = std::make_unique<ZoetraDataControls>(model);
    view->resize(480, 240);
    view->show();
  }
  // The save panel hook is shared and outlives a test, while the export test's handler captures
  // locals by reference. Clearing it here keeps that handler from being called once they are gone.
  ~Controls() { sharedSavePanel() = nullptr; }

  // The confirmation's buttons while it is shown: Cancel, then the destructive one.
  QList<GButton*> dialogButtons() const {
    // With no layer, or a card whose content is not a dialog surface, the list is empty. Callers
    // therefore assert a size of 2 before indexing.
    GDialogLayer* layer = view->confirmation().layer();
    auto* surface = layer ? qobject_cast<GDialogSurface*>(&layer->card().content()) : nullptr;
    return surface ? surface->buttons() : QList<GButton*>{};
  }
};

TEST(DataControls, EachStateOffersItsButtons) {
  struct Case {
    const char* what;
    bool configured;
    bool busy;
    bool pending;
    bool exportEnabled;
    bool deleteEnabled;
    QString deleteTitle;
    QString deleteName;
  };
  // Both buttons need a configured model that is not busy, and export also needs that no deletion
  // is pending. So "deletion owed" (true, false, true) disables export but leaves delete enabled
  // for the retry. The delete button's title and spoken name depend on the pending flag alone.
  const Case cases[] = {
      {"not configured", false, false, false, false, false, "Delete\u2026", "Delete my installation data"},
      {"ready", true, false, false, true, true, "Delete\u2026", "Delete my installation data"},
      {"working", true, true, false, false, false, "Delete\u2026", "Delete my installation data"},
      {"deletion owed", true, false, true, false, true, "Retry deletion", "Retry remote deletion"},
      {"working on an owed deletion", true, true, true, false, false, "Retry deletion",
       "Retry remote deletion"},
  };
  for (const Case& c : cases) {
    // Each row gets new controls because the configured flag is fixed at construction. Busy and
    // pending are set after the view is shown, so the buttons have to follow the model's changes.
    Controls controls(c.configured);
    controls.model.setPrivacyBusy(c.busy);
    controls.model.setDeletionPending(c.pending);
    GButton& exportButton = controls.view->exportButton();
    GButton& deleteButton = controls.view->deleteButton();
    EXPECT_EQ(exportButton.isEnabled(), c.exportEnabled) << c.what;
    EXPECT_EQ(exportButton.title(), "Export\u2026") << c.what;
    EXPECT_EQ(spoken(exportButton), "Export my installation data") << c.what;
    EXPECT_EQ(deleteButton.isEnabled(), c.deleteEnabled) << c.what;
    EXPECT_EQ(deleteButton.title(), c.deleteTitle) << c.what;
    EXPECT_EQ(spoken(deleteButton), c.deleteName) << c.what;
  }
}

// Shows that spoken() falls back to the title, so the longer names expected in the state table
// must have been set on the buttons.
TEST(DataControls, AControlWithoutASetNameIsSpokenByItsTitle) {
  G::installWidgetLayer();
  GButton plain(QStringLiteral("Export\u2026"));
  EXPECT_EQ(spoken(plain), "Export\u2026");
}

TEST(DataControls, DeletingAsksFirstAndCancelChangesNothing) {
  Controls controls;
  QTest::mouseClick(&controls.view->deleteButton(), Qt::LeftButton);
  ASSERT_TRUE(controls.view->confirmation().isPresented());
  QList<GButton*> buttons = controls.dialogButtons();
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->title(), "Cancel");
  EXPECT_EQ(buttons[1]->title(), "Delete installation data");
  QTest::mouseClick(buttons[0], Qt::LeftButton);
  EXPECT_FALSE(controls.view->confirmation().isPresented());
  EXPECT_EQ(controls.model.deletions, 0);

  // The second round uses the same view, so a cancelled confirmation must be able to open again.
  // Its buttons are looked up anew rather than reused from the dismissed dialog.
  QTest::mouseClick(&controls.view->deleteButton(), Qt::LeftButton);
  buttons = controls.dialogButtons();
  ASSERT_EQ(buttons.size(), 2);
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  EXPECT_FALSE(controls.view->confirmation().isPresented());
  // The fake counts calls, so one confirmed click that deleted twice would give 2 here.
  EXPECT_EQ(controls.model.deletions, 1);
}

TEST(DataControls, RetryingAnOwedDeletionAsksAgain) {
  Controls controls;
  controls.model.setDeletionPending(true);
  QTest::mouseClick(&controls.view->deleteButton(), Qt::LeftButton);
  ASSERT_TRUE(controls.view->confirmation().isPresented());
  // Still zero while the confirmation is up: a pending deletion gives the click no shortcut past
  // the question.
  EXPECT_EQ(controls.model.deletions, 0);
  const QList<GButton*> buttons = controls.dialogButtons();
  ASSERT_EQ(buttons.size(), 2);
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  EXPECT_EQ(controls.model.deletions, 1);
}

TEST(DataControls, ExportAsksWhereAndACancelledPanelExportsNothing) {
  for (const bool chosen : {false, true}) {
    Controls controls;
    std::vector<SavePanelRequest> asked;
    // Stands in for the panel: it records the request, then answers with no value for a cancel or
    // with a file URL for a choice.
    sharedSavePanel() = [&](const SavePanelRequest& request) -> std::optional<QUrl> {
      asked.push_back(request);
      if (!chosen) return std::nullopt;
      return QUrl::fromLocalFile(QStringLiteral("/tmp/out/mine.jsonl"));
    };
    QTest::mouseClick(&controls.view->exportButton(), Qt::LeftButton);
    EXPECT_TRUE(asked.empty()) << "the panel opens a turn after the click";
    // Runs the event loop until the request arrives. mouseClick delivers its events directly, so
    // the check above sees the state before any queued call has run.
    QTRY_COMPARE(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Export installation data");
    EXPECT_EQ(asked[0].suggestedName, "beaconry-installation.jsonl");
    EXPECT_TRUE(asked[0].extension.isEmpty());
    EXPECT_TRUE(asked[0].types.empty());
    if (chosen) {
      // Checked without another wait, so the export has to start in the same turn as the panel's
      // answer, with the URL turned into a local path.
      EXPECT_EQ(controls.model.exports, std::vector<std::filesystem::path>{"/tmp/out/mine.jsonl"});
    } else {
      EXPECT_TRUE(controls.model.exports.empty());
    }
  }
}

TEST(DataControls, TheLastResultReplacesTheExplanation) {
  Controls controls;
  EXPECT_EQ(controls.view->statusLine().text(), kExplanation);
  controls.model.setPrivacyStatus(
      QStringLiteral("Export was not saved. Check the service and installation "
                     "credential, then retry."));
  EXPECT_TRUE(controls.view->statusLine().text().startsWith("Export was not saved."));
  // An empty status brings the explanation back, so the earlier result must not linger.
  controls.model.setPrivacyStatus({});
  EXPECT_EQ(controls.view->statusLine().text(), kExplanation);
}

}  // namespace
}  // namespace zoetra
