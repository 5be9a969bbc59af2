// The stored wire form of one record type and the checks every record's JSON must pass against it.
//
// A fixture file (data/<Record>.txt) holds, one per line:
//   required <key> ...        the keys a decoder must find (the line may name none)
//   writes <json>             the exact bytes an instance built by the test encodes to
//   reads <json>              an input the decoder takes, followed by
//   gives <json>              the bytes the decoded record encodes to
//   refuses <error> <json>    an input the decoder refuses with that DecodingError
// Blank lines and lines starting with '#' are comments.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <concepts>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry::test {

struct WireFixture {
  std::vector<std::string> required;
  bool requiredListed = false;
  std::vector<std::string> writes;
  std::vector<std::pair<std::string, std::string>> reads;
  std::vector<std::pair<DecodingError, std::string>> refuses;
};

inline DecodingError decodingErrorNamed(std::string_view name) {
  if (name == "dataCorrupted") return DecodingError::dataCorrupted;
  if (name == "keyNotFound") return DecodingError::keyNotFound;
  if (name == "typeMismatch") return DecodingError::typeMismatch;
  if (name == "valueNotFound") return DecodingError::valueNotFound;
  ADD_FAILURE() << "unknown error name " << name;
  return DecodingError::dataCorrupted;
}

inline WireFixture readWireFixture(std::string_view record) {
  const std::string path = std::string(BEACONRY_TEST_DATA_DIR) + "/" + std::string(record) + ".txt";
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "no fixture " << path;
  WireFixture fixture;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    const auto space = line.find(' ');
    const std::string tag = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (tag == "required") {
      fixture.requiredListed = true;
      for (std::size_t at = 0; at < rest.size();) {
        const auto end = std::min(rest.find(' ', at), rest.size());
        if (end > at) fixture.required.push_back(rest.substr(at, end - at));
        at = end + 1;
      }
    } else if (tag == "writes") {
      fixture.writes.push_back(rest);
    } else if (tag == "reads") {
      fixture.reads.emplace_back(rest, "");
    } else if (tag == "gives" && !fixture.reads.empty() && fixture.reads.back().second.empty()) {
      fixture.reads.back().second = rest;
    } else if (tag == "refuses") {
      const auto split = rest.find(' ');
      fixture.refuses.emplace_back(decodingErrorNamed(rest.substr(0, split)), rest.substr(split + 1));
    } else {
      ADD_FAILURE() << path << ": unexpected line " << line;
    }
  }
  return fixture;
}

template <class Record>
concept DecodableRecord = requires(const Json& json) {
  { Record::fromJson(json) } -> std::same_as<Record>;
};

// The bytes `json` decodes and encodes back to, or the code of what decoding threw.
template <class Record>
std::pair<std::string, std::error_code> decodedBytes(const Json& json) {
  std::string bytes;
  const auto code = thrownCode([&] { bytes = dumpJson(Record::fromJson(json).toJson()); });
  return {bytes, code};
}

// A value of another JSON type than `value`'s, which no field may take in its place.
inline Json otherType(const Json& value) {
  if (value.is_string()) return 7;
  if (value.is_boolean()) return 1;
  if (value.is_array()) return Json::object();
  if (value.is_object()) return Json::array();
  return "7";
}

// Every key of a written record: missing or null, a required one is refused and an optional one reads
// as absent (and is then left out); a value of another JSON type is always refused.
template <class Record>
void expectKeyRules(const WireFixture& fixture, const std::string& written) {
  const Json full = parseJson(written);
  for (const auto& [key, value] : full.items()) {
    const bool required =
        std::find(fixture.required.begin(), fixture.required.end(), key) != fixture.required.end();
    Json without = full;
    without.erase(key);
    Json nulled = full;
    nulled[key] = nullptr;
    Json mistyped = full;
    mistyped[key] = otherType(value);
    if (required) {
      EXPECT_EQ(decodedBytes<Record>(without).second, DecodingError::keyNotFound) << "without " << key;
      EXPECT_EQ(decodedBytes<Record>(nulled).second, DecodingError::valueNotFound) << "null " << key;
    } else {
      EXPECT_EQ(decodedBytes<Record>(without), std::pair(dumpJson(without), std::error_code()))
          << "without " << key;
      EXPECT_EQ(decodedBytes<Record>(nulled), std::pair(dumpJson(without), std::error_code()))
          << "null " << key;
    }
    EXPECT_EQ(decodedBytes<Record>(mistyped).second, DecodingError::typeMismatch) << "mistyped " << key;
  }
  for (const auto& key : fixture.required)
    EXPECT_TRUE(full.contains(key)) << "required " << key << " not written";
  EXPECT_EQ(decodedBytes<Record>(Json::array()).second, DecodingError::typeMismatch) << "not an object";
}

// Checks the record type named `record` against its fixture: `instances` encode to the fixture's
// written lines in order, each written line decodes to its instance and encodes back unchanged, and
// every listed input is read or refused as the fixture says.
template <class Record>
void expectWireForm(std::string_view record, const std::vector<Record>& instances) {
  SCOPED_TRACE(std::string(record));
  const WireFixture fixture = readWireFixture(record);
  ASSERT_EQ(fixture.writes.size(), instances.size());
  for (std::size_t i = 0; i < instances.size(); ++i) {
    EXPECT_EQ(dumpJson(instances[i].toJson()), fixture.writes[i]) << "instance " << i;
  }
  if constexpr (DecodableRecord<Record>) {
    for (std::size_t i = 0; i < instances.size(); ++i) {
      const Json written = parseJson(fixture.writes[i]);
      EXPECT_EQ(decodedBytes<Record>(written), std::pair(fixture.writes[i], std::error_code()));
      if constexpr (std::equality_comparable<Record>) {
        EXPECT_TRUE(Record::fromJson(written) == instances[i]) << "instance " << i;
      }
    }
    EXPECT_TRUE(fixture.requiredListed) << "the fixture lists no required keys";
    for (const auto& written : fixture.writes) expectKeyRules<Record>(fixture, written);
    for (const auto& [input, output] : fixture.reads) {
      EXPECT_EQ(decodedBytes<Record>(parseJson(input)), std::pair(output, std::error_code())) << input;
    }
    for (const auto& [error, input] : fixture.refuses) {
      EXPECT_EQ(decodedBytes<Record>(parseJson(input)).second, error) << input;
    }
  }
}

}  // namespace beaconry::test
