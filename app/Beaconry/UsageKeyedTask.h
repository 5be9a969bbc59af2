// UsageKeyedTask: the fetch behind a view of the service's offers, run while the view is on screen
// and keyed by whether usage sharing is on.
#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace zoetra {

class FeedbackSessionModel;

// Runs the view's fetch each time the view comes on screen and again whenever usage sharing turns
// on or off. A run's answer counts only while it is the newest run and the view has stayed on screen
// since it began. Main thread; a child of the view.
class UsageKeyedTask : public QObject {
  Q_OBJECT

 public:
  // Tells a run's answer whether it still counts; safe to call after the task is gone.
  using StillWanted = std::function<bool()>;
  using Run = std::function<void(bool usage, StillWanted stillWanted)>;

  // `appeared` runs each time the view comes on screen, before that show's run.
  UsageKeyedTask(QWidget& view, FeedbackSessionModel& model, std::function<void()> appeared, Run run);

  bool onScreen() const { return onScreen_; }

  // An empty view stays shown, so it still learns when it comes on screen, but takes no room.
  static void collapse(QWidget& view, bool empty);
  // Runs a report whose failure the person never hears of.
  static void reportQuietly(const std::function<void()>& report);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void start();
  void usageChanged();

  FeedbackSessionModel& model_;
  std::function<void()> appeared_;
  Run run_;
  bool usage_;
  bool onScreen_ = false;
  unsigned generation_ = 0;
};

}  // namespace zoetra
