// Tests of the file panels: a project package is listed and chosen as a file, a plain folder is
// still entered, the folder panel lists and returns folders only, each purpose starts in its own
// last folder, the name offered and saved carries the extension of the type offered, none deletes
// or renames the person's files, and a dark theme darkens them.
#include "Views/FileDialogPanels.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "Base/PanelFolders.h"
#include "Base/ZoetraDefaults.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Support/WidgetKit.h"
#include "Views/FilePanelDialog.h"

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

// The field a view shows while a name in it is open for typing, if one is.
QLineEdit* nameEditor(const QAbstractItemView& view) {
  for (QLineEdit* field : view.findChildren<QLineEdit*>())
    if (field->isVisible()) return field;
  return nullptr;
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

// Runs `act` on the dialog that `call` shows, once it shows, and returns what the call returns.
template <class Call>
auto whileShown(Call call, std::function<void(QFileDialog&)> act) {
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no file dialog shows";
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      return;
    }
    act(*dialog);
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the dialog stays open";
      dialog->reject();
    }
  });
  return call();
}

// Names a file in the dialog's file-name field and presses Return. The name is set, not typed:
// typing a path opens the field's completer, which would take the Return.
void nameAndReturn(QFileDialog& dialog, const QString& name) {
  auto* field = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(field, nullptr);
  field->setFocus();
  field->setText(name);
  QTest::keyClick(field, Qt::Key_Return);
}

// A home folder of the test's own for as long as it lives, and no start folder kept.
struct HomeScope {
  QTemporaryDir home;
  QByteArray before = qgetenv("HOME");
  HomeScope() {
    qputenv("HOME", home.path().toLocal8Bit());
    for (PanelPurpose purpose : {PanelPurpose::open, PanelPurpose::media, PanelPurpose::exports})
      ZoetraDefaults::store()->remove(PanelFolders::key(purpose));
  }
  ~HomeScope() { qputenv("HOME", before); }
};

