// Fixture movies written once per build into the temporary folder.
#include "Support/FixtureMovies.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>

namespace zoetra::testing {

namespace {

namespace fs = std::filesystem;

std::string hex(size_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (int shift = 60; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xf];
  return text;
}

// The library file of this build: movies are shared between test processes of one build and never
// between builds (a Debug and a sanitizer tree run side by side, and a rebuilt writer must not be
// handed a movie its predecessor made).
fs::path libraryFile() {
  std::error_code error;
  const fs::path library = ZT_CORE_LIBRARY_FILE;
  if (fs::exists(library, error)) return library;
  return fs::read_symlink("/proc/self/exe", error);
}

// <temp>/zoetra-test-movies-<uid>/<build>-<stamp>: <build> names the build tree, <stamp> the
// library's size and time. Folders of earlier stamps of the same build are removed on the way.
fs::path movieFolder() {
  const fs::path library = libraryFile();
  std::error_code error;
  const auto size = fs::file_size(library, error);
  const auto time = fs::last_write_time(library, error).time_since_epoch().count();
  const std::string build = hex(std::hash<std::string>{}(library.string()));
  const std::string stamp = hex(std::hash<std::string>{}(std::to_string(size) + ":" + std::to_string(time)));

  const fs::path root = fs::temp_directory_path() / ("zoetra-test-movies-" + std::to_string(::getuid()));
  fs::create_directories(root);
  fs::permissions(root, fs::perms::owner_all, error);
  const fs::path folder = root / (build + "-" + stamp);
  if (!fs::exists(folder)) {
    for (const auto& entry : fs::directory_iterator(root, error)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(build + "-") && entry.path() != folder) fs::remove_all(entry.path(), error);
    }
  }
  fs::create_directories(folder);
  return folder;
}

std::string fileName(const FixtureVideoWriter::Spec& spec) {
  using FixtureVideoWriter::Codec;
  return std::to_string(spec.width) + "x" + std::to_string(spec.height) + "-" + std::to_string(spec.fps) +
         "fps-" + std::to_string(spec.frames) + "f-" + (spec.codec == Codec::hevc ? "hevc" : "h264") + "-r" +
         std::to_string(spec.rotation) + (spec.hdrTagged ? "-hlg" : "-sdr") + ".mov";
}

}  // namespace

fs::path fixtureMovie(const FixtureVideoWriter::Spec& spec) {
  static std::mutex mutex;
  static fs::path folder;
  const std::lock_guard lock(mutex);
  if (folder.empty()) folder = movieFolder();
  const fs::path path = folder / fileName(spec);
  // Another test process may be writing the same movie now; the writer renames a finished movie
  // into place, so the file is either absent or whole.
  if (!fs::exists(path)) FixtureVideoWriter::write(spec, path);
  return path;
}

}  // namespace zoetra::testing
