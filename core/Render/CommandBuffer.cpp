// CommandBuffer: completion handlers at commit.
#include "Render/CommandBuffer.h"

namespace zoetra {

void CommandBuffer::addCompletedHandler(std::function<void()> handler) {
  if (!handler) return;
  if (status_ == Status::completed) {
    handler();
    return;
  }
  handlers_.push_back(std::move(handler));
}

void CommandBuffer::commit() {
  if (status_ == Status::completed) return;
  status_ = Status::completed;
  // Handlers may add further handlers; those run at once (see addCompletedHandler).
  std::vector<std::function<void()>> handlers = std::move(handlers_);
  handlers_.clear();
  for (auto& handler : handlers) handler();
}

}  // namespace zoetra
