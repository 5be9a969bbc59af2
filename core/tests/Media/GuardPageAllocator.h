// GuardPageAllocator: the scope in which every heap block of a thread ends at a faulting page.
#pragma once

namespace zoetra::testing {

// Outside such a scope only blocks of 4 KiB and more are guarded; inside it every block the calling
// thread allocates is, however small (a one-pixel row included). Only in executables that link
// GuardPageAllocator.cpp; nests.
class GuardEveryBlock {
 public:
  GuardEveryBlock();
  ~GuardEveryBlock();
  GuardEveryBlock(const GuardEveryBlock&) = delete;
  GuardEveryBlock& operator=(const GuardEveryBlock&) = delete;
};

}  // namespace zoetra::testing
