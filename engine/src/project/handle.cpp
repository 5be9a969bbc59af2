// Project handles: making and releasing them, and the buffer release of the C interface.
#include "project/handle.h"

#include <new>

#include "base/err.h"
#include "project/validate.h"

namespace zt::project {

// Builds a ZtProject in raw memory from CAllocator and takes it apart by hand, so each placement
// new here needs the matching destructor call and release in releaseHandle. zt_project_new runs
// through both: the caller gets the handle only once validation has passed, and otherwise it is
// released.
ZtProject* allocateHandle() {
  CAllocator allocator;
  void* memory = allocator.allocate(sizeof(ZtProject));
  if (memory == nullptr) return nullptr;
  auto* project = new (memory) ZtProject();
  project->allocator = allocator;
  return project;
}

void releaseHandle(ZtProject* project) {
  if (project == nullptr) return;
  // Copied out first, because the destructor ends the life of the member holding the release
  // function.
  CAllocator allocator = project->allocator;
  project->~ZtProject();
  allocator.release(project);
}

}  // namespace zt::project

extern "C" int32_t zt_project_new(uint32_t width, uint32_t height, ZtProject** out, ZtError* error) {
  using namespace zt;
  *out = nullptr;
  ZtProject* project = project::allocateHandle();
  if (project == nullptr) return base::fillError(error, base::Err::OutOfMemory, base::ErrorDetail());
  project->model.canvas.width = width;
  project->model.canvas.height = height;
  base::ErrorDetail detail;
  // Width and height go unchecked until here; a rejected size leaves *out null.
  if (base::Status status = project::validate::check(project->model, detail); !status.ok()) {
    project::releaseHandle(project);
    return base::fillError(error, status.err(), detail);
  }
  *out = project;
  return ZT_OK;
}

extern "C" void zt_project_free(ZtProject* project) { zt::project::releaseHandle(project); }

extern "C" void zt_bytes_free(uint8_t* bytes, uint64_t length) {
  if (bytes == nullptr || length == 0) return;
  std::free(bytes);
}
