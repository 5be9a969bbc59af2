// Upload progress of a delivery pass, carried over to the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Analytics/MainExecutor.h"
#include "Feedback/FeedbackClient.h"

namespace beaconry {

// A progress function for FeedbackClient::submit. Each call (on the pass's thread) posts `onMain` to
// `executor` and waits until it has run, so progress sentences keep the pass's order and the last one
// is written before the delivery's outcome. Called on the executor's own thread it runs `onMain` at
// once, as waiting there would never end. The executor is held weakly: once it is gone, or drops the
// work unrun as it is destroyed, progress is no longer shown and the pass goes on. `onMain` should hold
// its owner weakly too: the pass may outlive it.
FeedbackClient::Progress progressOnMain(std::shared_ptr<MainExecutor> executor,
                                        std::function<void(std::int64_t done, std::int64_t total)> onMain);

}  // namespace beaconry
