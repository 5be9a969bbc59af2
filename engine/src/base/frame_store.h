// Frame store of an encoder: frames in memory up to a budget, the rest in a nameless spill file.
//
// Reading frames (analysis, remapping, the frame stage of a run):
//
//   if (auto err = store.map()) return *err;      // once, before the first read of a run
//   for (size_t i = 0; i < store.count(); ++i) {
//     const uint8_t* bgra = store.frame(i);      // width x height pixels, B G R A,
//     ...                                        // rows store.rowBytes() apart, top row first
//   }
//
// frame() is safe from any number of threads at once while no push or map runs: it only reads
// memory buffers and the read-only mapping. push, map and release belong to the encoder's thread.
// Once map() has mapped a spill file, the list is final (the encoder refuses further pushes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/err.h"
#include "base/growable.h"

namespace zt::base {

class FrameStore {
 public:
  FrameStore() = default;
  ~FrameStore() { release(); }
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;

  // temp_dir is only viewed: the owner keeps the bytes alive as long as the store. budget > 0.
  void init(uint32_t width, uint32_t height, uint64_t budget, std::string_view temp_dir);

  // Copies one frame whose rows start stride bytes apart (stride >= width x 4). On failure
  // nothing is added: "OutOfMemory"; "NameTooLong" for a temp folder path of 1024 bytes or
  // more; the file system's error when the folder cannot be opened, the file cannot be made or
  // a write fails.
  std::optional<Err> push(const uint8_t* source, size_t stride);

  // Maps the spill file for reading; does nothing without spilled frames or when mapped.
  std::optional<Err> map();

  // Frame bytes of entry index (< count()). A spilled frame needs map() first.
  const uint8_t* frame(size_t index) const;

  size_t count() const { return entries_.size(); }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  size_t rowBytes() const { return size_t{width_} * 4; }
  uint64_t frameBytes() const { return uint64_t{width_} * 4 * height_; }
  uint64_t held() const { return held_; }
  bool spilled() const { return spill_size_ > 0; }
  bool mapped() const { return map_base_ != nullptr; }

  // Frees every memory frame and the list, removes the mapping and closes the spill file.
  void release();

 private:
  struct Entry {
    uint64_t offset;  // spilled: offset in the spill file
    uint8_t* memory;  // memory frame (inside a block), or null when spilled
  };

  struct Block {
    uint8_t* base;
    size_t size;
  };
  static constexpr uint64_t kBlockTarget = uint64_t{64} << 20;

  uint8_t* takeMemory();
  std::optional<Err> openSpillFile();
  std::optional<Err> writeSpilled(const uint8_t* source, size_t stride);

  uint64_t budget_ = 0;
  uint64_t held_ = 0;
  Growable<Entry> entries_;
  Growable<Block> blocks_;  // memory frames live in these mappings
  uint8_t* block_next_ = nullptr;
  size_t block_left_ = 0;
  uint64_t spill_size_ = 0;
  const uint8_t* map_base_ = nullptr;
  size_t map_length_ = 0;
  std::string_view temp_dir_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  int spill_fd_ = -1;
};

// Name of the spill file for a random value: "zoetra-spill-" + lower-case hex without leading
// zeros + ".bgra".
// Writes the NUL-terminated name into out and returns its length (at most 34 bytes).
size_t spillFileName(uint64_t random, char (&out)[40]);

}  // namespace zt::base
