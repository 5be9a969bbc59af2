// The filter catalogue as one table in the order of the kinds, and the value texts.
#include "App/Edits/FilterTraits.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Base/Rounding.h"

namespace zoetra {

namespace {

using V = FilterTraits::ValueText;

// Holds one row of slider data per filter kind and turns amounts into the text shown for them. The
// table is built on the first lookup and then shared for the rest of the run, so the references
// `of` hands out stay valid. A row's last entry picks the branch `format` takes, which ties a
// kind's unit to its row and not to its caller.
FilterTraits row(const char* title, const char* group, double amount, double lower, double upper, double step,
                 V text) {
  return {QString::fromLatin1(title), QString::fromLatin1(group), amount, lower, upper, step, text};
}

// Indexed by the kind's value, so the order must follow FilterKind.
const std::array<FilterTraits, snapshot::caseCount<ProjectSnapshot::FilterKind>()>& filterCatalogue() {
  // The array is sized by the number of kinds, so one row too many does not compile. A row left
  // out or swapped does compile: the rows after it move to the wrong kinds, and a shortfall fills
  // the end with untitled default rows.
  static const std::array<FilterTraits, snapshot::caseCount<ProjectSnapshot::FilterKind>()> table = {
      row("Brightness", "Color", 0.1, -1, 1, 0.01, V::signedPercent),
      row("Contrast", "Color", 0.2, -1, 1, 0.01, V::signedPercent),
      row("Saturation", "Color", 0.3, -1, 1, 0.01, V::signedPercent),
      row("Exposure", "Color", 0.5, -3, 3, 0.05, V::stops),
      row("Gamma", "Color", 1.2, 0.2, 3, 0.05, V::twoDecimals),
      row("Hue", "Color", 30, -180, 180, 1, V::degrees),
      row("Vibrance", "Color", 0.4, -1, 1, 0.01, V::signedPercent),
      row("Temperature", "Color", 0.3, -1, 1, 0.01, V::signedPercent),
      row("Tint", "Color", 0.2, -1, 1, 0.01, V::signedPercent),
      row("Sepia", "Looks", 1, 0, 1, 0.01, V::percent),
      row("Mono", "Looks", 1, 0, 1, 0.01, V::percent),
      row("Noir", "Looks", 1, 0, 1, 0.01, V::percent),
      row("Chrome", "Looks", 1, 0, 1, 0.01, V::percent),
      row("Fade", "Looks", 1, 0, 1, 0.01, V::percent),
      row("Instant", "Looks", 1, 0, 1, 0.01, V::percent),
      row("Process", "Looks", 1, 0, 1, 0.01, V::percent),
      row("Tonal", "Looks", 1, 0, 1, 0.01, V::percent),
      row("Transfer", "Looks", 1, 0, 1, 0.01, V::percent),
      row("Blur", "Stylize", 4, 0.5, 40, 0.5, V::pixels),
      row("Sharpen", "Stylize", 0.8, 0, 3, 0.05, V::twoDecimals),
      row("Vignette", "Stylize", 0.6, 0, 1, 0.01, V::percent),
      row("Pixelate", "Stylize", 8, 2, 64, 1, V::pixels),
      row("Posterize", "Stylize", 6, 2, 16, 1, V::levels),
      row("Halftone", "Stylize", 6, 3, 30, 1, V::pixels),
      row("Dot Screen", "Stylize", 6, 3, 30, 1, V::pixels),
      row("Invert", "Stylize", 0, 0, 0, 1, V::none),
      row("False Color", "Stylize", 0, 0, 0, 1, V::none),
      row("Comic", "Stylize", 0.5, 0, 1, 0.01, V::percent),
      row("Chroma Key", "Keying", 0.3, 0, 1, 0.01, V::percent),
  };
  return table;
}

}  // namespace

const FilterTraits& FilterTraits::of(ProjectSnapshot::FilterKind kind) {
  // The kind is used as an index with no range check, so it must be one of the declared cases.
  return filterCatalogue()[static_cast<std::size_t>(kind)];
}

// Only `valueText` matters here. The amount is not held to `lower` and `upper`, so a stored value
// outside the slider's range is shown as it is.
QString FilterTraits::format(double amount) const {
  switch (valueText) {
    case V::signedPercent:
      // The plus flag prints a sign on positive amounts and zero too: 0.25 reads "+25%" and -0.25
      // reads "-25%".
      return QString::asprintf("%+.0f%%", amount * 100);
    case V::stops:
      return QString::asprintf("%+.2f EV", amount);
    case V::twoDecimals:
      return QString::asprintf("%.2f", amount);
    case V::degrees:
      return QString::asprintf("%+.0f°", amount);
    case V::percent:
      // Rounded to an integer before printing, halves away from zero: 0.125 becomes 12.5 and reads
      // "13%". No plus sign is added, unlike signedPercent.
      return QString::number(roundHalfAwayTo<std::int64_t>(amount * 100)) + QLatin1Char('%');
    case V::pixels:
      return QString::asprintf("%.0f px", amount);
    case V::levels: {
      // Truncated toward zero, saturating where a stored amount is out of any integer's reach.
      const double whole = std::isnan(amount) ? 0 : std::clamp(std::trunc(amount), -9.0e18, 9.0e18);
      // Converting a double outside the 64-bit range is undefined, and the bound of 9.0e18 stays
      // below that limit of about 9.22e18. An amount of 6.9 reads "6 levels".
      return QString::number(static_cast<std::int64_t>(whole)) + QStringLiteral(" levels");
    }
    case V::none:
      break;
  }
  return {};
}

}  // namespace zoetra
