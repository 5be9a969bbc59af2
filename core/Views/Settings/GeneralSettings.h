// GeneralSettings: the settings pane for new projects, exports and the welcome screens.
#pragma once

#include <QPointer>
#include <functional>
#include <optional>

#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

class ExportPresetStore;
class GConfirm;
class ZoetraPreferences;

// Three sections: "New projects" (frame rate, colours, dithering), "Exports" (where exports are
// saved, the default preset, editing and restoring the presets file) and "Welcome" (the splash
// switch and the welcome tour). Every control writes its preference at once. The presets list is
// read again from its file each time the pane comes on screen. Main thread only.
class GeneralSettings : public InspectorPanel {
  Q_OBJECT

 public:
  static constexpr int spacing = 16;

  // `confirm` asks before the presets are restored; none: restoring asks and does nothing.
  GeneralSettings(ZoetraPreferences& preferences, ExportPresetStore& presets, GConfirm* confirm,
                  QWidget* parent = nullptr);

  // The last failed restore's message; cleared when a restore starts.
  const std::optional<QString>& presetError() const { return presetError_; }
  void restorePresets();

  // What "Show the Welcome Tour" opens; none leaves it at the noted command. The welcome tour's
  // window installs itself here.
  static std::function<void()>& welcomeTour();

 protected:
  void build(PanelBuilder& builder) override;
  void showEvent(QShowEvent* event) override;

 private:
  void newProjectRows(PanelBuilder& builder);
  void exportRows(PanelBuilder& builder);
  void welcomeRows(PanelBuilder& builder);

  QPointer<ZoetraPreferences> preferences_;
  QPointer<ExportPresetStore> presets_;
  QPointer<GConfirm> confirm_;
  std::optional<QString> presetError_;
};

}  // namespace zoetra
