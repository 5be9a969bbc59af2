// A delivery pass's upload progress carried to the main thread.
#include "Feedback/MainThreadProgress.h"

#include <future>
#include <utility>

namespace beaconry {

FeedbackClient::Progress progressOnMain(std::shared_ptr<MainExecutor> executor,
                                        std::function<void(std::int64_t, std::int64_t)> onMain) {
  auto shared = std::make_shared<std::function<void(std::int64_t, std::int64_t)>>(std::move(onMain));
  return [weak = std::weak_ptr<MainExecutor>(executor), shared](std::int64_t done, std::int64_t total) {
    std::future<void> finished;
    {
      const auto executor = weak.lock();
      if (!executor) return;
      if (executor->isCurrent()) {
        (*shared)(done, total);
        return;
      }
      // Held only by the posted work: dropped unrun, the promise breaks and the wait ends.
      auto ran = std::make_shared<std::promise<void>>();
      finished = ran->get_future();
      executor->post([ran = std::move(ran), shared, done, total] {
        (*shared)(done, total);
        ran->set_value();
      });
    }
    try {
      finished.get();
    } catch (const std::future_error&) {
      // A broken promise means the posted work was dropped unrun: the wait is over either way.
    }
  };
}

}  // namespace beaconry
