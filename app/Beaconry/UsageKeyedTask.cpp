// Fetches for the offers views, run again when usage sharing changes; late answers dropped.
#include "Beaconry/UsageKeyedTask.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "Beaconry/FeedbackSessionModel.h"

namespace zoetra {

UsageKeyedTask::UsageKeyedTask(QWidget& view, FeedbackSessionModel& model, std::function<void()> appeared,
                               Run run)
    : QObject(&view),
      model_(model),
      appeared_(std::move(appeared)),
      run_(std::move(run)),
      usage_(model.preferences().usage) {
  view.installEventFilter(this);
  connect(&model_, &FeedbackSessionModel::preferencesChanged, this, &UsageKeyedTask::usageChanged);
}

bool UsageKeyedTask::eventFilter(QObject* watched, QEvent* event) {
  // The window system's own shows and hides (minimising, restoring) do not bring the view on or
  // off screen as far as the offers are concerned.
  if (event->type() == QEvent::Show && !event->spontaneous() && !onScreen_) {
    onScreen_ = true;
    if (appeared_) appeared_();
    start();
  } else if (event->type() == QEvent::Hide && !event->spontaneous() && onScreen_) {
    onScreen_ = false;
    ++generation_;
  }
  return QObject::eventFilter(watched, event);
}

void UsageKeyedTask::usageChanged() {
  const bool usage = model_.preferences().usage;
  if (usage == usage_) return;
  usage_ = usage;
  // Turning usage off empties the view at once, even while it is off screen, so it never comes
  // back showing an offer the person has since turned away.
  if (onScreen_ || !usage_) start();
}

void UsageKeyedTask::start() {
  const unsigned generation = ++generation_;
  run_(usage_, [task = QPointer<UsageKeyedTask>(this), generation] {
    return task && task->onScreen_ && task->generation_ == generation;
  });
}

void UsageKeyedTask::collapse(QWidget& view, bool empty) {
  view.setMaximumHeight(empty ? 0 : QWIDGETSIZE_MAX);
  view.updateGeometry();
}

void UsageKeyedTask::reportQuietly(const std::function<void()>& report) {
  try {
    report();
  } catch (...) {
    // Reports are the service's bookkeeping; the view goes on the same whether they were taken.
  }
}

}  // namespace zoetra
