// The process's file panels.
#include "Base/FilePanels.h"

namespace zoetra {

OpenPanelFunction& sharedOpenPanel() {
  static OpenPanelFunction panel;
  return panel;
}

SavePanelFunction& sharedSavePanel() {
  static SavePanelFunction panel;
  return panel;
}

FolderPanelFunction& sharedFolderPanel() {
  static FolderPanelFunction panel;
  return panel;
}

}  // namespace zoetra
