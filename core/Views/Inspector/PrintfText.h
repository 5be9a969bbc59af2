// printfText: printf-style value texts of the inspector, the same on every locale.
#pragma once

#include <QString>

namespace zoetra {

// Formats one number as C's printf does in the "C" locale, through std::to_chars: exact binary
// ties round to even as printf rounds them ("%.1f" of 0.25 is "0.2", where QString::asprintf gives
// "0.3"). Conversions: f (flags "+", " ", "-", "0", a width and a precision, 6 by default) and d
// (the value truncated toward zero); "%%" is a percent sign. Text around the conversion is kept.
// A malformed conversion is copied as it stands.
QString printfText(const char* format, double value);

}  // namespace zoetra
