// FileError: the "file" error category, for failures of the application's own file handling.
#pragma once

#include <system_error>

namespace zoetra {

// Codes of the "file" category. Their values are the platform codes the usage events have always
// carried, so failure reports stay comparable across versions.
enum class FileError : int {
  unreadable = 259,    // a file or package that is not in the expected format
  writeFailed = 512,   // a save that failed for a reason without a code of its own
  diskFull = 640,      // a write that ran out of space
  cancelled = 3072,    // the person cancelled
  corruptData = 4864,  // a stored record that could not be decoded
};

// The category named "file". Its messages are generic sentences; callers that know the file name
// put it into the error's what() text.
const std::error_category& fileCategory();

inline std::error_code make_error_code(FileError error) { return {static_cast<int>(error), fileCategory()}; }

}  // namespace zoetra

template <>
struct std::is_error_code_enum<zoetra::FileError> : std::true_type {};
