// CommandBuffer: the unit of work renderers encode and commit, with handlers run when it completes.
#pragma once

#include <functional>
#include <vector>

namespace zoetra {

// Kernels run while they are encoded, so by the time a buffer is committed its work is done:
// commit runs the completion handlers, in the order they were added, on the committing thread.
// Callers keep the shape of a queue-based renderer (encode, add handlers, commit) and may hand a
// buffer between threads, but use one buffer from one thread at a time.
class CommandBuffer {
 public:
  enum class Status { notCommitted, completed };

  CommandBuffer() = default;
  CommandBuffer(const CommandBuffer&) = delete;
  CommandBuffer& operator=(const CommandBuffer&) = delete;
  CommandBuffer(CommandBuffer&&) = default;
  CommandBuffer& operator=(CommandBuffer&&) = default;

  Status status() const { return status_; }

  // Runs at commit; a handler added after commit runs at once, the work being long done.
  void addCompletedHandler(std::function<void()> handler);
  // Runs the handlers. A second commit does nothing.
  void commit();

 private:
  Status status_ = Status::notCommitted;
  std::vector<std::function<void()>> handlers_;
};

}  // namespace zoetra
