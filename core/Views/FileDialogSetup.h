// FileDialogSetup: what every file dialog of the application shares: the theme's colours, the
// folder it starts in, keeping the folder it was left in, and leaving the person's files alone.
#pragma once

#include <QString>
#include <QUrl>
#include <vector>

#include "Base/FilePanels.h"

class QFileDialog;

namespace zoetra {

// Gives `dialog` the theme's palette (Qt's dialogs otherwise keep the platform's, light while the
// theme is dark) for as long as it lives, starts it where the last dialog of `purpose` was left, and
// takes away its ways to delete or rename the person's files (New Folder stays).
void setUpFileDialog(QFileDialog& dialog, PanelPurpose purpose);

// Keeps the folder of the first chosen item for the next dialog of `purpose`: the folder a file
// or package lies in, the folder itself for a folder panel.
void rememberChoice(PanelPurpose purpose, const std::vector<QUrl>& chosen, bool folderPanel = false);

}  // namespace zoetra
