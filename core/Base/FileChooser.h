// What an open panel is asked for, and the one-function seam that shows it: the model layer never
// opens a dialog itself, so tests hand it the files a person would choose.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <vector>

#include "Base/ContentType.h"
#include "Base/FilePanels.h"

namespace zoetra {

// Shows the panel modally and returns the chosen files (and folders when asked), empty when the
// person cancels. Main thread. The same function as the process's open panel, handed in on its own
// so that a model or library can be given another.
using FileChooser = OpenPanelFunction;

// The panel's name filters: one with every extension of the given types first, then one per type
// that has extensions of its own, e.g. "PNG image (*.png)". Extensions repeat in no filter.
QStringList filePanelFilters(const std::vector<ContentType>& types);

}  // namespace zoetra
