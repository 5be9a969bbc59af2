// Small helpers shared by the SDK tests: a private temporary folder and the code a call throws.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace beaconry::test {

// Whether the tests run under ThreadSanitizer, which cannot follow a child process that starts
// threads after the fork of a process that already had some.
#if defined(__SANITIZE_THREAD__)
constexpr bool underThreadChecker = true;
#elif defined(__has_feature)
constexpr bool underThreadChecker = __has_feature(thread_sanitizer);
#else
constexpr bool underThreadChecker = false;
#endif

// A fresh folder below the system's temporary folder, named after the running test, removed again
// with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    static std::atomic<int> serial{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised test's name holds a "/" before its case: kept, it would make a folder inside
    // a folder, and only the inner one would be removed.
    std::string name = info != nullptr ? info->name() : "none";
    std::replace(name.begin(), name.end(), '/', '-');
    path_ = std::filesystem::temp_directory_path() /
            ("beaconry-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + "-" + name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// `text` written `times` times in a row, for texts at and past a length limit.
inline std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// The permission bits of `path` (07777 masked), all ones when it cannot be looked up.
inline unsigned fileMode(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return ~0u;
  return info.st_mode & 07777;
}

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The code of the std::system_error that `call` throws; an empty code when it returns.
template <class Call>
std::error_code thrownCode(Call&& call) {
  try {
    call();
  } catch (const std::system_error& e) {
    return e.code();
  }
  return {};
}

}  // namespace beaconry::test
