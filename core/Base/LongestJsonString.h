// LongestJsonString: the length of the longest string of a JSON text, measured without parsing it.
#pragma once

#include <QByteArrayView>

namespace zoetra {

// No text Zoetra makes holds more characters (Unicode code points): a text field of the desktop
// takes no more, and its caption editor keeps no more.
inline constexpr qsizetype longestText = 32767;

// The bytes of the longest string of `json` (object keys included), each escape counted as
// written and a string left open counted up to the end. One pass, no allocation, whatever the
// text holds: it only measures, so that a text no person could have made is refused before a
// parser spends time and memory on it. It judges no syntax; for a valid JSON text no string
// decodes to more UTF-8 bytes than it returns.
qsizetype longestJsonString(QByteArrayView json);

// The characters (Unicode code points) of the longest string of `json` (object keys included),
// as a valid JSON text decodes them: an escape is one character, a pair of escaped surrogates one.
// One pass, no allocation; like longestJsonString it judges no syntax.
qsizetype longestJsonStringCharacters(QByteArrayView json);

}  // namespace zoetra
