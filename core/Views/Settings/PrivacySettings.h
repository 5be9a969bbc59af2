// PrivacySettings and UpdateSettings: the settings panes over the telemetry and update hooks.
#pragma once

#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

// The two sharing switches with their consent texts, the data-control view, "Send Feedback…" and
// the promotion panel. Every control reaches the SDK only through ZoetraIntegration's hooks, read
// when the pane is made (the switches) or rebuilt (the rest); a switch without its hook stays local
// to this pane. Main thread only.
class PrivacySettings : public InspectorPanel {
  Q_OBJECT

 public:
  static constexpr int spacing = 16;

  explicit PrivacySettings(QWidget* parent = nullptr);

  bool usage() const { return usage_; }
  bool diagnostics() const { return diagnostics_; }

 protected:
  void build(PanelBuilder& builder) override;

 private:
  void setSharing(bool usage, bool diagnostics);

  bool usage_;
  bool diagnostics_;
};

// Automatic update checks and "Check Now", through ZoetraIntegration's hooks. Main thread only.
class UpdateSettings : public InspectorPanel {
  Q_OBJECT

 public:
  static constexpr int spacing = 16;

  explicit UpdateSettings(QWidget* parent = nullptr);

  bool automatic() const { return automatic_; }

 protected:
  void build(PanelBuilder& builder) override;

 private:
  bool automatic_;
};

}  // namespace zoetra
