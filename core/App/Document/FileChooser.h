// What an open panel is asked for, and the one-function seam that shows it: the model layer never
// opens a dialog itself, so tests hand it the files a person would choose.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <vector>

#include "App/Support/ContentType.h"

namespace zoetra {

struct FilePanelRequest {
  QString message;                 // shown above the file list
  QString prompt;                  // the confirming button's title; empty: the dialog's own
  std::vector<ContentType> types;  // offered in this order; the first filter lists them all
  bool multiple = true;            // several files at once
  bool folders = false;            // selected folders come back as items of their own
};

// Shows the panel modally and returns the chosen files (and folders when asked), empty when the
// person cancels. Main thread.
using FileChooser = std::function<std::vector<QUrl>(const FilePanelRequest&)>;

// The panel's name filters: one with every extension of the given types first, then one per type
// that has extensions of its own, e.g. "PNG image (*.png)". Extensions repeat in no filter.
QStringList filePanelFilters(const std::vector<ContentType>& types);

}  // namespace zoetra
