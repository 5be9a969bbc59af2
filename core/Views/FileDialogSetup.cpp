// The file dialogs' colours, start folders and the ways to change files they are without.
#include "Views/FileDialogSetup.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QShortcut>

#include "Base/PanelFolders.h"
#include "Base/ZoetraDefaults.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"

namespace zoetra {

namespace {

QPalette dialogPalette() {
  const ZoetraPalette& theme = ZoetraThemeManager::shared().palette();
  QPalette colours = theme.applicationPalette();
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    colours.setColor(QPalette::Disabled, role, theme.textMutedPlatformColor());
  // The style shades bevels and frames from these, which the theme does not name: without them
  // they stay the platform's light greys.
  const QColor button = colours.color(QPalette::Button);
  const bool dark = theme.isDark();
  colours.setColor(QPalette::Light, dark ? button.lighter(160) : button.lighter(150));
  colours.setColor(QPalette::Midlight, dark ? button.lighter(130) : button.lighter(115));
  colours.setColor(QPalette::Mid, dark ? button.darker(130) : button.darker(125));
  colours.setColor(QPalette::Shadow, button.darker(300));
  colours.setColor(QPalette::ToolTipBase, theme.panelPlatformColor());
  colours.setColor(QPalette::ToolTipText, theme.textPrimaryPlatformColor());
  return colours;
}

// A panel chooses a file or a place; Qt's dialog would also delete (its Delete key and menu item) and
// rename (its menu item, F2, a slow second click) the person's files and folders, and random keys
// there once took the folder with a project's movie. Its read-only option would also take New
// Folder, or leave the new folder unnamed; New Folder names what it made through the view's edit,
// which works without edit triggers.
void keepFilesAsTheyAre(QFileDialog& dialog) {
  const QList<QKeySequence> deleteKeys = QKeySequence::keyBindings(QKeySequence::Delete);
  for (QShortcut* shortcut : dialog.findChildren<QShortcut*>()) {
    for (const QKeySequence& key : shortcut->keys()) {
      if (deleteKeys.contains(key)) shortcut->setEnabled(false);
    }
  }
  for (const char* name : {"qt_delete_action", "qt_rename_action"}) {
    // Its context menu enables them anew each time, but never shows a hidden one.
    if (auto* action = dialog.findChild<QAction*>(QLatin1String(name))) action->setVisible(false);
  }
  for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
    // The file list and its detail view; the sidebar holds only places.
    if (view->objectName() != QLatin1String("listView") && view->objectName() != QLatin1String("treeView"))
      continue;
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A drop on a folder of the list would move the dragged files into it.
    if (view->dragDropMode() != QAbstractItemView::NoDragDrop)
      view->setDragDropMode(QAbstractItemView::DragOnly);
  }
}

}  // namespace

void setUpFileDialog(QFileDialog& dialog, PanelPurpose purpose) {
  keepFilesAsTheyAre(dialog);
  const auto paint = [&dialog] { dialog.setPalette(dialogPalette()); };
  paint();
  QObject::connect(&ZoetraThemeManager::shared(), &ZoetraThemeManager::paletteChanged, &dialog, paint);
  dialog.setDirectory(PanelFolders::start(*ZoetraDefaults::store(), purpose));
}

void rememberChoice(PanelPurpose purpose, const std::vector<QUrl>& chosen, bool folderPanel) {
  if (chosen.empty() || !chosen.front().isLocalFile()) return;
  const QFileInfo first(chosen.front().toLocalFile());
  PanelFolders::remember(*ZoetraDefaults::store(), purpose,
                         folderPanel ? first.absoluteFilePath() : first.absolutePath());
}

}  // namespace zoetra
