// The restore-defaults question of the export sheet and the settings, asked through a window's
// confirmation presenter.
#pragma once

#include "Export/ExportPreset.h"

namespace zoetra {

class GConfirm;

namespace ExportPresets {

// Asks `holder` to confirm restoring the defaults; nothing without a holder. `failed` receives the
// error of a failed restore, for the caller to show.
void confirmRestore(GConfirm* holder, Failure failed);

// The line a view shows under its buttons after a failed restore.
QString restoreFailureText(const std::exception& error);

}  // namespace ExportPresets

}  // namespace zoetra
