// FileError: the "file" category's name and messages.
#include "Base/FileError.h"

#include <string>

namespace zoetra {

namespace {

class FileCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "file"; }

  std::string message(int code) const override {
    switch (static_cast<FileError>(code)) {
      case FileError::unreadable:
        return "The file couldn't be opened because it isn't in the correct format.";
      case FileError::writeFailed:
        return "The file couldn't be saved.";
      case FileError::diskFull:
        return "The file couldn't be saved because there isn't enough space.";
      case FileError::cancelled:
        return "The operation was cancelled.";
      case FileError::corruptData:
        return "The data couldn't be read because it isn't in the correct format.";
    }
    return "File error " + std::to_string(code) + ".";
  }
};

}  // namespace

const std::error_category& fileCategory() {
  static const FileCategory category;
  return category;
}

}  // namespace zoetra