TEST(FileDialogPanels, EachPurposeStartsWhereItsLastPanelWasLeftElseAtHome) {
  Folder folder;
  HomeScope home;
  OpenPanelRequest projects = projectsAndMovies();
  projects.purpose = PanelPurpose::open;
  const auto openProjects = [&] { return runOpenFileDialog(projects); };
  const auto addMedia = [] {
    return runOpenFileDialog({.message = {}, .prompt = {}, .types = {ContentType::movie}, .multiple = true});
  };
  QString started;
  const auto noteStart = [&](QFileDialog& dialog) { started = QDir(dialog.directory()).absolutePath(); };

  // The first panel starts at home, not in the process's working folder.
  const std::vector<QUrl> chosen = whileShown(openProjects, [&](QFileDialog& dialog) {
    noteStart(dialog);
    nameAndReturn(dialog, folder.path("clip.mov"));
  });
  EXPECT_EQ(started, home.home.path());
  ASSERT_EQ(chosen, std::vector<QUrl>{QUrl::fromLocalFile(folder.path("clip.mov"))});

  // The next one of the same purpose starts where the file was, even when cancelled.
  whileShown(openProjects, [&](QFileDialog& dialog) {
    noteStart(dialog);
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(started, folder.dir.path());
  // Another purpose keeps its own.
  whileShown(addMedia, [&](QFileDialog& dialog) {
    noteStart(dialog);
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(started, home.home.path());
  // A save panel of its purpose and a folder panel too: a folder chosen is where the next starts.
  const std::optional<QUrl> frames =
      whileShown([] { return runFolderFileDialog({}); },
                 [&](QFileDialog& dialog) { nameAndReturn(dialog, folder.path("plain")); });
  ASSERT_EQ(frames, QUrl::fromLocalFile(folder.path("plain")));
  whileShown(
      [] {
        return runSaveFileDialog(
            {.title = "Export", .suggestedName = "clip", .directory = {}, .extension = "gif", .types = {}});
      },
      [&](QFileDialog& dialog) {
        noteStart(dialog);
        QTest::keyClick(&dialog, Qt::Key_Escape);
      });
  EXPECT_EQ(started, folder.path("plain"));

  // A kept folder that has gone sends the panel home again.
  QDir(folder.path("plain")).removeRecursively();
  whileShown([] { return runFolderFileDialog({}); },
             [&](QFileDialog& dialog) {
               noteStart(dialog);
               QTest::keyClick(&dialog, Qt::Key_Escape);
             });
  EXPECT_EQ(started, home.home.path());
}

// The export sheet's save panel for a movie format: what is saved carries the format's extension,
// whatever the name given, so one format is never written under another's name; the question about
// a file already there names the file that would be replaced.
TEST(FileDialogPanels, TheSavePanelGivesTheNameTheExtensionOfTheTypeOffered) {
  Folder folder;
  HomeScope home;
  const SavePanelRequest mp4{.title = "Export",
                             .suggestedName = "clip",
                             .directory = QUrl::fromLocalFile(folder.dir.path()),
                             .extension = "mp4",
                             .types = {ContentType::mpeg4Movie}};
  const auto save = [&] { return runSaveFileDialog(mp4); };
  const std::pair<const char*, const char*> names[] = {
      {"trip.mov", "trip.mp4"}, {"trip.gif", "trip.mp4"}, {"trip", "trip.mp4"},  {"trip.v2", "trip.v2.mp4"},
      {"trip.MP4", "trip.MP4"}, {"trip.m4v", "trip.m4v"}, {"trip.", "trip.mp4"},
  };
  for (const auto& [given, saved] : names) {
    const std::optional<QUrl> chosen =
        whileShown(save, [given = given](QFileDialog& dialog) { nameAndReturn(dialog, given); });
    EXPECT_EQ(chosen.value_or(QUrl()).toLocalFile().toStdString(), folder.path(saved).toStdString()) << given;
  }

  // "clip.mov" is there but is not what would be written: the question is about clip.mp4.
  QFile taken(folder.path("clip.mp4"));
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.close();
  QString asked;
  const std::optional<QUrl> kept = whileShown(save, [&](QFileDialog& dialog) {
    QTimer::singleShot(0, [&] {
      auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!question) return;
      asked = question->text();
      QTest::keyClick(question, Qt::Key_Escape);
    });
    nameAndReturn(dialog, "clip.mov");
    EXPECT_TRUE(dialog.isVisible()) << "not replacing keeps the panel open";
    dialog.reject();
  });
  EXPECT_TRUE(asked.contains("clip.mp4")) << asked.toStdString();
  EXPECT_FALSE(kept);
}

// The export's save panel offers the name with the extension of the type it offers, and choosing
// another type by keys in the panel's type list swaps the extension, as the desktop's dialogs do; a
// panel that offers no type (the installation data) keeps the name as given.
TEST(FileDialogPanels, TheSavePanelOffersTheNameWithTheExtensionOfTheTypeChosen) {
  Folder folder;
  HomeScope home;
  const QUrl there = QUrl::fromLocalFile(folder.dir.path());
  struct Offer {
    const char* name;
    const char* extension;
    std::vector<ContentType> types;
    const char* shown;
  };
  const Offer offers[] = {
      {"city", "gif", {ContentType::gif}, "city.gif"},
      {"city", "mp4", {ContentType::mpeg4Movie}, "city.mp4"},
      {"beaconry-installation.jsonl", "", {}, "beaconry-installation.jsonl"},
  };
  for (const Offer& offer : offers) {
    const SavePanelRequest request{.title = "Export",
                                   .suggestedName = offer.name,
                                   .directory = there,
                                   .extension = offer.extension,
                                   .types = offer.types};
    QString name;
    whileShown([&] { return runSaveFileDialog(request); },
               [&](QFileDialog& dialog) {
                 if (auto* field = dialog.findChild<QLineEdit*>("fileNameEdit")) name = field->text();
                 dialog.reject();
               });
    EXPECT_EQ(name.toStdString(), offer.shown);
  }

  // Down through the types (all supported, GIF, MPEG-4), then Return saves under the name shown.
  const SavePanelRequest two{.title = "Export",
                             .suggestedName = "city",
                             .directory = there,
                             .extension = "gif",
                             .types = {ContentType::gif, ContentType::mpeg4Movie}};
  std::vector<std::string> shown;
  const std::optional<QUrl> saved =
      whileShown([&] { return runSaveFileDialog(two); },
                 [&](QFileDialog& dialog) {
                   auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
                   auto* field = dialog.findChild<QLineEdit*>("fileNameEdit");
                   ASSERT_NE(types, nullptr);
                   ASSERT_NE(field, nullptr);
                   types->setFocus(Qt::TabFocusReason);
                   for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down}) {
                     QTest::keyClick(types, key);
                     shown.push_back(field->text().toStdString());
                   }
                   field->setFocus(Qt::TabFocusReason);
                   QTest::keyClick(field, Qt::Key_Return);
                 });
  EXPECT_EQ(shown, (std::vector<std::string>{"city.gif", "city.mp4", "city.gif", "city.mp4"}));
  EXPECT_EQ(saved.value_or(QUrl()).toLocalFile().toStdString(), folder.path("city.mp4").toStdString());
}

// Delete (answered Yes, as a person may) and F2 in the file list and in the details of every panel
// the application shows leave the person's folder as it was, with what it holds; New Folder still
// makes a folder and names it as typed.
TEST(FileDialogPanels, NoPanelDeletesOrRenamesAFolderAndNewFolderStays) {
  HomeScope home;
  struct Panel {
    const char* name;
    std::function<int()> run;
  };
  const Panel panels[] = {
      {"open", [] { return int(runOpenFileDialog(projectsAndMovies()).size()); }},
      {"save",
       [] {
         return int(
             runSaveFileDialog(
                 {.title = "Save", .suggestedName = "x", .directory = {}, .extension = "zoetra", .types = {}})
                 .has_value());
       }},
      {"folder", [] { return int(runFolderFileDialog({}).has_value()); }},
      {"images or folders",
       [] {
         return int(showFilePanel({.message = "Add Images",
                                   .prompt = {},
                                   .types = {ContentType::image},
                                   .multiple = true,
                                   .folders = true})
                        .size());
       }},
  };
  for (const Panel& panel : panels) {
    for (const QString view : {"listView", "treeView"}) {
      SCOPED_TRACE(std::string(panel.name) + ", " + view.toStdString());
      Folder folder;
      QFile kept(folder.path("plain/city.mp4"));
      ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
      kept.close();
      int questions = 0;
      whileShown(panel.run, [&](QFileDialog& dialog) {
        dialog.setDirectory(folder.dir.path());
        // The list or the details, whichever the last dialog of the process showed.
        QTest::mouseClick(
            dialog.findChild<QToolButton*>(view == "treeView" ? "detailModeButton" : "listModeButton"),
            Qt::LeftButton);
        auto* files = dialog.findChild<QAbstractItemView*>(view);
        ASSERT_NE(files, nullptr);
        ASSERT_TRUE(files->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowNamed(*files, "plain").isValid(); }, 5000));
        files->setFocus();
        files->setCurrentIndex(rowNamed(*files, "plain"));
        // Yes to whatever the panel asks, as random keys would answer.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (!box) return;
          ++questions;
          if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
            yes->click();
          } else {
            box->accept();
          }
        });
        answer.start(10);
        QTest::keyClick(files, Qt::Key_Delete);
        QTest::keyClick(files, Qt::Key_F2);
        if (QLineEdit* editor = nameEditor(*files)) {
          ADD_FAILURE() << "F2 opened the name for editing";
          QTest::keyClicks(editor, "renamed");
          QTest::keyClick(editor, Qt::Key_Return);
        }
        QTest::qWait(50);
        answer.stop();
        EXPECT_TRUE(QFile::exists(folder.path("plain/city.mp4"))) << "the folder went";
        EXPECT_FALSE(QFile::exists(folder.path("renamed")));

        auto* newFolder = dialog.findChild<QToolButton*>("newFolderButton");
        ASSERT_NE(newFolder, nullptr);
        ASSERT_TRUE(newFolder->isEnabled());
        QTest::mouseClick(newFolder, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return nameEditor(*files) != nullptr; }, 5000))
            << "the new folder's name is not open for typing";
        QLineEdit* name = nameEditor(*files);
        name->selectAll();
        QTest::keyClicks(name, "Trips");
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(folder.path("Trips")).isDir(); }, 5000))
            << QDir(folder.dir.path()).entryList().join(", ").toStdString();
        dialog.reject();
      });
      EXPECT_EQ(questions, 0) << "the panel asked about deleting";
    }
  }
}

