// The catalogue of filter kinds the effects inspector offers: titles, groups, slider ranges and the
// text shown beside each slider.
#pragma once

#include <QString>

#include "Engine/ProjectSnapshot.h"

namespace zoetra {

struct FilterTraits {
  // How an amount reads beside its slider.
  enum class ValueText { signedPercent, stops, twoDecimals, degrees, percent, pixels, levels, none };

  QString title;
  QString group;  // "Color", "Looks", "Stylize" or "Keying"
  double defaultAmount = 0;
  double lower = 0;  // the slider's closed range
  double upper = 0;
  double step = 0;
  ValueText valueText = ValueText::none;

  // No adjustable amount: the range is a single value.
  bool fixed() const { return lower == upper; }
  // Formatted without the locale, so negative values carry the ASCII hyphen-minus ("-25%").
  QString format(double amount) const;

  static const FilterTraits& of(ProjectSnapshot::FilterKind kind);
};

}  // namespace zoetra
