// The project handle behind the C interface's opaque ZtProject.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "base/arena.h"
#include "project/model.h"
#include "zoetra_engine.h"

namespace zt::project {

// The process's C allocator, which allocates the handle and every arena block.
struct CAllocator {
  void* (*allocate)(size_t) = std::malloc;
  void (*release)(void*) = std::free;
};

}  // namespace zt::project

// Owned by the caller from zt_project_new or zt_project_load until zt_project_free. Not locked:
// one thread at a time. An edit replaces arena and model together.
struct ZtProject {
  zt::project::CAllocator allocator;
  zt::base::Arena arena;     // every string and list of model
  zt::project::Model model;  // strings of the default model are engine constants
  uint64_t revision = 1;
};

namespace zt::project {

// A handle with an empty arena, the default model and revision 1; null when memory runs out.
ZtProject* allocateHandle();
// Releases the arena, then the handle; accepts null.
void releaseHandle(ZtProject* project);

}  // namespace zt::project
