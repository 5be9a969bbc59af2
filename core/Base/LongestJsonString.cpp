// Measuring the strings of a JSON text without parsing it.
#include "Base/LongestJsonString.h"

#include <algorithm>

namespace zoetra {

qsizetype longestJsonString(QByteArrayView json) {
  const char* const bytes = json.data();
  const qsizetype size = json.size();
  qsizetype longest = 0;
  qsizetype opened = -1;  // where the string being read began
  for (qsizetype at = 0; at < size; ++at) {
    if (opened < 0) {
      if (bytes[at] == '"') opened = at + 1;
    } else if (bytes[at] == '\\') {
      ++at;
    } else if (bytes[at] == '"') {
      longest = std::max(longest, at - opened);
      opened = -1;
    }
  }
  if (opened >= 0) longest = std::max(longest, size - opened);
  return longest;
}

}  // namespace zoetra
