// ZoetraDataControls: the "Your data" section with which a person exports or deletes what this
// installation has sent, with the confirmation asked before deleting.
#pragma once

#include "DesignSystem/Components/GInspector.h"

namespace zoetra {

class FeedbackSessionModel;
class GButton;
class GDialogPresenter;
class GStatusLine;

// Offers the actions and asks before deleting; the actions themselves, their progress and their
// result texts are the model's, which outlives the view. Main thread.
class ZoetraDataControls : public GInspectorSection {
  Q_OBJECT

 public:
  explicit ZoetraDataControls(FeedbackSessionModel& model, QWidget* parent = nullptr);

  GButton& exportButton() const { return *exportButton_; }
  GButton& deleteButton() const { return *deleteButton_; }
  GStatusLine& statusLine() const { return *statusLine_; }
  // Bound to whether the deletion is being confirmed.
  GDialogPresenter& confirmation() const { return *confirmation_; }

 private:
  void exportData();
  void chooseExportPlace();
  void refresh();

  FeedbackSessionModel& model_;
  GButton* exportButton_;
  GButton* deleteButton_;
  GStatusLine* statusLine_;
  GDialogPresenter* confirmation_;
};

}  // namespace zoetra
