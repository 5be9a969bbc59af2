// The restore-defaults question, handed to the window's confirmation presenter.
#include "Views/ExportPresetRestore.h"

#include "Base/PlatformError.h"
#include "DesignSystem/Components/GConfirm.h"

namespace zoetra::ExportPresets {

void confirmRestore(GConfirm* holder, Failure failed) {
  if (!holder) return;
  RestoreConfirmation request = restoreConfirmation(std::move(failed));
  holder->ask(request.title, request.message, request.confirm, std::move(request.action));
}

QString restoreFailureText(const std::exception& error) {
  return QStringLiteral("Couldn't restore the presets: ") + userText(error);
}

}  // namespace zoetra::ExportPresets
