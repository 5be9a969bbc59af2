// One encode run over an encoder's frames: analysis (cached), the header, the frame stage in
// output order, windows of parallel compression and ordered writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/err.h"
#include "encode/encoder.h"
#include "zoetra_engine.h"

namespace zt::encode {

// Where a run's bytes go: every byte is counted; with a file descriptor it is also written.
class Writer {
 public:
  Writer() = default;
  explicit Writer(int fd) : fd_(fd) {}
  // Writes all n bytes (retrying short writes) or reports the file system's error.
  std::optional<base::Err> write(const uint8_t* data, size_t n);
  uint64_t bytes() const { return bytes_; }
  // The system's error number of the failed write, 0 while none failed: the error classes merge
  // causes a person tells apart (a full disk and a quota, a refused folder and a read-only one).
  int systemError() const { return system_error_; }

 private:
  int fd_ = -1;
  uint64_t bytes_ = 0;
  int system_error_ = 0;
};

// The analysis of the pushed frames: the cached global palette set, built when missing (maps
// the spill file first). "Invalid" without frames; "OutOfMemory"; the mapping's error.
std::optional<base::Err> analyze(ZtEncoder& encoder);

// Runs the whole encode into the writer, reporting progress (stages 0 to 2) when progress is
// not null. On success *header_bytes holds the bytes before the first frame. Fills the
// encoder's statistics. "Cancelled" when the cancel flag is seen after the analysis or before
// an output frame.
std::optional<base::Err> run(ZtEncoder& encoder, Writer& writer, ZtProgressFn progress, void* context,
                             uint64_t* header_bytes);

}  // namespace zt::encode
