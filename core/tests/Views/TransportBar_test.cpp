// The transport bar on its own: what each button notes and asks of the model, the play and auto-key
// buttons following the model's flags, and the clock text's fixed column.
#include "Views/Transport/TransportBar.h"

#include <gtest/gtest.h>

#include "App/Model/Transport/PlayheadClock.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "TransportKit.h"
#include "Views/Transport/RangeScrubber.h"

namespace zoetra {
namespace {

using testing::TransportDocument;

using testing::kFrame;

TEST(TransportBar, ButtonsNoteTheirCommandAndLeaveTheRestToTheModel) {
  struct Case {
    const char* command;
    // A member pointer lets one loop press each button; the two fields after it hold the state
    // expected right after the press.
    GIconButton& (TransportBar::*button)() const;
    std::int64_t playheadAfter;
    bool playingAfter;
  };
  // Three seconds into the 10 s project leaves room for a frame either way, so neither step meets
  // an end of the timeline.
  const std::int64_t start = Flicks::from(3);
  const Case cases[] = {
      {"nav.stepprev", &TransportBar::previousFrameButton, start - kFrame, false},
      {"nav.stepnext", &TransportBar::nextFrameButton, start + kFrame, false},
      {"playback.toggle", &TransportBar::playButton, start, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A new document for each row starts with no events noted and a playhead the row before has
    // not moved. It is declared ahead of the bar, which works on its transport, so the bar is
    // destroyed first.
    TransportDocument doc;
    TransportBar bar(doc.model->transport());
    doc.model->transport().seek(start);
    (bar.*c.button)().click();
    // The whole list is compared, so noting the same press twice would fail too.
    EXPECT_EQ(doc.events("command.used"),
              std::vector<std::string>{std::string("command.used command=") + c.command + " via=button"});
    EXPECT_EQ(doc.model->transport().playhead(), c.playheadAfter);
    EXPECT_EQ(doc.model->transport().isPlaying(), c.playingAfter);
  }

  // Nothing plays in a document that is not ready, but the press is noted all the same.
  TransportDocument empty(false);
  TransportBar bar(empty.model->transport());
  // The button stays enabled without a project, so the press still goes through and is noted,
  // while the transport stays stopped.
  EXPECT_TRUE(bar.playButton().isEnabled());
  bar.playButton().click();
  EXPECT_EQ(empty.events("command.used"),
            std::vector<std::string>{"command.used command=playback.toggle via=button"});
  EXPECT_FALSE(empty.model->transport().isPlaying());
}

TEST(TransportBar, PlayAndAutoKeyFollowTheModelWhoeverChangesIt) {
  TransportDocument doc;
  TransportBar bar(doc.model->transport());
  GIconButton& play = bar.playButton();
  EXPECT_EQ(play.systemImage(), QStringLiteral("play.fill"));
  doc.model->transport().play();  // as the key map or the menu would
  EXPECT_EQ(play.systemImage(), QStringLiteral("pause.fill"));
  EXPECT_EQ(play.label(), QStringLiteral("Pause"));
  play.click();
  EXPECT_FALSE(doc.model->transport().isPlaying());
  EXPECT_EQ(play.label(), QStringLiteral("Play"));

  GIconButton& key = bar.autoKeyButton();
  // Reads the tooltip anew at each call, because its text changes with the flag. It belongs to the
  // holder widget, not to the button.
  const auto hint = [&] { return GTooltip::of(bar.autoKeyHolder())->text(); };
  key.click();
  EXPECT_TRUE(doc.model->transport().autoKey());
  EXPECT_EQ(key.systemImage(), QStringLiteral("record.circle.fill"));
  EXPECT_EQ(key.label(), QStringLiteral("Stop auto-keying"));
  EXPECT_EQ(key.role(), GButtonRole::danger);
  EXPECT_EQ(hint(), QStringLiteral("Auto-key is on: changes at the playhead add keyframes"));
  key.click();
  EXPECT_EQ(key.systemImage(), QStringLiteral("record.circle"));
  EXPECT_EQ(key.label(), QStringLiteral("Auto-key"));
  EXPECT_EQ(key.role(), GButtonRole::ghost);
  EXPECT_EQ(hint(), QStringLiteral("Auto-key: changes at the playhead add keyframes"));
  EXPECT_EQ(doc.events("view.changed"),
            (std::vector<std::string>{"view.changed control=auto_key value=on",
                                      "view.changed control=auto_key value=off"}));
  // The single command comes from play.click() above: neither play() called on the model nor the
  // two auto-key presses add one.
  EXPECT_EQ(doc.events("command.used"),
            std::vector<std::string>{"command.used command=playback.toggle via=button"})
      << "auto-key notes no command of its own";
  // The hint replaces the button's built-in label tooltip.
  EXPECT_FALSE(GTooltip::of(key)->active());
}

TEST(TransportBar, TheClockTextKeepsItsColumnWhateverTheTime) {
  TransportDocument doc;
  TransportBar bar(doc.model->transport());
  // The bar is sized and shown before anything is measured, because the child widths come from its
  // layout.
  bar.resize(900, TransportBar::barHeight);
  bar.show();
  PlayheadClockText& clock = bar.clockText();
  EXPECT_EQ(clock.text(), QStringLiteral("00:00.00"));
  // The width beside the starting text is the reference: a clock that grew with its text would
  // take the space from the scrubber.
  const int scrubberWidth = bar.scrubber().width();
  // The first two times need two digits of minutes at most; 6000 s is 100 minutes and takes a
  // third digit. The last two lie past the end of the 10 s project and go straight to the clock,
  // not through seek().
  for (const double seconds : {7.97, 599.99, 6000.0}) {
    doc.model->transport().clock().setTime(Flicks::from(seconds));
    // Lets pending layout and update events run; without it the widths could be read before a
    // relayout had taken effect.
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.width(), PlayheadClockText::textWidth);
    EXPECT_EQ(bar.scrubber().width(), scrubberWidth);
  }
  EXPECT_EQ(clock.text(), QStringLiteral("100:00.00"));
  EXPECT_EQ(clock.accessibleValue(), QStringLiteral("100:00.00"));
  EXPECT_EQ(clock.accessibleName(), QStringLiteral("Playhead"));
  // The widest text still fits its column.
  EXPECT_LE(QFontMetricsF(G::font(12, G::FontWeight::medium, true)).horizontalAdvance(clock.text()),
            PlayheadClockText::textWidth);
}

}  // namespace
}  // namespace zoetra
