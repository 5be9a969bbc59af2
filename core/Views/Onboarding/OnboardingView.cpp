// The welcome tour's view on the panel builder: its steps, their controls and the events of moving
// between them.
#include "Views/Onboarding/OnboardingView.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

#include "App/Shell/ZoetraPreferences.h"
#include "DesignSystem/Components/GThemePicker.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraDesign.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Export/ExportPresetStore.h"
#include "Integration/ZoetraEvent.h"
#include "Integration/ZoetraEventSink.h"
#include "Integration/ZoetraIntegration.h"
#include "Views/Inspector/InspectorText.h"
#include "Views/Settings/ExportChoiceControls.h"

namespace zoetra {

namespace {

// The picker spans the window less the padding on both sides.
constexpr int kPickerWidth =
    int(ZoetraDesign::Layout::onboardingWindow.width()) - 2 * OnboardingView::padding;
constexpr int kPickerColumns = 4;

constexpr GBadgeTone neutral = GBadgeTone::neutral;

struct StepNames {
  const char* title;
  const char* screen;
};
// Indexed by step number, so the entries must stand in the order of the steps: theme, exports,
// first GIF. A step added here also needs the clamps in title and screenName, the switch in build
// and the "of 3" in the counter changed.
constexpr StepNames kSteps[] = {{"Pick a look", "onboarding.theme"},
                                {"Where GIFs go", "onboarding.exports"},
                                {"Make your first GIF", "onboarding.first_gif"}};

InspectorText* makeText(const QFont& font, InspectorText::Colour colour, bool heading) {
  auto* text = new InspectorText(font, std::move(colour), heading);
  text->setLineLimit(1);
  return text;
}

}  // namespace

// The three sharing and update choices start from the integration's present values and are then
// held in members. Ticking a box changes the member alone; advance hands the values on when the
// exports step is left by Continue.
OnboardingView::OnboardingView(std::function<void(const QString&)> done, QWidget* parent)
    : InspectorPanel(spacing, parent),
      done_(std::move(done)),
      usage_(ZoetraIntegration::sharing().usage),
      diagnostics_(ZoetraIntegration::sharing().diagnostics),
      updates_(ZoetraIntegration::automaticUpdates()),
      screen_(new ScreenNameReporter(this, screenName(theme))) {
  layout()->setContentsMargins(padding, padding, padding, padding);
  setFixedSize(ZoetraDesign::Layout::onboardingWindow.toSize());
  // Qt reports the main Return key and the keypad's Enter as two keys, so each needs a shortcut.
  // The window context makes them work whichever control in the window has the focus.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &OnboardingView::pressContinue);
  }
  // Escape closes the tour as its close button does, wherever the keys are in it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, [this] { window()->close(); });
  // The exports step shows the folder, the default preset and the preset list, and these can
  // change outside the tour while it is open.
  observe(&ZoetraPreferences::shared(), &ZoetraPreferences::exportsFolderChanged);
  observe(&ZoetraPreferences::shared(), &ZoetraPreferences::defaultPresetIDChanged);
  observe(&ExportPresetStore::shared(), &ExportPresetStore::presetsChanged);
  G::followTheme(*this);
  // Built at once, not scheduled, so the first step's controls exist before the window is shown.
  rebuildNow();
}

// Steps outside the table are held to its ends: -1 gives the first title and 7 the last.
QString OnboardingView::title(int step) { return QLatin1String(kSteps[std::clamp(step, 0, 2)].title); }

QString OnboardingView::screenName(int step) { return QLatin1String(kSteps[std::clamp(step, 0, 2)].screen); }

// Goes one step on, and does nothing on the last step. Leaving the exports step this way is what
// applies its choices; going back leaves them in the members, still unapplied, and coming forward
// again applies them anew.
void OnboardingView::advance() {
  if (step_ >= firstGif) return;
  // Must come before moveTo, which changes step_. Either hook may be unset, and is then skipped.
  if (step_ == exports) {
    if (const auto& share = ZoetraIntegration::setSharing())
      share(usage_, diagnostics_, QStringLiteral("onboarding"));
    if (const auto& automatic = ZoetraIntegration::setAutomaticUpdates()) automatic(updates_);
    // Noted whether or not the hooks are there and whether or not anything changed.
    ZoetraEventSink::shared().note(ZoetraEvent::settingChanged(
        QStringLiteral("automatic_updates"), updates_ ? QStringLiteral("on") : QStringLiteral("off"),
        QStringLiteral("onboarding")));
  }
  moveTo(step_ + 1, QStringLiteral("continue"));
}

// The first step has nothing before it, so the call is ignored there.
void OnboardingView::back() {
  if (step_ <= theme) return;
  moveTo(step_ - 1, QStringLiteral("back"));
}

