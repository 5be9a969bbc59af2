// LongestJsonString: the length of the longest string of a JSON text, measured without parsing it.
#pragma once

#include <QByteArrayView>

namespace zoetra {

// The bytes of the longest string of `json` (object keys included), each escape counted as
// written and a string left open counted up to the end. One pass, no allocation, whatever the
// text holds: it only measures, so that a text no person could have made is refused before a
// parser spends time and memory on it. It judges no syntax; for a valid JSON text no string
// decodes to more UTF-8 bytes than it returns.
qsizetype longestJsonString(QByteArrayView json);

}  // namespace zoetra
