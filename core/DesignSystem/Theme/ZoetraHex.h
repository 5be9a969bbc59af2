// The design system's reading of colour strings: "#RRGGBB" and "#RRGGBBAA" into sRGB colours.
#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace zoetra::ZoetraHex {

// Blanks and line breaks at both ends and one leading "#" are dropped; the rest must be exactly 6
// (opaque) or 8 (with alpha last) hexadecimal digits of either case. Nothing for any other text.
std::optional<QColor> read(const QString& text);

// The same reading for drawing: a text that does not read shows as magenta, so a bad colour is
// visible instead of silently black or transparent.
QColor color(const QString& text);

}  // namespace zoetra::ZoetraHex
