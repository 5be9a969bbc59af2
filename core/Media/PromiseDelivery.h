// PromiseDelivery: where the files of one file promise, written by their source after the drop,
// meet the drop intake that waits for them.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPromise>
#include <QUrl>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zoetra {

// Shared by the deliverer, the time limit and the waiters; every member is safe from any thread.
// A delivery waits until every expected file was reported or its time limit expired, whichever
// comes first, and never waits again afterwards. The time limit holds it weakly: it lives as long
// as the intake, the deliverer or a waiter holds it.
class PromiseDelivery : public std::enable_shared_from_this<PromiseDelivery> {
 public:
  // Expects max(expecting, 1) files and finishes by itself `timeLimit` from now at the latest; the
  // limit runs on a thread of its own, which ends early once the delivery finishes or is gone.
  static std::shared_ptr<PromiseDelivery> start(int expecting, std::chrono::milliseconds timeLimit);
  ~PromiseDelivery();
  PromiseDelivery(const PromiseDelivery&) = delete;
  PromiseDelivery& operator=(const PromiseDelivery&) = delete;

  // Called once per expected file: its URL, or none when it failed, which still counts as reported.
  // A file reported after the finish is kept for later callers of files() but wakes nobody.
  void arrive(const std::optional<QUrl>& file);
  // The delivered files in report order, once the delivery has finished; at once when it has. The
  // task keeps the delivery alive and resumes on the thread that awaits it, which must run an
  // event loop.
  QCoro::Task<std::vector<QUrl>> files();
  bool finished() const;

#ifdef ZT_TEST_HOOKS
  // What the time limit does when it expires.
  void expireForTesting() { finish(); }
#endif

 private:
  explicit PromiseDelivery(int expecting);
  // Wakes every waiter exactly once, outside the lock.
  void finish();

  struct Limit;
  mutable std::mutex lock_;
  std::vector<QUrl> arrived_;
  // Below 1 once finished; a report after the finish takes it below 0.
  int remaining_;
  std::vector<QPromise<std::vector<QUrl>>> waiters_;
  std::shared_ptr<Limit> limit_;
};

}  // namespace zoetra
