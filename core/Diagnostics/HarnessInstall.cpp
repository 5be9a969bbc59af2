// The harness's launch dispatch: each variable it finds starts its operation, in a fixed order.
#include <QCoreApplication>
#include <QPointer>

#include "App/Document/DocumentRouter.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/PreciseSleep.h"
#include "DesignSystem/Theme/ZoetraThemeID.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Diagnostics/ScriptedSteps.h"
#include "Diagnostics/TakenInputLog.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Diagnostics/ZoetraMeasure.h"

namespace zoetra::ZoetraEvidenceHarness {

namespace {

// The model is held in a guarded pointer, and when the wait yields none, nothing is shown.
QCoro::Task<> showPalette() {
  QPointer<DocumentWindowModel> model(co_await waitForReadyDocument());
  if (model) model->panelState().setPaletteVisible(true);
}

}  // namespace

void installIfRequested() { installIfRequested(processEnvironment()); }

// The blocks do not exclude one another: one launch can start several operations, and those that
// wait for something go on after this returns.
void installIfRequested(const Environment& environment) {
  ZoetraMeasure::Context measuring;
  measuring.environment = environment;
  ZoetraMeasure::startIfRequested(measuring);

  // An empty value counts the same as an unset variable here.
  if (const QString log = environmentValue(environment, QStringLiteral("ZOETRA_INPUT_LOG")); !log.isEmpty()) {
    logTakenInput(fileURL(log).toLocalFile());
  }

  // A value that names no theme leaves the current one. The choice comes before the open request
  // below, so it is already made when the document is asked for.
  if (const std::optional<ZoetraThemeID> theme =
          ZoetraThemeID::fromRaw(environmentValue(environment, QStringLiteral("ZOETRA_THEME")))) {
    ZoetraThemeManager::shared().selectTransient(*theme);
  }

  if (const QString open = environmentValue(environment, QStringLiteral("ZOETRA_OPEN")); !open.isEmpty()) {
    DocumentRouter::shared().open(fileURL(open));
  }

  // Without a receipt to write there is nothing to record for.
  if (const std::optional<double> seconds =
          finiteDecimal(environmentValue(environment, QStringLiteral("ZOETRA_RECORD_SELF")));
      seconds && environment.contains(QStringLiteral("ZOETRA_RECORD_RECEIPT"))) {
    recordSelf(*seconds, fileURL(environmentValue(environment, QStringLiteral("ZOETRA_RECORD_RECEIPT"))));
  }

  // Looked up with find() so that a variable set to nothing still counts; its value goes to the
  // opener as it stands, and without an opener nothing happens.
  if (const auto capture = environment.find(QStringLiteral("ZOETRA_CAPTURE_WINDOW"));
      capture != environment.end()) {
    if (const CaptureWindowOpener& open = captureWindowOpener()) open(capture->second);
  }

  // Text that is not a finite decimal gives no value, so no recording starts.
  if (const std::optional<double> seconds =
          finiteDecimal(environmentValue(environment, QStringLiteral("ZOETRA_CAPTURE_RECORD")))) {
    recordCameraSmoke(*seconds);
  }

  if (const QString probe = environmentValue(environment, QStringLiteral("ZOETRA_EXPORT_PROBE"));
      !probe.isEmpty()) {
    runExportProbe(fileURL(probe));
  }

  if (requestsScriptedSteps(environment)) runScriptedSteps(environment);

  // The returned task is dropped, but a QCoro coroutine keeps running without it, so launch does
  // not wait for a document.
  if (isOne(environment, QStringLiteral("ZOETRA_PALETTE"))) showPalette();

  // Any value opens the window, an empty one too: the value only chooses the first section.
  if (const auto settings = environment.find(QStringLiteral("ZOETRA_SETTINGS"));
      settings != environment.end()) {
    // The value is copied into the callback because `environment` is only a reference and may be
    // gone after the 500 ms. The opener is looked up when the callback runs, so it can still be
    // set in the meantime.
    runAfterPrecisely(std::chrono::milliseconds(500), QCoreApplication::instance(),
                      [value = settings->second] {
                        if (const SettingsOpener& open = settingsOpener()) open(value);
                      });
  }

  if (const QString snapshot = environmentValue(environment, QStringLiteral("ZOETRA_SNAPSHOT_PATH"));
      !snapshot.isEmpty()) {
    // Quitting is handed over as the completion, so it does not happen during this call's own
    // setup of the other operations.
    scheduleSnapshot(fileURL(snapshot), environment, snapshotDelay(environment), [] { quit(); });
  }
}

}  // namespace zoetra::ZoetraEvidenceHarness
