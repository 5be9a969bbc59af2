// Frame store: memory frames up to the budget, the rest in a nameless spill file.
#include "base/frame_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/file_errors.h"

namespace zt::base {

namespace {

constexpr size_t kPathLimit = 1024;

bool randomU64(uint64_t* out) {
  uint8_t bytes[8];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  std::memcpy(out, bytes, sizeof bytes);
  return true;
}

}  // namespace

size_t spillFileName(uint64_t random, char (&out)[40]) {
  static constexpr char kPrefix[] = "zoetra-spill-";
  static constexpr char kSuffix[] = ".bgra";
  static constexpr char kHex[] = "0123456789abcdef";
  size_t len = sizeof kPrefix - 1;
  std::memcpy(out, kPrefix, len);
  char digits[16];
  size_t n = 0;
  do {
    digits[n++] = kHex[random & 0xF];
    random >>= 4;
  } while (random != 0);
  while (n > 0) out[len++] = digits[--n];
  std::memcpy(out + len, kSuffix, sizeof kSuffix);  // with its NUL
  return len + sizeof kSuffix - 1;
}

void FrameStore::init(uint32_t width, uint32_t height, uint64_t budget, std::string_view temp_dir) {
  release();
  width_ = width;
  height_ = height;
  budget_ = budget;
  temp_dir_ = temp_dir;
}

std::optional<Err> FrameStore::push(const uint8_t* source, size_t stride) {
  const uint64_t bytes = frameBytes();
  const size_t row = rowBytes();
  // Room for the entry first, so that a frame copied or written is never left out of the list.
  if (!entries_.reserve(entries_.size() + 1)) return Err::OutOfMemory;

  if (held_ + bytes <= budget_) {
    uint8_t* copy = takeMemory();
    if (copy == nullptr) return Err::OutOfMemory;
    for (uint32_t y = 0; y < height_; ++y) std::memcpy(copy + y * row, source + y * stride, row);
    [[maybe_unused]] const bool listed = entries_.push(Entry{0, copy});
    held_ += bytes;
    return std::nullopt;
  }

  if (spill_fd_ < 0) {
    if (auto err = openSpillFile()) return err;
  }
  if (auto err = writeSpilled(source, stride)) return err;
  [[maybe_unused]] const bool listed = entries_.push(Entry{spill_size_, nullptr});
  spill_size_ += bytes;
  return std::nullopt;
}

// Memory frames are carved from large anonymous mappings that ask for huge pages: a fresh
// page for every 4 KiB of every frame made page faults the largest cost of pushing, while one
// mapping per frame would also leave the frames scattered. A block holds as many frames as the
// budget still allows, at most kBlockTarget bytes' worth (at least one frame).
uint8_t* FrameStore::takeMemory() {
  const uint64_t bytes = frameBytes();
  if (block_left_ < bytes) {
    if (!blocks_.reserve(blocks_.size() + 1)) return nullptr;
    uint64_t frames = kBlockTarget / bytes;
    const uint64_t allowed = (budget_ - held_) / bytes;  // at least 1: the caller checked
    frames = std::max<uint64_t>(1, std::min(frames, allowed));
    if (frames * bytes > SIZE_MAX) return nullptr;
    const size_t size = static_cast<size_t>(frames * bytes);
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    (void)madvise(base, size, MADV_HUGEPAGE);  // a hint; fine where huge pages are off
    [[maybe_unused]] const bool listed = blocks_.push(Block{static_cast<uint8_t*>(base), size});
    block_next_ = static_cast<uint8_t*>(base);
    block_left_ = size;
  }
  uint8_t* frame = block_next_;
  block_next_ += bytes;
  block_left_ -= static_cast<size_t>(bytes);
  return frame;
}

std::optional<Err> FrameStore::openSpillFile() {
  if (temp_dir_.size() >= kPathLimit) return Err::NameTooLong;
  char dir_path[kPathLimit];
  std::memcpy(dir_path, temp_dir_.data(), temp_dir_.size());
  dir_path[temp_dir_.size()] = '\0';

  int dir = open(dir_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fileErrFromErrno(errno);

  uint64_t random = 0;
  if (!randomU64(&random)) {
    int e = errno;
    close(dir);
    return fileErrFromErrno(e);
  }
  char name[40];
  spillFileName(random, name);
  // Owner-only: the name is visible in a shared folder until the unlink below, and the file
  // holds every spilled frame.
  int fd = openat(dir, name, O_RDWR | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    int e = errno;
    close(dir);
    return fileErrFromErrno(e);
  }
  // The open descriptor keeps the file; without a name nothing is left if the process dies.
  (void)unlinkat(dir, name, 0);
  (void)close(dir);
  spill_fd_ = fd;
  return std::nullopt;
}

std::optional<Err> FrameStore::writeSpilled(const uint8_t* source, size_t stride) {
  const size_t row = rowBytes();
  for (uint32_t y = 0; y < height_; ++y) {
    const uint8_t* data = source + y * stride;
    uint64_t offset = spill_size_ + uint64_t{y} * row;
    size_t left = row;
    while (left > 0) {
      ssize_t n = pwrite(spill_fd_, data, left, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        return writeErrFromErrno(errno);
      }
      if (n == 0) return Err::NoSpaceLeft;
      data += n;
      offset += static_cast<uint64_t>(n);
      left -= static_cast<size_t>(n);
    }
  }
  return std::nullopt;
}

std::optional<Err> FrameStore::map() {
  if (map_base_ != nullptr || spill_fd_ < 0 || spill_size_ == 0) return std::nullopt;
  if (spill_size_ > SIZE_MAX) return Err::OutOfMemory;
  void* base = mmap(nullptr, static_cast<size_t>(spill_size_), PROT_READ, MAP_PRIVATE, spill_fd_, 0);
  if (base == MAP_FAILED) {
    switch (errno) {
      case ENOMEM:
        return Err::OutOfMemory;
      case EACCES:
        return Err::AccessDenied;
      default:
        return Err::Unexpected;
    }
  }
  map_base_ = static_cast<const uint8_t*>(base);
  map_length_ = static_cast<size_t>(spill_size_);
  return std::nullopt;
}

const uint8_t* FrameStore::frame(size_t index) const {
  const Entry& entry = entries_[index];
  if (entry.memory != nullptr || frameBytes() == 0) return entry.memory;
  return map_base_ + entry.offset;
}

void FrameStore::release() {
  for (size_t i = 0; i < blocks_.size(); ++i) munmap(blocks_[i].base, blocks_[i].size);
  blocks_.reset();
  block_next_ = nullptr;
  block_left_ = 0;
  entries_.reset();
  held_ = 0;
  if (map_base_ != nullptr) munmap(const_cast<uint8_t*>(map_base_), map_length_);
  map_base_ = nullptr;
  map_length_ = 0;
  if (spill_fd_ >= 0) close(spill_fd_);
  spill_fd_ = -1;
  spill_size_ = 0;
}

}  // namespace zt::base
