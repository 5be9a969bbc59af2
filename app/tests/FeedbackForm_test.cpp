// The feedback form over a fake model: when sending is possible, which status it shows, the activity
// link, what a send hands over and what its answer clears, the diagnostics attachments, the retry
// at each show and the screen it reports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Beaconry/ZoetraFeedbackView.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Components/GTextInput.h"
#include "DesignSystem/Components/GWidget.h"
#include "FakeFeedbackModel.h"
#include "Integration/ZoetraIntegration.h"

namespace zoetra {
namespace {

// The tests drive a real feedback view with typed text and mouse clicks, over a fake model that
// records what reaches it. Text set in the widgets becomes the view's own state, a click on send
// adds an entry to the model's submissions, and a test plays the session by calling that entry's
// done callback. Changes go the other way too: the model's setters are called after the view
// exists, and the view has to follow them. The model is declared before the view, so it is built
// first and destroyed last.
struct Form {
  FakeFeedbackModel model;
  ZoetraFeedbackView view;

  explicit Form(bool configured = true) : model(configured), view(model) { G::installWidgetLayer(); }
  void type(const QString& message) { view.messageEditor().editor().setPlainText(message); }
  void reply(const QString& contact) { view.contactField().entry().setText(contact); }
  // Given no position, QTest clicks the middle of the widget and delivers the events before
  // returning, so a test can check the direct effects on its next line.
  void click(QWidget& control) { QTest::mouseClick(&control, Qt::LeftButton); }
};

TEST(FeedbackForm, SendIsOfferedOnlyForAConfiguredIdleSessionAndAVisibleMessage) {
  struct Case {
    const char* what;
    bool busy;
    bool configured;
    QString message;
    bool enabled;
  };
  const Case cases[] = {
      {"a message", false, true, "It froze", true}, {"blanks and newlines", false, true, " \n\t \n", false},
      {"nothing typed", false, true, "", false},    {"a word among blanks", false, true, "\n  ok \n", true},
      {"busy", true, true, "It froze", false},      {"not configured", false, false, "It froze", false},
  };
  for (const Case& c : cases) {
    Form form(c.configured);
    // Set on a form that already exists, so the button has to follow the change and not just read
    // the state once.
    form.model.setBusy(c.busy);
    form.type(c.message);
    EXPECT_EQ(form.view.sendButton().isEnabled(), c.enabled) << c.what;
    // The title depends on busy alone: the unconfigured and the blank cases still read "Send
    // Feedback", though the button is disabled.
    EXPECT_EQ(form.view.sendButton().title(), c.busy ? "Sending\u2026" : "Send Feedback") << c.what;
  }
}

TEST(FeedbackForm, StatusLineSaysNotSetUpFirstThenTheSessionsTextWhenThereIsOne) {
  struct Case {
    const char* what;
    bool configured;
    QString status;
    // No value means that the line must be hidden; its text is then left unchecked.
    std::optional<QString> shown;
  };
  const Case cases[] = {
      {"unconfigured wins over a status", false, "Queued for retry.", "Feedback isn't set up in this build."},
      {"unconfigured without status", false, "", "Feedback isn't set up in this build."},
      {"empty status", true, "", std::nullopt},
      {"the session's text as it stands", true, "Received. Receipt: 12", "Received. Receipt: 12"},
  };
  for (const Case& c : cases) {
    Form form(c.configured);
    form.model.setStatus(c.status);  // published after the form was made: the form follows
    // isHidden reads the line's own flag. The form is never shown here, so isVisible would be
    // false in every case.
    EXPECT_EQ(!form.view.statusLine().isHidden(), c.shown.has_value()) << c.what;
    if (c.shown) {
      EXPECT_EQ(form.view.statusLine().text(), *c.shown) << c.what;
    }
  }
}

TEST(FeedbackForm, ActivityLinkNeedsSharingWhenSent) {
  Form form;
  form.model.setSharing(false, false);
  EXPECT_FALSE(form.view.activityBox().isEnabled());
  EXPECT_EQ(form.view.activityNote().text(),
            "Available when usage or diagnostics sharing is on in Settings \u203a Privacy.");

  // One of the two flags is enough to enable the box; the second send below repeats this with the
  // other one.
  form.model.setSharing(false, true);
  EXPECT_TRUE(form.view.activityBox().isEnabled());
  EXPECT_TRUE(
      form.view.activityNote().text().startsWith("Links this report to the anonymous events this computer"));
  form.click(form.view.activityBox());
  ASSERT_TRUE(form.view.includeActivity());
  form.type("Slow export");

  // Ticked while sharing was on, then sharing went off: the report goes without the link.
  form.model.setSharing(false, false);
  form.click(form.view.sendButton());
  form.model.setSharing(true, false);
  // Nothing has answered the first send, so the message is still there and the same form can send
  // again. The box isn't clicked a second time: the tick made earlier outlives the time without
  // sharing and counts again.
  form.click(form.view.sendButton());
  ASSERT_EQ(form.model.submissions.size(), 2u);
  EXPECT_FALSE(form.model.submissions[0].includeActivity);
  EXPECT_TRUE(form.model.submissions[1].includeActivity);
}

TEST(FeedbackForm, SendHandsOverTheFieldsAsTyped) {
  Form form;
  form.click(*form.view.kindControl().segments()[1]);
  form.type("  Crash on export \n");
  form.reply(" me@example.org ");
  // One click attaches the diagnostics at once, with no further step, so the send below already
  // carries them.
  form.click(form.view.diagnosticsButton());
  form.click(form.view.sendButton());
  ASSERT_EQ(form.model.submissions.size(), 1u);
  const auto& sent = form.model.submissions[0];
  EXPECT_EQ(sent.category, beaconry::FeedbackReport::Category::bug);
  // Blanks matter only in deciding whether sending is possible; the text handed over keeps its
  // leading spaces and the newline.
  EXPECT_EQ(sent.message, "  Crash on export \n");
  EXPECT_EQ(sent.contact, " me@example.org ");
  ASSERT_EQ(sent.attachments.size(), 1u);
  EXPECT_EQ(sent.attachments[0].filename(), "reviewed-diagnostics.txt");
  EXPECT_FALSE(sent.includeActivity);
}

TEST(FeedbackForm, AnAcceptedReportClearsAllButTheKindARefusedOneKeepsAll) {
  for (const bool accepted : {true, false}) {
    Form form;
    form.click(*form.view.kindControl().segments()[1]);
    form.type("Crash");
    form.reply("me@example.org");
    // No sharing is set in this test. The refused case expects a ticked box, so it relies on the
    // fake model starting with sharing on.
    form.click(form.view.activityBox());
    form.click(form.view.diagnosticsButton());
    form.click(form.view.sendButton());
    ASSERT_EQ(form.model.submissions.size(), 1u);
    // The fake only stores the callback, so the form stays in its sent state until this call
    // delivers the answer.
    form.model.submissions[0].done(accepted);

    EXPECT_TRUE(form.view.bug()) << accepted;
    // From here on the view's value and the widget showing it are checked in pairs, so that
    // clearing one without the other fails.
    EXPECT_EQ(form.view.kindControl().selection(), QVariant(true)) << accepted;
    EXPECT_EQ(form.view.message(), accepted ? "" : "Crash") << accepted;
    EXPECT_EQ(form.view.messageEditor().editor().toPlainText(), form.view.message()) << accepted;
    EXPECT_EQ(form.view.contact(), accepted ? "" : "me@example.org") << accepted;
    EXPECT_EQ(form.view.contactField().entry().text(), form.view.contact()) << accepted;
    EXPECT_EQ(form.view.attachments().size(), accepted ? 0u : 1u) << accepted;
    EXPECT_EQ(form.view.badges().size(), accepted ? 0 : 1) << accepted;
    EXPECT_EQ(form.view.includeActivity(), !accepted) << accepted;
    EXPECT_EQ(form.view.activityBox().isOn(), !accepted) << accepted;
  }
}

TEST(FeedbackForm, AnAnswerForAFormThatIsGoneIsDropped) {
  FakeFeedbackModel model;
  // Made on the heap, unlike in Form, so that it can be deleted while the model and the callback
  // stored in it live on.
  auto* view = new ZoetraFeedbackView(model);
  view->messageEditor().editor().setPlainText("Bye");
  QTest::mouseClick(&view->sendButton(), Qt::LeftButton);
  delete view;
  ASSERT_EQ(model.submissions.size(), 1u);
  model.submissions[0].done(true);  // must not reach the deleted form
}

TEST(FeedbackForm, DiagnosticsStopAtThreeAndWhileBusyAndAFailedOneChangesNothing) {
  Form form;
  for (int i = 0; i < 3; ++i) {
    // Checked before each click: with two attached (i = 2) the button must still take a third, and
    // only then go off.
    EXPECT_TRUE(form.view.diagnosticsButton().isEnabled()) << i;
    form.click(form.view.diagnosticsButton());
  }
  EXPECT_FALSE(form.view.diagnosticsButton().isEnabled());
  ASSERT_EQ(form.view.badges().size(), 3);
  // Attachments of the same name are not merged: three clicks give three badges with one name.
  for (GBadge* badge : form.view.badges()) EXPECT_EQ(badge->accessibleName(), "reviewed-diagnostics.txt");

  Form busy;
  busy.model.setBusy(true);
  EXPECT_FALSE(busy.view.diagnosticsButton().isEnabled());
  busy.model.setBusy(false);
  EXPECT_TRUE(busy.view.diagnosticsButton().isEnabled());

  // A context too large for the SDK to attach: no attachment, no badge, no message.
  Form failing;
  // Changed after the form was made and before the click, so the button has to work from the
  // context as it is at that moment.
  failing.model.appContext.appVersion = std::string(70'000, 'v');
  failing.click(failing.view.diagnosticsButton());
  EXPECT_TRUE(failing.view.attachments().empty());
  EXPECT_TRUE(failing.view.badges().empty());
  EXPECT_TRUE(failing.view.diagnosticsButton().isEnabled());
}

TEST(FeedbackForm, EachShowRetriesOnceAndReportsTheScreen) {
  // The screen hook is shared by the whole process, so the test starts from the defaults, whatever
  // ran before it.
  ZoetraIntegration::resetToDefaults();
  std::vector<QString> screens;
  ZoetraIntegration::screen() = [&](const QString& name) { screens.push_back(name); };
  Form form;
  // Building the form must not retry; only showing it does.
  EXPECT_TRUE(form.model.retries.empty());
  form.view.show();
  // The false is the flag passed to retry, not a result, and the single entry shows that one show
  // makes one call.
  EXPECT_EQ(form.model.retries, std::vector<bool>{false});
  form.view.hide();
  form.view.show();
  EXPECT_EQ(form.model.retries, (std::vector<bool>{false, false}));
  // The report may come after show returns, so this runs the event loop until both have arrived or
  // the wait times out.
  QTRY_COMPARE(screens.size(), 2u);
  EXPECT_EQ(screens[0], "feedback");
  // The hook holds a reference to the local vector, so it has to be replaced before the vector
  // goes out of scope.
  ZoetraIntegration::resetToDefaults();
}

TEST(FeedbackForm, KeepsItsMinimumAndSuggestsItsWindowSize) {
  Form form;
  EXPECT_EQ(form.view.minimumSize(), QSize(420, 360));
  // The suggested size is 100 wider and 200 higher than the minimum, which leaves the window room
  // to shrink.
  EXPECT_EQ(form.view.sizeHint(), QSize(520, 560));
  EXPECT_EQ(form.view.contactField().entry().placeholderText(), "name@example.com");
}

}  // namespace
}  // namespace zoetra
