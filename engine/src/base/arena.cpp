// Region allocator: each new block doubles the previous one up to 16 MiB, or fits a larger request.
#include "base/arena.h"

#include <cstdlib>

namespace zt::base {

namespace {
constexpr size_t kHeader = 32;  // keeps block payloads 16-byte aligned
}

void* Arena::allocate(size_t size, size_t align) {
  // The address masks below only round correctly when align is a power of two.
  if (align == 0 || (align & (align - 1)) != 0) return nullptr;
  if (head_ != nullptr) {
    uintptr_t base = reinterpret_cast<uintptr_t>(head_) + kHeader;
    // Rounds the address itself, not the offset: with 5 bytes used and align 8, the result lies 8
    // bytes into the payload.
    uintptr_t at = (base + used_ + align - 1) & ~(uintptr_t{align} - 1);
    size_t offset = at - base;
    // Padding can push offset past the capacity; testing that first keeps the subtraction from
    // wrapping.
    if (offset <= capacity_ && size <= capacity_ - offset) {
      used_ = offset + size;
      return reinterpret_cast<void*>(at);
    }
  }
  size_t want = capacity_ == 0 ? kFirstBlock : capacity_ * 2;
  if (want > kMaxBlock) want = kMaxBlock;
  if (size > SIZE_MAX - align - kHeader) return nullptr;
  // The extra align bytes cover the worst padding at the start of the new block.
  if (want < size + align) want = size + align;
  auto* block = static_cast<Block*>(std::malloc(kHeader + want));
  if (block == nullptr) return nullptr;
  // The unused tail of the old block is given up, but the block stays linked so that release()
  // frees it.
  block->next = head_;
  block->size = want;
  head_ = block;
  capacity_ = want;
  used_ = 0;
  reserved_total_ += want;
  uintptr_t base = reinterpret_cast<uintptr_t>(block) + kHeader;
  uintptr_t at = (base + align - 1) & ~(uintptr_t{align} - 1);
  used_ = (at - base) + size;
  return reinterpret_cast<void*>(at);
}

const char* Arena::copyString(std::string_view text) {
  auto* out = static_cast<char*>(allocate(text.size() + 1, 1));
  if (out == nullptr) return nullptr;
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

void Arena::release() {
  Block* block = head_;
  while (block != nullptr) {
    Block* next = block->next;
    std::free(block);
    block = next;
  }
  head_ = nullptr;
  // Zero capacity makes the next allocation start again at kFirstBlock.
  used_ = capacity_ = 0;
  reserved_total_ = 0;
}

}  // namespace zt::base
