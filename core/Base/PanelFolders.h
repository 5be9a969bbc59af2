// PanelFolders: where each kind of file panel starts, kept in the settings store between launches.
#pragma once

#include <QString>

#include "Base/DefaultsStore.h"
#include "Base/FilePanels.h"

namespace zoetra::PanelFolders {

// The settings key of a purpose's folder: "panelFolder.open", "panelFolder.media" ...
QString key(PanelPurpose purpose);

// The folder the last panel of `purpose` was left in while it is still a folder, else the home
// folder: never the process's working folder, which a launcher picks.
QString start(const DefaultsStore& store, PanelPurpose purpose);

// Keeps `folder` (absolute) for the next panel of `purpose`; an empty one is not kept.
void remember(DefaultsStore& store, PanelPurpose purpose, const QString& folder);

}  // namespace zoetra::PanelFolders
