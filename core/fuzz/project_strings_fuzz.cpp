// Fuzz target: the measure of a project file's longest string, taken before anything parses it, on
// arbitrary bytes. It never reads past the text, never exceeds it, and never measures less than a
// string a JSON parser finds in it: a text it lets through holds no longer string.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "Base/JsonText.h"
#include "Base/LongestJsonString.h"

namespace {

std::size_t longestDecoded(const nlohmann::json& root) {
  std::size_t longest = 0;
  std::vector<const nlohmann::json*> pending{&root};
  while (!pending.empty()) {
    const nlohmann::json* value = pending.back();
    pending.pop_back();
    if (value->is_string()) {
      longest = std::max(longest, value->get_ref<const std::string&>().size());
    } else if (value->is_object()) {
      for (const auto& [key, member] : value->items()) {
        longest = std::max(longest, key.size());
        pending.push_back(&member);
      }
    } else if (value->is_array()) {
      for (const nlohmann::json& element : *value) pending.push_back(&element);
    }
  }
  return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input, so that the address checks catch a read one byte past it.
  const std::vector<char> text(data, data + size);
  const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
  const qsizetype longest = zoetra::longestJsonString(bytes);
  if (longest < 0 || longest > bytes.size()) std::abort();
  const nlohmann::json parsed = zoetra::parseJsonOrDiscarded(bytes);
  if (parsed.is_discarded()) return 0;
  if (longestDecoded(parsed) > static_cast<std::size_t>(longest)) std::abort();
  return 0;
}
