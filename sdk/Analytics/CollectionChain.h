// CollectionChain: the one queue through which all telemetry-client work runs, in call order.
#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <system_error>
#include <type_traits>

#include "Analytics/MainExecutor.h"
#include "Client/TelemetryClient.h"
#include "Support/Errors.h"

namespace beaconry {

// One worker thread with a FIFO: client work runs one piece at a time in the order it was handed over,
// and the caller (the main thread) never waits on the client unless it asks for a future. The chain
// shares the client; destroying the chain lets every queued piece finish first (releasing cancels
// nothing). Without a client every piece is dropped.
//
// chain, submit and barrier may be called from any thread; call order is run order only for calls made
// from one thread.
class CollectionChain {
 public:
  using Operation = std::function<void(TelemetryClient&)>;

  struct Hooks {
    // Posted to the main executor after a chained operation threw. The error itself is not kept.
    std::function<void()> failed;
    // Run on the calling thread after every chain() that queued work: the owner's burst flush.
    std::function<void()> chained;
  };

  CollectionChain(std::shared_ptr<TelemetryClient> client, std::shared_ptr<MainExecutor> executor,
                  Hooks hooks = {});
  ~CollectionChain();
  CollectionChain(const CollectionChain&) = delete;
  CollectionChain& operator=(const CollectionChain&) = delete;

  const std::shared_ptr<TelemetryClient>& client() const { return client_; }

  // Queues `operation`; a failure it throws reaches only the `failed` hook.
  void chain(Operation operation);

  // Queues `operation` after earlier work; its result or its exception comes back through the future.
  // No failure hook, no burst flush. Without a client the future holds ClientError::invalidEndpoint.
  template <class F>
  auto submit(F operation) -> std::future<std::invoke_result_t<F&, TelemetryClient&>> {
    using Result = std::invoke_result_t<F&, TelemetryClient&>;
    if (!client_) {
      std::promise<Result> refused;
      refused.set_exception(std::make_exception_ptr(std::system_error(ClientError::invalidEndpoint)));
      return refused.get_future();
    }
    auto task = std::make_shared<std::packaged_task<Result()>>(
        [operation = std::move(operation), client = client_]() mutable { return operation(*client); });
    auto result = task->get_future();
    push([task] { (*task)(); });
    return result;
  }

  // Completes once every piece queued before it has run; at once without a client.
  std::future<void> barrier();

 private:
  struct Worker;

  void push(std::function<void()> job);

  const std::shared_ptr<TelemetryClient> client_;
  const std::shared_ptr<MainExecutor> executor_;
  const Hooks hooks_;
  std::shared_ptr<Worker> worker_;
};

}  // namespace beaconry
