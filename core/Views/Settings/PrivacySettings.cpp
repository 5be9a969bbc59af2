// The Privacy and Updates settings panes on the panel builder.
#include "Views/Settings/PrivacySettings.h"

#include <QPointer>

#include "Integration/ZoetraEventSink.h"
#include "Integration/ZoetraIntegration.h"

namespace zoetra {

namespace {

// A view a hook builds, made once for the pane's life and kept across rebuilds.
void hookView(PanelBuilder& builder, const QString& key, const ZoetraIntegration::ViewBuilder& make) {
  // Describes the sharing and the update pane and passes their choices to the hooks of
  // ZoetraIntegration. Each pane copies its switches from there once, at construction. A click
  // changes the copy, schedules a rebuild from it and calls the matching hook. Hooks are optional,
  // so each is tested before use: a button without one is disabled, and a view without one is left
  // out.
  if (make) builder.custom<QWidget>(key, key, [&] { return make(); });
}

}  // namespace

PrivacySettings::PrivacySettings(QWidget* parent)
    : InspectorPanel(spacing, parent),
      usage_(ZoetraIntegration::sharing().usage),
      diagnostics_(ZoetraIntegration::sharing().diagnostics) {
  // The first build shows usage_ and diagnostics_, so it has to follow their initialisation above.
  rebuildNow();
}

// Takes both switches because the hook expects the whole pair. The members change before the
// rebuild is scheduled, so the checkboxes are drawn from the new values.
void PrivacySettings::setSharing(bool usage, bool diagnostics) {
  usage_ = usage;
  diagnostics_ = diagnostics;
  scheduleRebuild();
  // Without a hook the choice stays in this pane's copy.
  if (const auto& apply = ZoetraIntegration::setSharing())
    apply(usage_, diagnostics_, QStringLiteral("settings"));
}

void PrivacySettings::build(PanelBuilder& builder) {
  const QPointer<PrivacySettings> self(this);
  builder.section(
      QStringLiteral("shares"), QStringLiteral("What Zoetra shares"), QStringLiteral("shield-check"), [&] {
        builder.checkbox(QStringLiteral("usage"), QStringLiteral("Share anonymous usage"), usage_,
                         [self](bool on) {
                           // Combines the new value with the other switch as it is at the click,
                           // not as it was at the build. With usage on and diagnostics off,
                           // turning usage off calls setSharing(false, false).
                           if (self) self->setSharing(on, self->diagnostics_);
                         });
        builder.status(QStringLiteral("usage.copy"), ZoetraSharingCopy::usage, GBadgeTone::neutral);
        builder.checkbox(QStringLiteral("diagnostics"), QStringLiteral("Share diagnostics"), diagnostics_,
                         [self](bool on) {
                           if (self) self->setSharing(self->usage_, on);
                         });
        builder.status(QStringLiteral("diagnostics.copy"), ZoetraSharingCopy::diagnostics,
                       GBadgeTone::neutral);
        builder.status(QStringLiteral("local"),
                       QStringLiteral("Your projects, media, captions and GIFs never leave this "
                                      "computer. Exports go only where you save them: there's no "
                                      "upload."),
                       GBadgeTone::neutral);
        // Tells the user that in such a build the two switches above have no effect on what is
        // sent.
        if (!ZoetraIntegration::isConfigured()) {
          builder.status(QStringLiteral("unconfigured"),
                         QStringLiteral("This build isn't connected to the virovadivirur service, "
                                        "so nothing is sent either way."),
                         GBadgeTone::neutral);
        }
      });
  // The calls run in the order in which the panel shows their content, so this view lies between
  // the sharing and the feedback sections.
  hookView(builder, QStringLiteral("dataControls"), ZoetraIntegration::dataControls());
  builder.section(
      QStringLiteral("feedback"), QStringLiteral("Feedback"), QStringLiteral("paper-plane-tilt"), [&] {
        builder
            .button(QStringLiteral("feedback.send"),
                    {QStringLiteral("Send Feedback\u2026"), QStringLiteral("paperplane")},
                    [] {
                      // The command is noted first, whatever the hook then does.
                      ZoetraEventSink::command(QStringLiteral("help.feedback"), QStringLiteral("settings"));
                      // The hook is fetched again at the click, as the one that enabled the button
                      // at build time could have been removed since.
                      if (const auto& show = ZoetraIntegration::showFeedback()) show();
                    })
            .enabled(bool(ZoetraIntegration::showFeedback()))
            .align(Qt::AlignLeft);
      });
  // Closes the panel, and adds nothing when the hook is unset.
  hookView(builder, QStringLiteral("morePanel"), ZoetraIntegration::morePanel());
}

UpdateSettings::UpdateSettings(QWidget* parent)
    : InspectorPanel(spacing, parent), automatic_(ZoetraIntegration::automaticUpdates()) {
  // As in the sharing pane, the switch has been read by now, and the build shows that copy.
  rebuildNow();
}

void UpdateSettings::build(PanelBuilder& builder) {
  const QPointer<UpdateSettings> self(this);
  builder.section(
      QStringLiteral("updates"), QStringLiteral("Updates"), QStringLiteral("arrows-clockwise"), [&] {
        builder.checkbox(
            QStringLiteral("automatic"), QStringLiteral("Check for updates automatically"), automatic_,
            [self](bool on) {
              // The callback can outlive the pane, and everything below belongs to a live one: the
              // copy, the rebuild, the event and the hook call.
              if (!self) return;
              // The copy changes before the rebuild is scheduled; otherwise the checkbox would be
              // drawn with its old state.
              self->automatic_ = on;
              self->scheduleRebuild();
              ZoetraEventSink::shared().note(ZoetraEvent::settingChanged(
                  QStringLiteral("automatic_updates"), on ? QStringLiteral("on") : QStringLiteral("off"),
                  QStringLiteral("settings")));
              // Called last, once the pane and the noted event both carry the new value. Without a
              // hook, those two are all that happens.
              if (const auto& apply = ZoetraIntegration::setAutomaticUpdates()) apply(on);
            });
        builder
            .button(QStringLiteral("checkNow"), {QStringLiteral("Check Now")},
                    [] {
                      ZoetraEventSink::command(QStringLiteral("app.checkUpdates"),
                                               QStringLiteral("settings"));
                      // Fetched at the click, like the feedback hook, and tested again although
                      // the button is disabled when there was none at build time.
                      if (const auto& check = ZoetraIntegration::checkForUpdates()) check();
                    })
            .enabled(bool(ZoetraIntegration::checkForUpdates()))
            .align(Qt::AlignLeft);
        // Only adds an explanation. The checkbox does not depend on it, and the button's state
        // follows from its own hook.
        if (!ZoetraIntegration::isConfigured()) {
          builder.status(QStringLiteral("unconfigured"),
                         QStringLiteral("This build has no update feed configured."), GBadgeTone::neutral);
        }
      });
}

}  // namespace zoetra

#include "moc_PrivacySettings.cpp"
