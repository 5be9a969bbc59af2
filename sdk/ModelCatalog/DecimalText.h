// Signed decimal texts as the model store writes them in file names and versions.
#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace beaconry {

// An optional "+" or "-", then one or more ASCII digits and nothing else, that fits T. Blanks, a lone
// sign, "+-1" and values past T's range give nothing. std::from_chars takes no "+", so the sign is
// handled here.
template <std::signed_integral T>
std::optional<T> parseSignedDecimal(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // The minus stays with the digits so that the type's lowest value still fits.
  const std::string_view number = negative ? text : digits;
  T value{};
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
  return value;
}

}  // namespace beaconry
