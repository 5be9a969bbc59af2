// The SDK's defaults kept in the application's settings store.
#include "Beaconry/SdkDefaults.h"

#include <QByteArray>
#include <QString>
#include <cmath>
#include <nlohmann/json.hpp>

namespace zoetra {

namespace {

// Translates the SDK's default values to and from the JSON kept in the application's settings
// store. Booleans, text and number lists are stored as plain JSON, while bytes and dictionaries
// are wrapped in an object whose single member is one of these tags, which tells bytes from
// ordinary text. Encode writes these forms and decode() reads them back, so the two must change
// together. A stored value of another shape reads as absent, just like a missing key.
constexpr const char* kDataTag = "$data";
constexpr const char* kDictionaryTag = "$dictionary";

QString keyOf(std::string_view key) {
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

struct Encode {
  nlohmann::json operator()(const beaconry::DefaultsData& bytes) const {
    // fromRawData() borrows the bytes without copying them; toBase64() makes its own copy within
    // the same expression. The bytes of "abc" are stored as {"$data":"YWJj"}.
    const QByteArray base64 =
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
    return nlohmann::json{{kDataTag, base64.toStdString()}};
  }
  nlohmann::json operator()(const beaconry::DefaultsDictionary& dictionary) const {
    // Made an object explicitly, because a default json is null and an empty dictionary would then
    // be refused by decode().
    nlohmann::json members = nlohmann::json::object();
    for (const auto& [key, value] : dictionary) members[key] = value;
    return nlohmann::json{{kDictionaryTag, std::move(members)}};
  }
  nlohmann::json operator()(const beaconry::DefaultsNumbers& numbers) const {
    nlohmann::json array = nlohmann::json::array();
    // JSON has no NaN or infinity; such an element is written as null and the array then reads absent.
    for (double number : numbers)
      array.push_back(std::isfinite(number) ? nlohmann::json(number) : nlohmann::json());
    return array;
  }
  // Numbers convert silently to bool, so a plain number added to DefaultsValue would land here
  // unless it gets an overload of its own.
  nlohmann::json operator()(bool value) const { return value; }
  nlohmann::json operator()(const beaconry::DefaultsText& text) const { return text.text; }
};

std::optional<beaconry::DefaultsValue> decode(const nlohmann::json& json) {
  if (json.is_boolean()) return beaconry::DefaultsValue(json.get<bool>());
  if (json.is_string()) return beaconry::DefaultsValue(beaconry::DefaultsText{json.get<std::string>()});
  if (json.is_array()) {
    beaconry::DefaultsNumbers numbers;
    for (const auto& element : json) {
      // One element that is not a number rejects the whole list: [1, 2.5] reads as 1.0 and 2.5,
      // but [1, null] reads as absent.
      if (!element.is_number()) return std::nullopt;
      numbers.push_back(element.get<double>());
    }
    return beaconry::DefaultsValue(std::move(numbers));
  }
  // A tag counts only when it is the sole member; an object with a second member is not taken for
  // either form.
  if (json.is_object() && json.size() == 1) {
    if (auto data = json.find(kDataTag); data != json.end() && data->is_string()) {
      // Without the abort option Qt skips invalid characters and would return altered bytes; with
      // it, damaged text reads as absent.
      auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(data->get<std::string>()),
                                                    QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) return std::nullopt;
      return beaconry::DefaultsValue(decoded.decoded.toStdString());
    }
    if (auto members = json.find(kDictionaryTag); members != json.end() && members->is_object()) {
      beaconry::DefaultsDictionary dictionary;
      for (const auto& [key, value] : members->items()) {
        if (!value.is_string()) return std::nullopt;
        dictionary.emplace(key, value.get<std::string>());
      }
      // Built in place: gcc 12 takes the moved-from temporary variant for uninitialized.
      return std::optional<beaconry::DefaultsValue>(std::in_place, std::move(dictionary));
    }
  }
  return std::nullopt;
}

}  // namespace

SdkDefaults::SdkDefaults(std::shared_ptr<zoetra::DefaultsStore> store) : store_(std::move(store)) {}

std::optional<beaconry::DefaultsValue> SdkDefaults::value(std::string_view key) const {
  auto stored = store_->value(keyOf(key));
  if (!stored) return std::nullopt;
  return decode(*stored);
}

void SdkDefaults::set(std::string_view key, beaconry::DefaultsValue value) {
  store_->setValue(keyOf(key), std::visit(Encode{}, value));
}

void SdkDefaults::remove(std::string_view key) { store_->remove(keyOf(key)); }

bool SdkDefaults::flush() { return store_->flush(); }

}  // namespace zoetra
