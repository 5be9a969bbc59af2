// The open panels of the application on QFileDialog: the chooser the window layer hands the
// document model and the sticker library.
#pragma once

#include <QUrl>
#include <vector>

#include "Base/FileChooser.h"

namespace zoetra {

// Shows `request` as a modal, non-native file dialog and returns what was chosen (empty when
// cancelled). With `folders`, selected folders are returned as items rather than opened. Main
// thread; needs a QApplication.
std::vector<QUrl> showFilePanel(const OpenPanelRequest& request);

}  // namespace zoetra
