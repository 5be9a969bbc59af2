// Tests of the file panels: a project package is listed and chosen as a file, a plain folder is
// still entered, and the folder panel lists and returns folders only.
#include "Views/FileDialogPanels.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Support/WidgetKit.h"

namespace zoetra {
namespace {

struct Folder {
  QTemporaryDir dir;
  Folder() {
    QDir root(dir.path());
    root.mkpath("x.zoetra/media");
    QFile project(root.filePath("x.zoetra/project.json"));
    EXPECT_TRUE(project.open(QIODevice::WriteOnly));
    project.write("{}");
    project.close();
    root.mkpath("plain");
    QFile clip(root.filePath("clip.mov"));
    EXPECT_TRUE(clip.open(QIODevice::WriteOnly));
  }
  QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
};

OpenPanelRequest projectsAndMovies() {
  return {.message = {},
          .prompt = {},
          .types = {ContentType::zoetraProject, ContentType::movie, ContentType::mpeg4Movie,
                    ContentType::quickTimeMovie},
          .multiple = true,
          .folders = false};
}

// The dialog's file list once it has read `folder`.
QListView* filesShown(OpenFileDialog& dialog, const QString& folder) {
  auto* files = dialog.findChild<QListView*>("listView");
  EXPECT_NE(files, nullptr);
  auto* source =
      qobject_cast<QFileSystemModel*>(qobject_cast<QSortFilterProxyModel*>(files->model())->sourceModel());
  QSignalSpy loaded(source, &QFileSystemModel::directoryLoaded);
  dialog.setDirectory(folder);
  dialog.show();
  const QModelIndex root = files->rootIndex();
  if (files->model()->rowCount(root) < 3) {
    EXPECT_TRUE(loaded.wait(5000));
  }
  QTest::qWait(0);
  return files;
}

QModelIndex rowNamed(QAbstractItemView& view, const QString& name) {
  QAbstractItemModel* model = view.model();
  for (int row = 0; row < model->rowCount(view.rootIndex()); ++row) {
    const QModelIndex index = model->index(row, 0, view.rootIndex());
    if (index.data().toString() == name) return index;
  }
  return {};
}

TEST(FileDialogPanels, APackageIsListedAsAFileAndComesBackAsTheChoice) {
  Folder folder;
  OpenFileDialog dialog(projectsAndMovies());
  QListView* files = filesShown(dialog, folder.dir.path());
  const QModelIndex package = rowNamed(*files, "x.zoetra");
  ASSERT_TRUE(package.isValid());
  EXPECT_FALSE(files->model()->hasChildren(package));
  EXPECT_EQ(package.siblingAtColumn(2).data().toString(), "Zoetra Project");
  ASSERT_TRUE(rowNamed(*files, "plain").isValid());
  EXPECT_TRUE(files->model()->hasChildren(rowNamed(*files, "plain")) ||
              files->model()->canFetchMore(rowNamed(*files, "plain")));
  testkit::grab(dialog).save(testkit::artefactPath("open-panel.png"));

  // Enter on the package takes it instead of entering it.
  files->setFocus();
  files->setCurrentIndex(package);
  QTest::keyClick(files, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(dialog.chosen().size(), 1u);
  EXPECT_EQ(dialog.chosen()[0], QUrl::fromLocalFile(folder.path("x.zoetra")));
}

// Names the files in the dialog's file-name field, as choosing them in the list does.
void chooseNames(OpenFileDialog& dialog, const QString& text) {
  auto* field = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(field, nullptr);
  field->setText(text);
}

TEST(FileDialogPanels, OpenTakesPackagesAndFilesButEntersPlainFolders) {
  Folder folder;
  {
    OpenFileDialog dialog(projectsAndMovies());
    filesShown(dialog, folder.dir.path());
    chooseNames(dialog, "\"x.zoetra\" \"clip.mov\"");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosen(), (std::vector<QUrl>{QUrl::fromLocalFile(folder.path("x.zoetra")),
                                                  QUrl::fromLocalFile(folder.path("clip.mov"))}));
  }
  {
    OpenFileDialog dialog(projectsAndMovies());
    filesShown(dialog, folder.dir.path());
    chooseNames(dialog, "plain");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.chosen().empty());
    EXPECT_EQ(QDir(dialog.directory()).dirName().toStdString(), "plain");
  }
  {
    // A panel that may not choose projects does not show them at all.
    OpenFileDialog dialog({.message = "Locate “a.mov”",
                           .prompt = {},
                           .types = {ContentType::movie},
                           .multiple = false,
                           .folders = false});
    QListView* files = filesShown(dialog, folder.dir.path());
    EXPECT_FALSE(rowNamed(*files, "x.zoetra").isValid());
    EXPECT_TRUE(rowNamed(*files, "clip.mov").isValid());
    EXPECT_EQ(dialog.windowTitle(), "Locate “a.mov”");
  }
}

TEST(FileDialogPanels, TheFolderPanelChoosesFoldersAndMayMakeThem) {
  Folder folder;
  FolderFileDialog dialog({.message = "Choose a folder for the PNG frames", .prompt = "Export Here"});
  EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
  EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
  EXPECT_FALSE(dialog.testOption(QFileDialog::ReadOnly)) << "a new folder may be made";
  EXPECT_EQ(dialog.windowTitle(), "Choose a folder for the PNG frames");
  EXPECT_EQ(dialog.labelText(QFileDialog::Accept), "Export Here");

  auto* files = dialog.findChild<QListView*>("listView");
  ASSERT_NE(files, nullptr);
  dialog.setDirectory(folder.dir.path());
  dialog.show();
  // The listing fills in from a worker thread, and after an earlier dialog in the same process the view
  // can show rows before this folder's: wait for the row itself, not for a count of rows.
  EXPECT_TRUE(QTest::qWaitFor([&] { return rowNamed(*files, "plain").isValid(); }, 5000));
  EXPECT_FALSE(rowNamed(*files, "clip.mov").isValid());
  EXPECT_FALSE(rowNamed(*files, "x.zoetra").isValid()) << "a project is no place to export into";

  auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  name->setText("plain");
  static_cast<QDialog&>(dialog).accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.selectedFiles().join(u'|').toStdString(), folder.path("plain").toStdString());
}

}  // namespace
}  // namespace zoetra