// The dialogs are Qt's own widgets: with the theme following a dark system, they take its colours
// instead of the platform's light ones.
TEST(FileDialogPanels, ADarkThemeDarkensTheDialogs) {
  Folder folder;
  HomeScope home;
  ZoetraThemeManager& themes = ZoetraThemeManager::shared();
  themes.selectMode(ZoetraThemeMode::system);
  themes.systemAppearanceChanged(true);
  ASSERT_TRUE(themes.isDark());
  const ZoetraPalette theme = themes.palette();
  QImage picture;
  QRect list;
  whileShown(
      [] { return runOpenFileDialog(projectsAndMovies()); },
      [&](QFileDialog& dialog) {
        dialog.setDirectory(folder.dir.path());
        auto* files = dialog.findChild<QListView*>("listView");
        ASSERT_NE(files, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return rowNamed(*files, "clip.mov").isValid(); }, 5000));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        // With the window's own ground, as the screen shows it.
        picture = dialog.grab().toImage();
        // The view that shows the files: the list or the details, as the dialog chose.
        QAbstractItemView* shown = files;
        for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
          if (view->isVisible() && (view->objectName() == "listView" || view->objectName() == "treeView"))
            shown = view;
        list = QRect(shown->viewport()->mapTo(&dialog, QPoint()), shown->viewport()->size());
        QTest::keyClick(&dialog, Qt::Key_Escape);
      });
  themes.systemAppearanceChanged(false);
  ASSERT_FALSE(picture.isNull());
  picture.save(testkit::artefactPath("open-panel-dark.png"));
  EXPECT_TRUE(testkit::sameColour(picture.pixelColor(4, 4), theme.basePlatformColor()))
      << "the dialog's ground: " << picture.pixelColor(4, 4).name().toStdString();
  // The file list's empty lower part shows its field colour.
  const QColor field = picture.pixelColor(list.center().x(), list.bottom() - 4);
  EXPECT_TRUE(testkit::sameColour(field, theme.panelPlatformColor())) << field.name().toStdString();
  EXPECT_LT(field.lightnessF(), 0.3);
  EXPECT_TRUE(testkit::writtenIn(picture, QRect(list.topLeft(), QSize(list.width() / 2, 50))))
      << "the files are listed on it";
}

}  // namespace
}  // namespace zoetra