// The number outlives the view, as it belongs to the process. Both moveTo and showEvent write it,
// so it follows the step on show.
int& OnboardingView::lastStep() {
  static int step = 0;
  return step;
}

// The one place where the step changes after construction, shared by advance and back. The new
// number is stored first because the rebuild and the focus that follow depend on it. The rebuild
// is asked for before focusContinue queues its own call, so that the search for the button comes
// after the new step is built.
void OnboardingView::moveTo(int step, const QString& direction) {
  step_ = step;
  lastStep() = step;
  ZoetraEventSink::shared().note(ZoetraEvent::onboardingStep(step, direction));
  screen_->setName(screenName(step));
  // Not now: the pressed button may be one the new step no longer has.
  scheduleRebuild();
  focusContinue();
}

void OnboardingView::focusContinue() {
  // Once the step is built. Return presses the button with the keys, so they start on Continue:
  // Return goes on as before, and Tab reaches the step's controls from there.
  QTimer::singleShot(0, this, [self = QPointer<OnboardingView>(this)] {
    // The view may be destroyed between the request and this call.
    if (!self) return;
    // The last step has no Continue button; the search then finds nothing and the focus is left
    // where it is.
    if (auto* button = self->find<GButton>(QStringLiteral("continue")); button && button->isEnabled())
      button->setFocus(Qt::OtherFocusReason);
  });
}

// Return and Enter go through the button's own click, so keys and mouse take the same path to
// advance. Where the button is absent, as on the last step, or disabled, the keys do nothing here.
void OnboardingView::pressContinue() {
  if (auto* button = find<GButton>(QStringLiteral("continue")); button && button->isEnabled())
    button->click();
}

void OnboardingView::showEvent(QShowEvent* event) {
  InspectorPanel::showEvent(event);
  // A spontaneous show comes from the window system, for example when a minimised window is
  // restored. It is not a new opening, so it must not note another "open" event or move the focus.
  if (event->spontaneous()) return;
  // The process-wide number may still hold the step of an earlier view, so opening replaces it
  // with this view's own.
  lastStep() = step_;
  ZoetraEventSink::shared().note(ZoetraEvent::onboardingStep(step_, QStringLiteral("open")));
  // The presets file may have changed since the list was read.
  ExportPresetStore::shared().refresh();
  focusContinue();
}

// The colour is looked up at each paint, so a repaint after a theme change picks up the new panel
// colour.
void OnboardingView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), G::palette().panel()); }

// Describes the whole window for the current step: header, the step's content, a stretching gap
// and the footer. It reads step_ and changes nothing, so it can run again at any time.
void OnboardingView::build(PanelBuilder& builder) {
  header(builder);
  builder.vstack(QStringLiteral("content"), stepSpacing, {}, [&] {
    switch (step_) {
      case theme:
        themeStep(builder);
        break;
      case exports:
        exportsStep(builder);
        break;
      // Stands for the first GIF step, the one left once theme and exports are ruled out.
      default:
        firstGifStep(builder);
        break;
    }
  });
  // The foot stays put from step to step, however tall the step's content.
  builder.spacer(QStringLiteral("fill"));
  footer(builder);
}

// Each label is given as a function that makes it and one that sets its text, which keeps the
// fixed font and colour apart from what depends on the step. Steps count from 0, so step 1 reads
// "2 of 3".
void OnboardingView::header(PanelBuilder& builder) {
  builder.hstack(QStringLiteral("header"), 0, [&] {
    builder.custom<InspectorText>(
        QStringLiteral("title"), QStringLiteral("title"),
        [] { return makeText(G::font(17, G::FontWeight::semibold), &ZoetraPalette::textPrimary, true); },
        [&](InspectorText& text) { text.setText(title(step_)); });
    builder.spacer(QStringLiteral("header.gap"));
    builder.custom<InspectorText>(
        QStringLiteral("counter"), QStringLiteral("counter"),
        [] { return makeText(G::font(11, G::FontWeight::regular, true), &ZoetraPalette::textMuted, false); },
        [&](InspectorText& text) { text.setText(QString::number(step_ + 1) + QStringLiteral(" of 3")); });
  });
}

// The picker gets its width and column count and no handler from here, so advance has nothing to
// apply for this step.
void OnboardingView::themeStep(PanelBuilder& builder) {
  builder.status(QStringLiteral("theme.note"),
                 QStringLiteral("You can change this any time in Settings \u203a Themes or with Ctrl+K."),
                 neutral);
  builder.custom<GThemePicker>(QStringLiteral("theme.picker"), QStringLiteral("picker"),
                               [] { return new GThemePicker(kPickerWidth, kPickerColumns); });
}

