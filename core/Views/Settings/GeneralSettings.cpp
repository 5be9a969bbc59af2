// The General settings pane on the panel builder.
#include "Views/Settings/GeneralSettings.h"

#include <QUrl>

#include "App/Shell/ZoetraPreferences.h"
#include "Base/Workspace.h"
#include "DesignSystem/Components/GConfirm.h"
#include "Export/ExportPresetStore.h"
#include "Integration/ZoetraEventSink.h"
#include "Views/ExportPresetRestore.h"
#include "Views/Settings/ExportChoiceControls.h"

namespace zoetra {

namespace {

using Dither = ZoetraPreferences::Dither;

// Describes the General pane from the preferences and the presets store, and writes each control's
// change straight back. The constructor observes the signals of everything shown, so the pane
// follows changes made elsewhere too. The pane's only state of its own is the message of a failed
// restore: restorePresets() clears it before asking, and the failure callback sets it. build()
// checks that both sources still exist before the row methods use them.
GSelectOption option(const QVariant& value, const QString& title) {
  GSelectOption made;
  made.value = value;
  made.title = title;
  return made;
}

// Each option carries its enum value as an int, and the selection is matched by that value. The
// order here is only the order in the list and can change without touching stored choices.
QList<GSelectOption> ditherOptions() {
  return {option(int(Dither::none), QStringLiteral("None")),
          option(int(Dither::ordered), QStringLiteral("Ordered")),
          option(int(Dither::blueNoise), QStringLiteral("Blue Noise")),
          option(int(Dither::floydSteinberg), QStringLiteral("Floyd\u2013Steinberg")),
          option(int(Dither::sierraLite), QStringLiteral("Sierra Lite")),
          option(int(Dither::atkinson), QStringLiteral("Atkinson"))};
}

}  // namespace

GeneralSettings::GeneralSettings(ZoetraPreferences& preferences, ExportPresetStore& presets,
                                 GConfirm* confirm, QWidget* parent)
    : InspectorPanel(spacing, parent), preferences_(&preferences), presets_(&presets), confirm_(confirm) {
  observe(&preferences, &ZoetraPreferences::newProjectFPSChanged);
  observe(&preferences, &ZoetraPreferences::newProjectColorsChanged);
  observe(&preferences, &ZoetraPreferences::newProjectDitherChanged);
  observe(&preferences, &ZoetraPreferences::exportsFolderChanged);
  observe(&preferences, &ZoetraPreferences::defaultPresetIDChanged);
  observe(&preferences, &ZoetraPreferences::showSplashChanged);
  observe(&presets, &ExportPresetStore::presetsChanged);
  // Called here and not left to the base constructor, because build() is virtual and this class's
  // override cannot be reached until the base part is complete. The members it reads are set by
  // now.
  rebuildNow();
}

// One function for the whole process, made at the first call. The reference lets the tour's window
// install itself by assignment, and the button reads the same object.
std::function<void()>& GeneralSettings::welcomeTour() {
  static std::function<void()> open;
  return open;
}

void GeneralSettings::showEvent(QShowEvent* event) {
  InspectorPanel::showEvent(event);
  // The file may have been edited since the list was read, in the file manager or by the export
  // sheet; the default-preset choice should offer what it holds now.
  if (presets_) presets_->refresh();
}

void GeneralSettings::build(PanelBuilder& builder) {
  // The row methods dereference both pointers without checking again, so this test has to come
  // before them. If either object is gone, the pane is empty.
  if (!preferences_ || !presets_) return;
  builder.section(QStringLiteral("newProjects"), QStringLiteral("New projects"), QStringLiteral("file-plus"),
                  [&] { newProjectRows(builder); });
  builder.section(QStringLiteral("exports"), QStringLiteral("Exports"), QStringLiteral("export"),
                  [&] { exportRows(builder); });
  builder.section(QStringLiteral("welcome"), QStringLiteral("Welcome"), QStringLiteral("hand-waving"),
                  [&] { welcomeRows(builder); });
}

void GeneralSettings::newProjectRows(PanelBuilder& builder) {
  ZoetraPreferences& prefs = *preferences_;
  // The callbacks outlive this call, so they capture the QPointer and test it. The plain reference
  // above is for reading values during the build only.
  const QPointer<ZoetraPreferences> preferences = preferences_;
  builder.row(QStringLiteral("fps"), QStringLiteral("Frames per second"), [&] {
    builder.stepper(QStringLiteral("fps.stepper"),
                    {QStringLiteral("Frames per second"), prefs.newProjectFPS(), 1, 50, 1, std::nullopt},
                    [preferences](qint64 value) {
                      if (preferences) preferences->setNewProjectFPS(int(value));
                    });
  });
  builder.row(QStringLiteral("colors"), QStringLiteral("Colours"), [&] {
    builder.stepper(QStringLiteral("colors.stepper"),
                    {QStringLiteral("Colours"), prefs.newProjectColors(), 2, 256, 8, std::nullopt},
                    [preferences](qint64 value) {
                      if (preferences) preferences->setNewProjectColors(int(value));
                    });
  });
  builder.row(QStringLiteral("dither"), QStringLiteral("Dithering"), [&] {
    builder.select(QStringLiteral("dither.select"), QStringLiteral("Dithering"),
                   int(prefs.newProjectDither()), ditherOptions(), [preferences](const QVariant& value) {
                     // The value comes back from one of ditherOptions(), each made from a Dither,
                     // so the cast restores the enumerator that was put in.
                     if (preferences) preferences->setNewProjectDither(Dither(value.toInt()));
                   });
  });
}

void GeneralSettings::exportRows(PanelBuilder& builder) {
  // With true, a folder that has been set can be cleared again from this row.
  builder.row(QStringLiteral("saveTo"), QStringLiteral("Save to"),
              [&] { ExportChoiceControls::folder(builder, preferences_, true); });
  // The list is taken as it stands at this build. That is why the constructor also observes
  // presetsChanged: a refresh in showEvent() has to reach these choices.
  builder.row(QStringLiteral("preset"), QStringLiteral("Default preset"),
              [&] { ExportChoiceControls::preset(builder, preferences_, presets_->presets()); });

  // Only the restore button needs the pane. The edit button works through static calls and
  // captures nothing.
  const QPointer<GeneralSettings> self(this);
  builder.hstack(QStringLiteral("presets.buttons"), 8, [&] {
    builder.button(QStringLiteral("presets.edit"), {QStringLiteral("Edit Presets\u2026")}, [] {
      ZoetraEventSink::command(QStringLiteral("presets.edit"), QStringLiteral("settings"));
      // The file is only shown, never made: the file manager is left to say when it is missing.
      Workspace::reveal(QUrl::fromLocalFile(ExportPresets::file()));
    });
    builder.button(QStringLiteral("presets.restore"), {QStringLiteral("Restore Default Presets\u2026")},
                   [self] {
                     if (self) self->restorePresets();
                   });
  });
  // Sits under the buttons after a failed restore, until the next restore starts.
  if (presetError_) builder.status(QStringLiteral("presets.error"), *presetError_, GBadgeTone::error);
}

void GeneralSettings::welcomeRows(PanelBuilder& builder) {
  const QPointer<ZoetraPreferences> preferences = preferences_;
  builder.checkbox(QStringLiteral("splash"), QStringLiteral("Show the Zoetra splash at launch"),
                   preferences_->showSplash(), [preferences](bool on) {
                     if (preferences) preferences->setShowSplash(on);
                   });
  builder
      .button(QStringLiteral("welcomeTour"), {QStringLiteral("Show the Welcome Tour")},
              [] {
                // Noted before the function is looked up, so the command is recorded even when no
                // tour is installed.
                ZoetraEventSink::command(QStringLiteral("settings.welcomeTour"), QStringLiteral("button"));
                // Looked up at the click, so a tour installed after this pane was built still
                // opens.
                if (const std::function<void()>& open = welcomeTour()) open();
              })
      .align(Qt::AlignLeft);
}

// The old message goes first, so an earlier failure is not on show while the user is being asked
// again. Only a failure comes back through the callback.
void GeneralSettings::restorePresets() {
  presetError_.reset();
  scheduleRebuild();
  const QPointer<GeneralSettings> self(this);
  ExportPresets::confirmRestore(confirm_, [self](const std::exception& error) {
    // The answer and the failure can arrive after the pane has closed, in which case there is
    // nowhere to show the message.
    if (!self) return;
    // The text is made here because the error is only passed by reference and may not outlast the
    // callback.
    self->presetError_ = ExportPresets::restoreFailureText(error);
    self->scheduleRebuild();
  });
}

}  // namespace zoetra

#include "moc_GeneralSettings.cpp"
