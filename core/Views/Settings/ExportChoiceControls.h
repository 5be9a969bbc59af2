// ExportChoiceControls: the two export choices that the General settings and the welcome tour both
// offer: where exports are saved and the default preset.
#pragma once

#include <QPointer>
#include <vector>

#include "Export/ExportPreset.h"

namespace zoetra {

class PanelBuilder;
class ZoetraPreferences;

namespace ExportChoiceControls {

// The exports folder with the home folder as "~" ("Ask each time" for none) and "Choose…", which
// runs the shared folder panel and stores a chosen folder; with `offersAsk`, "Ask Each Time" beside
// it while a folder is set. Keys "saveTo.stack", "saveTo.text", "saveTo.gap", "saveTo.choose",
// "saveTo.ask". Describe it inside a row.
void folder(PanelBuilder& builder, const QPointer<ZoetraPreferences>& preferences, bool offersAsk);

// "Default preset" over "No preset" and then `presets` in order, bound to the stored preset id. Key
// "preset.select". Describe it inside a row.
void preset(PanelBuilder& builder, const QPointer<ZoetraPreferences>& preferences,
            const std::vector<ExportPreset>& presets);

}  // namespace ExportChoiceControls
}  // namespace zoetra