// Mixes two ways of keeping a choice: the folder and preset controls are handed the shared
// preferences to work with, while the three checkboxes write to members of this view that wait for
// advance.
void OnboardingView::exportsStep(PanelBuilder& builder) {
  const QPointer<ZoetraPreferences> preferences(&ZoetraPreferences::shared());
  builder.row(QStringLiteral("saveTo"), QStringLiteral("Save GIFs to"),
              [&] { ExportChoiceControls::folder(builder, preferences, false); });
  builder.row(QStringLiteral("preset"), QStringLiteral("Usually for"), [&] {
    ExportChoiceControls::preset(builder, preferences, ExportPresetStore::shared().presets());
  });

  const QPointer<OnboardingView> self(this);
  // Makes the handler for one checkbox from a pointer to the member it sets, so one body serves
  // all three. The handler holds a guarded pointer and drops the change if the view has gone by
  // then.
  const auto tick = [self](bool OnboardingView::*choice) {
    return [self, choice](bool on) {
      if (self) self->*choice = on;
    };
  };
  builder.section(
      QStringLiteral("help"), QStringLiteral("Help improve Zoetra"), QStringLiteral("heart"), [&] {
        builder.checkbox(QStringLiteral("usage"), QStringLiteral("Share anonymous usage"), usage_,
                         tick(&OnboardingView::usage_));
        builder.status(QStringLiteral("usage.copy"), ZoetraSharingCopy::usage, neutral);
        builder.checkbox(QStringLiteral("diagnostics"), QStringLiteral("Share diagnostics"), diagnostics_,
                         tick(&OnboardingView::diagnostics_));
        builder.status(QStringLiteral("diagnostics.copy"), ZoetraSharingCopy::diagnostics, neutral);
        builder.checkbox(QStringLiteral("updates"), QStringLiteral("Check for updates automatically"),
                         updates_, tick(&OnboardingView::updates_));
        builder.status(
            QStringLiteral("privacy"),
            QStringLiteral("Nothing about your projects, media or GIFs is ever sent. Change this in "
                           "Settings \u203a Privacy."),
            neutral);
      });
}

// Ends the tour's path: both buttons report the choice to the owner through done_, as "sample" or
// "empty", and leave what follows to it.
void OnboardingView::firstGifStep(PanelBuilder& builder) {
  builder.status(
      QStringLiteral("firstGif.note"),
      QStringLiteral("Drop a video on the window, or record your screen with Ctrl+Alt+R. Set the start "
                     "and end, then Create. Captions, stickers, effects and transitions are in the "
                     "toolbar; Ctrl+K finds any command."),
      neutral);
  const QPointer<OnboardingView> self(this);
  builder.hstack(QStringLiteral("firstGif.buttons"), 12, [&] {
    builder.button(QStringLiteral("sample"),
                   {QStringLiteral("Open the Sample Project"), QStringLiteral("sparkles"),
                    GButtonRole::primary, GButtonSize::medium},
                   [self] {
                     // Noted before done_ is called, since the owner may close the tour in answer.
                     // The event needs no view, so it is noted even when the view is gone; done_
                     // is called only if the view is there and the function is set.
                     ZoetraEventSink::command(QStringLiteral("onboarding.sample"), QStringLiteral("button"));
                     if (self && self->done_) self->done_(QStringLiteral("sample"));
                   });
    builder.button(QStringLiteral("empty"),
                   {QStringLiteral("Start Empty"), {}, GButtonRole::secondary, GButtonSize::medium}, [self] {
                     ZoetraEventSink::command(QStringLiteral("onboarding.empty"), QStringLiteral("button"));
                     if (self && self->done_) self->done_(QStringLiteral("empty"));
                   });
  });
}

// The two conditions mirror the guards in advance and back: the theme step shows only Continue,
// the exports step both buttons, and the first GIF step only Back.
void OnboardingView::footer(PanelBuilder& builder) {
  const QPointer<OnboardingView> self(this);
  builder.hstack(QStringLiteral("footer"), 0, [&] {
    if (step_ >= exports) {
      builder.button(QStringLiteral("back"),
                     {QStringLiteral("Back"), {}, GButtonRole::secondary, GButtonSize::medium}, [self] {
                       if (self) self->back();
                     });
    }
    // Takes up the width between the buttons, so Continue stays at the far end even on the first
    // step, where there is no Back.
    builder.spacer(QStringLiteral("footer.gap"));
    if (step_ <= exports) {
      builder.button(QStringLiteral("continue"),
                     {QStringLiteral("Continue"), {}, GButtonRole::primary, GButtonSize::medium}, [self] {
                       if (self) self->advance();
                     });
    }
  });
}

}  // namespace zoetra

#include "moc_OnboardingView.cpp"
