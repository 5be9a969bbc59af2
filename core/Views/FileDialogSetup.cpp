// The file dialogs' colours and start folders.
#include "Views/FileDialogSetup.h"

#include <QFileDialog>
#include <QFileInfo>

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

}  // namespace

void setUpFileDialog(QFileDialog& dialog, PanelPurpose purpose) {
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
