// Qt's own file dialog as the open and save panels, with packages listed as files, in the theme's
// colours and starting where the last panel of the same purpose was left.
#include "Views/FileDialogPanels.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <utility>

#include "Base/FileChooser.h"
#include "Media/StickerLibrary.h"
#include "Views/FileDialogSetup.h"
#include "Views/FilePanelDialog.h"

namespace zoetra {

namespace {

constexpr char kPackageSuffix[] = ".zoetra";

QString nameFilter(const std::vector<ContentType>& types) {
  QStringList patterns;
  for (const ContentType& type : types) {
    for (const QString& extension : type.extensions()) {
      const QString pattern = QStringLiteral("*.") + extension;
      if (!patterns.contains(pattern)) patterns << pattern;
    }
  }
  return QStringLiteral("Supported files (%1)").arg(patterns.join(QLatin1Char(' ')));
}

bool allowsProjects(const std::vector<ContentType>& types) {
  for (const ContentType& type : types) {
    if (ContentType(ContentType::zoetraProject).conformsTo(type) && type.id() != ContentType::data)
      return true;
  }
  return false;
}

}  // namespace

PackageAsFileModel::PackageAsFileModel(bool showPackages, QObject* parent)
    : QSortFilterProxyModel(parent), showPackages_(showPackages) {}

bool PackageAsFileModel::isPackage(const QString& path) {
  return path.endsWith(QLatin1String(kPackageSuffix)) && QFileInfo(path).isDir();
}

QString PackageAsFileModel::pathOf(const QModelIndex& index) const {
  return mapToSource(index).data(QFileSystemModel::FilePathRole).toString();
}

bool PackageAsFileModel::hasChildren(const QModelIndex& parent) const {
  if (parent.isValid() && isPackage(pathOf(parent))) return false;
  return QSortFilterProxyModel::hasChildren(parent);
}

bool PackageAsFileModel::canFetchMore(const QModelIndex& parent) const {
  if (parent.isValid() && isPackage(pathOf(parent))) return false;
  return QSortFilterProxyModel::canFetchMore(parent);
}

QVariant PackageAsFileModel::data(const QModelIndex& index, int role) const {
  if (index.isValid() && isPackage(pathOf(index))) {
    if (role == Qt::DecorationRole && index.column() == 0) {
      static const QFileIconProvider icons;
      return icons.icon(QAbstractFileIconProvider::File);
    }
    if (role == Qt::DisplayRole && index.column() == 2) return QStringLiteral("Zoetra Project");
  }
  return QSortFilterProxyModel::data(index, role);
}

bool PackageAsFileModel::filterAcceptsRow(int row, const QModelIndex& parent) const {
  if (!showPackages_) {
    const QModelIndex index = sourceModel()->index(row, 0, parent);
    if (isPackage(index.data(QFileSystemModel::FilePathRole).toString())) return false;
  }
  return QSortFilterProxyModel::filterAcceptsRow(row, parent);
}

OpenFileDialog::OpenFileDialog(const OpenPanelRequest& request, QWidget* parent) : QFileDialog(parent) {
  // The platform's dialog cannot be given the proxy that shows packages as files.
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  setProxyModel(new PackageAsFileModel(allowsProjects(request.types), this));
  if (!request.types.empty()) setNameFilter(nameFilter(request.types));
  if (!request.message.isEmpty()) setWindowTitle(request.message);
  setUpFileDialog(*this, request.purpose);
  connect(this, &QFileDialog::directoryEntered, this, &OpenFileDialog::packageEntered);
}

std::vector<QUrl> OpenFileDialog::chosen() const {
  std::vector<QUrl> urls;
  for (const QString& path : chosen_) urls.push_back(QUrl::fromLocalFile(path));
  return urls;
}

void OpenFileDialog::accept() {
  const QStringList files = selectedFiles();
  bool anyPackage = false;
  bool allChoosable = !files.isEmpty();
  for (const QString& file : files) {
    const QFileInfo info(file);
    if (PackageAsFileModel::isPackage(file)) {
      anyPackage = true;
    } else if (!info.isFile()) {
      allChoosable = false;
    }
  }
  // The file dialog enters every folder it is asked to open; a package is taken instead.
  if (anyPackage && allChoosable) {
    chosen_ = files;
    QDialog::accept();
    return;
  }
  QFileDialog::accept();
  if (result() == QDialog::Accepted) chosen_ = selectedFiles();
}

void OpenFileDialog::packageEntered(const QString& path) {
  if (!PackageAsFileModel::isPackage(path)) return;
  const QFileInfo package(path);
  setDirectory(package.absolutePath());
  chosen_ = {package.absoluteFilePath()};
  QDialog::accept();
}

std::vector<QUrl> runOpenFileDialog(const OpenPanelRequest& request) {
  OpenFileDialog dialog(request, QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return {};
  rememberChoice(request.purpose, dialog.chosen());
  return dialog.chosen();
}

SaveFileDialog::SaveFileDialog(SavePanelRequest request, QWidget* parent)
    : QFileDialog(parent, request.title), request_(std::move(request)) {
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setProxyModel(new PackageAsFileModel(true, this));
  if (!request_.extension.isEmpty()) {
    setDefaultSuffix(request_.extension);
    if (request_.types.empty())
      setNameFilter(QStringLiteral("Zoetra Project (*.%1)").arg(request_.extension));
  }
  if (!request_.types.empty()) setNameFilters(filePanelFilters(request_.types));
  setUpFileDialog(*this, request_.purpose);
  // A document's own folder, or the folder exports go to, comes before the last one used.
  if (request_.directory.isLocalFile()) setDirectory(request_.directory.toLocalFile());
  // The name is offered with the extension of the type offered, as the desktop's save dialogs show
  // it; choosing another type then swaps the extension (the dialog does so for a name that has one).
  const bool typed = !request_.types.empty() && !request_.extension.isEmpty();
  selectFile(typed ? request_.suggestedName + QLatin1Char('.') + request_.extension : request_.suggestedName);
}

void SaveFileDialog::accept() {
  // The name as typed or picked from the list; a folder's is left for the dialog to enter.
  auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  const QStringList files = selectedFiles();
  if (field && !field->text().isEmpty() && files.size() == 1 && !QFileInfo(files.front()).isDir())
    field->setText(request_.pathOfTheTypes(field->text()));
  QFileDialog::accept();
}

std::optional<QUrl> runSaveFileDialog(const SavePanelRequest& request) {
  SaveFileDialog dialog(request, QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QUrl chosen = QUrl::fromLocalFile(dialog.selectedFiles().front());
  rememberChoice(request.purpose, {chosen});
  return chosen;
}

FolderFileDialog::FolderFileDialog(const FolderPanelRequest& request, QWidget* parent) : QFileDialog(parent) {
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::Directory);
  setOption(QFileDialog::ShowDirsOnly);
  setProxyModel(new PackageAsFileModel(false, this));
  if (!request.message.isEmpty()) setWindowTitle(request.message);
  if (!request.prompt.isEmpty()) setLabelText(QFileDialog::Accept, request.prompt);
  setUpFileDialog(*this, request.purpose);
}

std::optional<QUrl> runFolderFileDialog(const FolderPanelRequest& request) {
  FolderFileDialog dialog(request, QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QUrl chosen = QUrl::fromLocalFile(dialog.selectedFiles().front());
  rememberChoice(request.purpose, {chosen}, true);
  return chosen;
}

void installFileDialogPanels() {
  sharedOpenPanel() = runOpenFileDialog;
  sharedSavePanel() = runSaveFileDialog;
  sharedFolderPanel() = runFolderFileDialog;
  StickerLibrary::setSharedFileChooser(showFilePanel);
}

}  // namespace zoetra

#include "moc_FileDialogPanels.cpp"
