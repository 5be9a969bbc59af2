// A growable array on the C allocator that never throws; the byte buffer of the writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace zt::base {

// Holds trivially copyable elements in one block from malloc/realloc. A failed growth leaves
// the contents as they were and makes push/append return false.
template <typename T>
class Growable {
  static_assert(std::is_trivially_copyable_v<T>, "elements are moved with realloc");

 public:
  Growable() = default;
  ~Growable() { std::free(data_); }
  Growable(const Growable&) = delete;
  Growable& operator=(const Growable&) = delete;

  [[nodiscard]] bool push(const T& value) {
    if (size_ == capacity_ && !reserve(size_ + 1)) return false;
    data_[size_++] = value;
    return true;
  }

  [[nodiscard]] bool append(const T* values, size_t n) {
    if (n == 0) return true;
    if (n > SIZE_MAX / sizeof(T) - size_ || !reserve(size_ + n)) return false;
    std::memcpy(data_ + size_, values, n * sizeof(T));
    size_ += n;
    return true;
  }

  // Grows geometrically so that appending n elements one at a time costs O(n).
  [[nodiscard]] bool reserve(size_t wanted) {
    if (wanted <= capacity_) return true;
    size_t grown = capacity_ < 16 ? 16 : capacity_ + capacity_ / 2;
    if (grown < wanted) grown = wanted;
    if (grown > SIZE_MAX / sizeof(T)) return false;
    void* block = std::realloc(data_, grown * sizeof(T));
    if (block == nullptr) return false;
    data_ = static_cast<T*>(block);
    capacity_ = grown;
    return true;
  }

  // Sets the size to n; elements past the old size are left uninitialised.
  [[nodiscard]] bool resize(size_t n) {
    if (n > size_ && !reserve(n)) return false;
    size_ = n;
    return true;
  }

  void shrinkTo(size_t n) {
    if (n < size_) size_ = n;
  }
  void clear() { size_ = 0; }
  // Empties the array and gives its block back.
  void reset() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  // Hands the block to the caller (cut to the used size when realloc allows; null when empty),
  // to be released with free(); the array is left empty.
  T* release() {
    T* out = data_;
    if (out != nullptr && size_ < capacity_) {
      void* cut = std::realloc(out, size_ == 0 ? 1 : size_ * sizeof(T));
      if (cut != nullptr) out = static_cast<T*>(cut);
    }
    data_ = nullptr;
    size_ = capacity_ = 0;
    return out;
  }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Output of the JSON writers. A failed growth is remembered: every later append fails too, so a
// writer may check once at the end.
class ByteBuffer {
 public:
  bool append(std::string_view bytes) {
    if (failed_) return false;
    if (!bytes_.append(bytes.data(), bytes.size())) failed_ = true;
    return !failed_;
  }
  bool append(char c) { return append(std::string_view(&c, 1)); }
  bool failed() const { return failed_; }
  std::string_view view() const { return {bytes_.data() == nullptr ? "" : bytes_.data(), bytes_.size()}; }
  size_t size() const { return bytes_.size(); }
  char* release() { return bytes_.release(); }

 private:
  Growable<char> bytes_;
  bool failed_ = false;
};

}  // namespace zt::base
