// ZoetraMorePanel: the maker's promotion panel: other apps and pages the service offers this
// installation, each with a button that opens it.
#pragma once

#include <QWidget>
#include <optional>

#include "Promos/Promos.h"

class QVBoxLayout;

namespace zoetra {

class FeedbackSessionModel;
class GInspectorSection;
class UsageKeyedTask;

// Fetches the panel itself while on screen and usage sharing is on; shows only the items meant for
// this platform whose links may be opened, and reports what it showed and what was opened. Empty
// (no height) until there is a panel. The model outlives the view. Main thread.
class ZoetraMorePanel : public QWidget {
  Q_OBJECT

 public:
  explicit ZoetraMorePanel(FeedbackSessionModel& model, QWidget* parent = nullptr);

  const std::optional<beaconry::PromoPanel>& panel() const { return panel_; }
  // The panel's section; none while there is no panel.
  GInspectorSection* section() const { return section_; }

 private:
  void setPanel(std::optional<beaconry::PromoPanel> panel);
  void rebuild();
  void reportShown();
  void open(const beaconry::PromoItem& item);

  FeedbackSessionModel& model_;
  std::optional<beaconry::PromoPanel> panel_;
  QVBoxLayout* layout_;
  GInspectorSection* section_ = nullptr;
  UsageKeyedTask* task_;
};

}  // namespace zoetra
