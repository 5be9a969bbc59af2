// Fuzz target of zt_project_load.
// Every text either fails with a filled error record, or loads a project whose saved bytes load
// again and save to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zoetra_engine.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZtProject* project = nullptr;
  ZtError error;
  int32_t rc = zt_project_load(data, size, &project, &error);
  if (rc != ZT_OK) {
    check(project == nullptr && error.code == rc);
    check(error.path[sizeof error.path - 1] == 0 && error.message[sizeof error.message - 1] == 0);
    return 0;
  }
  uint8_t* first = nullptr;
  uint64_t first_len = 0;
  check(zt_project_save(project, &first, &first_len) == ZT_OK);
  ZtProject* again = nullptr;
  check(zt_project_load(first, first_len, &again, nullptr) == ZT_OK);
  uint8_t* second = nullptr;
  uint64_t second_len = 0;
  check(zt_project_save(again, &second, &second_len) == ZT_OK);
  check(first_len == second_len && std::memcmp(first, second, first_len) == 0);
  zt_bytes_free(first, first_len);
  zt_bytes_free(second, second_len);
  zt_project_free(again);
  zt_project_free(project);
  return 0;
}
