// Tests of the integration hooks' defaults, the sharing texts and the screen-name reporter.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include "Integration/ZoetraIntegration.h"

namespace zoetra {
namespace {

namespace hooks = ZoetraIntegration;

// The hooks are shared by the whole process, so the reset comes first: another test may have left
// its own in place.
TEST(ZoetraIntegration, DefaultsLeaveTheApplicationOnItsOwn) {
  hooks::resetToDefaults();
  struct Case {
    const char* hook;
    bool present;
  };
  // Each entry is already an expectation that must be true: screen has to be set, the negated
  // hooks have to be empty or false, and automaticUpdates has to be on. One check then fits them
  // all.
  for (const Case& c :
       {Case{"screen", static_cast<bool>(hooks::screen())}, Case{"showFeedback", !hooks::showFeedback()},
        Case{"checkForUpdates", !hooks::checkForUpdates()}, Case{"surveyCard", !hooks::surveyCard()},
        Case{"morePanel", !hooks::morePanel()}, Case{"dataControls", !hooks::dataControls()},
        Case{"setSharing", !hooks::setSharing()}, Case{"setAutomaticUpdates", !hooks::setAutomaticUpdates()},
        Case{"automaticUpdates", hooks::automaticUpdates()}, Case{"isConfigured", !hooks::isConfigured()}}) {
    EXPECT_TRUE(c.present) << c.hook;
  }
  EXPECT_EQ(hooks::sharing(), (hooks::Sharing{.usage = true, .diagnostics = true, .chosen = false}));
  hooks::screen()("anything");  // callable, does nothing

  // One plain value and one function are overwritten, so that the reset has something of both
  // kinds to undo.
  hooks::isConfigured() = true;
  hooks::showFeedback() = [] {};
  hooks::resetToDefaults();
  EXPECT_FALSE(hooks::isConfigured());
  EXPECT_FALSE(hooks::showFeedback());
}

TEST(ZoetraIntegration, SharingTexts) {
  // The lengths pin the wording: an edit that changes a text's length has to change its number
  // here.
  EXPECT_EQ(ZoetraSharingCopy::usage.size(), 331);
  EXPECT_EQ(ZoetraSharingCopy::diagnostics.size(), 178);
  EXPECT_TRUE(ZoetraSharingCopy::usage.contains("your computer's chip and memory"));
}

TEST(ScreenNameReporter, ReportsEachShowAndANewNameWhileShown) {
  std::vector<QString> reported;
  // The hook outlives this test while its lambda refers to the local vector, so the reset at the
  // end has to stay.
  hooks::screen() = [&](const QString& name) { reported.push_back(name); };
  QWidget view;
  auto* reporter = new ScreenNameReporter(&view, "capture");
  view.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(reported, std::vector<QString>{"capture"});

  reporter->setName("capture");  // the same name reports nothing
  reporter->setName("export");
  QCoreApplication::processEvents();
  EXPECT_EQ(reported, (std::vector<QString>{"capture", "export"}));

  view.hide();
  reporter->setName("capture");  // hidden: remembered, not reported
  QCoreApplication::processEvents();
  EXPECT_EQ(reported.size(), 2u);
  view.show();
  QCoreApplication::processEvents();
  // Showing reports the name remembered while hidden, hence the second "capture".
  EXPECT_EQ(reported, (std::vector<QString>{"capture", "export", "capture"}));
  hooks::resetToDefaults();
}

}  // namespace
}  // namespace zoetra
