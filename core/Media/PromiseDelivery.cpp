// The file-promise delivery: the arrival count, its waiters and the time limit's thread.
#include "Media/PromiseDelivery.h"

#include <qcoro/qcorofuture.h>

#include <condition_variable>
#include <thread>

namespace zoetra {

// The time limit's side of a delivery: the thread sleeps on it until the deadline, or until the
// delivery tells it there is nothing left to limit.
struct PromiseDelivery::Limit {
  std::mutex mutex;
  std::condition_variable wake;
  bool over = false;

  void end() {
    {
      std::lock_guard guard(mutex);
      over = true;
    }
    wake.notify_all();
  }
};

PromiseDelivery::PromiseDelivery(int expecting)
    : remaining_(std::max(expecting, 1)), limit_(std::make_shared<Limit>()) {}

PromiseDelivery::~PromiseDelivery() { limit_->end(); }

std::shared_ptr<PromiseDelivery> PromiseDelivery::start(int expecting, std::chrono::milliseconds timeLimit) {
  std::shared_ptr<PromiseDelivery> delivery(new PromiseDelivery(expecting));
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  // Detached: a thread that outlived its delivery would otherwise have to be joined by whichever
  // thread let the delivery go, which may be this very thread.
  std::thread([limit = delivery->limit_, weak = std::weak_ptr<PromiseDelivery>(delivery), deadline] {
    {
      std::unique_lock lock(limit->mutex);
      if (limit->wake.wait_until(lock, deadline, [&] { return limit->over; })) return;
    }
    if (const std::shared_ptr<PromiseDelivery> delivery = weak.lock()) delivery->finish();
  }).detach();
  return delivery;
}

void PromiseDelivery::arrive(const std::optional<QUrl>& file) {
  bool last = false;
  {
    std::lock_guard guard(lock_);
    if (file) arrived_.push_back(*file);
    --remaining_;
    last = remaining_ == 0;
  }
  if (last) finish();
}

void PromiseDelivery::finish() {
  std::vector<QPromise<std::vector<QUrl>>> waking;
  std::vector<QUrl> files;
  {
    std::lock_guard guard(lock_);
    remaining_ = 0;
    waking.swap(waiters_);
    files = arrived_;
  }
  limit_->end();
  for (QPromise<std::vector<QUrl>>& waiter : waking) {
    waiter.addResult(files);
    waiter.finish();
  }
}

bool PromiseDelivery::finished() const {
  std::lock_guard guard(lock_);
  return remaining_ < 1;
}

QCoro::Task<std::vector<QUrl>> PromiseDelivery::files() {
  const std::shared_ptr<PromiseDelivery> self = shared_from_this();
  std::optional<std::vector<QUrl>> already;
  QFuture<std::vector<QUrl>> delivered;
  {
    std::lock_guard guard(lock_);
    if (remaining_ < 1) {
      already = arrived_;
    } else {
      QPromise<std::vector<QUrl>> waiter;
      waiter.start();
      delivered = waiter.future();
      waiters_.push_back(std::move(waiter));
    }
  }
  if (already) co_return std::move(*already);
  co_return co_await delivered;
}

}  // namespace zoetra
