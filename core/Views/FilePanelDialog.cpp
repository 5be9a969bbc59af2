// A QFileDialog that can return folders and files together: accepting takes the selected rows of
// its view as they are instead of opening a selected folder.
#include "Views/FilePanelDialog.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileSystemModel>

#include "Views/FileDialogSetup.h"

namespace zoetra {

namespace {

class ItemsFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  bool takesFolders = false;
  QStringList chosen;

  void accept() override {
    if (takesFolders) {
      QStringList paths = selectedRows();
      if (!paths.isEmpty()) {
        chosen = std::move(paths);
        QDialog::accept();
        return;
      }
    }
    QFileDialog::accept();
    chosen = selectedFiles();
  }

 private:
  // The detail view shares the list view's selection model, so the list view's rows are the choice
  // whichever view shows.
  QStringList selectedRows() const {
    QStringList paths;
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
      if (view->objectName() != QLatin1String("listView") || !view->selectionModel()) continue;
      for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
        const QString path = index.data(QFileSystemModel::FilePathRole).toString();
        if (!path.isEmpty() && !paths.contains(path)) paths << path;
      }
    }
    return paths;
  }
};

}  // namespace

std::vector<QUrl> showFilePanel(const OpenPanelRequest& request) {
  ItemsFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setNameFilters(filePanelFilters(request.types));
  dialog.takesFolders = request.folders;
  if (!request.prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, request.prompt);
  dialog.setWindowTitle(request.message);
  setUpFileDialog(dialog, request.purpose);
  std::vector<QUrl> urls;
  if (dialog.exec() != QDialog::Accepted) return urls;
  for (const QString& path : dialog.chosen) urls.push_back(QUrl::fromLocalFile(path));
  rememberChoice(request.purpose, urls);
  return urls;
}

}  // namespace zoetra
