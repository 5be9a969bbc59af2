// FileDialogPanels: the open, save and folder panels on Qt's own file dialog, where project packages
// (folders named "*.zoetra") are listed and chosen as files.
#pragma once

#include <QFileDialog>
#include <QSortFilterProxyModel>
#include <QUrl>
#include <vector>

#include "Base/FilePanels.h"

namespace zoetra {

// Shows a project package as a file: no children, a file's icon and kind. Hides packages when the
// panel may not choose projects, since entering one would show the project's insides.
class PackageAsFileModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit PackageAsFileModel(bool showPackages, QObject* parent = nullptr);

  static bool isPackage(const QString& path);

  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

 private:
  QString pathOf(const QModelIndex& index) const;

  bool showPackages_;
};

// The open panel for one request. Choosing a package (Open, Enter or a double click) takes it
// instead of entering it.
class OpenFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  explicit OpenFileDialog(const OpenPanelRequest& request, QWidget* parent = nullptr);

  // The chosen files in the dialog's order; empty until accepted.
  std::vector<QUrl> chosen() const;

  void accept() override;

 private:
  void packageEntered(const QString& path);

  QStringList chosen_;
};

// The save panel for one request. Saving under a name of another type than the request offers
// would write one format under another's name: the name is given the request's extension before
// the dialog's own check asks about a file already there, so that question names the file that
// would be replaced.
class SaveFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  explicit SaveFileDialog(SavePanelRequest request, QWidget* parent = nullptr);

  void accept() override;

 private:
  SavePanelRequest request_;
};

// The folder panel for one request: folders only, a new one may be made. Packages are not listed,
// since a project's insides are no place to write into.
class FolderFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  explicit FolderFileDialog(const FolderPanelRequest& request, QWidget* parent = nullptr);
};

// Run the dialogs modally over the active window.
std::vector<QUrl> runOpenFileDialog(const OpenPanelRequest& request);
std::optional<QUrl> runSaveFileDialog(const SavePanelRequest& request);
std::optional<QUrl> runFolderFileDialog(const FolderPanelRequest& request);

// Makes these dialogs the process's open, save and folder panels, and the file panel the shared sticker
// library's add panel.
void installFileDialogPanels();

}  // namespace zoetra
