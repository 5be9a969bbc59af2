// SurveyRules: reply parsing, answer checks, build ordering and eligibility.
#include "Surveys/SurveyRules.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <optional>

#include "Support/JsonRecord.h"
#include "Support/Text.h"

namespace beaconry::SurveyRules {
namespace {

constexpr std::size_t maximumQuestions = 5;
constexpr std::size_t maximumOpenAnswer = 1000;
constexpr std::size_t maximumChoices = 10;
constexpr double dayMs = 86'400'000.0;

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

icu::UnicodeString utf16(std::string_view text) {
  // ICU lengths are 32-bit; build and version texts never come near that.
  const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
}

// Text order by UTF-16 code units, which differs from UTF-8 byte order above U+FFFF.
int textOrder(std::string_view lhs, std::string_view rhs) { return sign(utf16(lhs).compare(utf16(rhs))); }

bool isInteger(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Order of two digit strings by value, whatever their length: without leading zeros the longer one is
// larger, and equal lengths order like text. Digits of other scripts keep their own code points.
int numeric(std::string_view lhs, std::string_view rhs) {
  const auto stripped = [](std::string_view text) {
    const auto first = text.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view("0") : text.substr(first);
  };
  const auto a = stripped(lhs);
  const auto b = stripped(rhs);
  const auto lengthA = utf16(a).countChar32();
  const auto lengthB = utf16(b).countChar32();
  if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
  return textOrder(a, b);
}

struct DottedVersion {
  std::vector<std::string_view> core;
  std::optional<std::string_view> label;
};

std::optional<DottedVersion> dotted(std::string_view text) {
  // The whole text must match: an anchored search would also take "1.2\n" for version 1.2.
  static const Pattern dottedPattern(R"(v?(\d+(?:\.\d+)*)(?:-([0-9A-Za-z.-]+))?(?:\+[0-9A-Za-z.-]+)?)");
  if (!dottedPattern.matches(text)) return std::nullopt;
  // After a match the parts are unambiguous: digits never start with "v", the core holds neither "-"
  // nor "+", and the label holds no "+".
  if (text.front() == 'v') text.remove_prefix(1);
  const auto coreEnd = std::min(text.find_first_of("-+"), text.size());
  DottedVersion out;
  for (std::string_view rest = text.substr(0, coreEnd); !rest.empty();) {
    const auto dot = std::min(rest.find('.'), rest.size());
    if (dot > 0) out.core.push_back(rest.substr(0, dot));
    rest.remove_prefix(std::min(dot + 1, rest.size()));
  }
  if (coreEnd < text.size() && text[coreEnd] == '-') {
    const auto label = text.substr(coreEnd + 1);
    out.label = label.substr(0, std::min(label.find('+'), label.size()));
  }
  return out;
}

int compareCore(const std::vector<std::string_view>& lhs, const std::vector<std::string_view>& rhs) {
  for (std::size_t i = 0; i < std::max(lhs.size(), rhs.size()); ++i) {
    const int order = numeric(i < lhs.size() ? lhs[i] : "0", i < rhs.size() ? rhs[i] : "0");
    if (order != 0) return order;
  }
  return 0;
}

int prerelease(const std::optional<std::string_view>& lhs, const std::optional<std::string_view>& rhs) {
  if (!lhs && !rhs) return 0;
  if (!rhs) return -1;
  if (!lhs) return 1;
  return textOrder(*lhs, *rhs);
}

bool contains(const std::optional<std::vector<std::string>>& list, std::string_view text) {
  return list && std::find(list->begin(), list->end(), text) != list->end();
}

bool containsId(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

std::vector<Survey> parse(std::string_view body) {
  std::vector<Survey> out;
  try {
    const Json reply = parseJson(body);
    const RecordReader reader(reply, "SurveyList");
    for (const auto& element : reader.array("surveys")) {
      try {
        Survey survey = Survey::fromJson(element);
        if (!survey.questions.empty() && survey.questions.size() <= maximumQuestions) {
          out.push_back(std::move(survey));
        }
      } catch (const std::exception&) {
        // One survey the service got wrong never costs the others.
      }
    }
  } catch (const std::exception&) {
    // A reply that is not a list of surveys offers none.
    return {};
  }
  return out;
}

bool validAnswer(const SurveyQuestion& question, const SurveyResponse& response) {
  switch (question.type) {
    case SurveyQuestion::Kind::open: {
      const auto* text = std::get_if<SurveyResponse::Text>(&response.answer);
      return text != nullptr && !text->value.empty() && fitsGraphemes(text->value, maximumOpenAnswer);
    }
    case SurveyQuestion::Kind::rating: {
      const auto* rating = std::get_if<SurveyResponse::Rating>(&response.answer);
      if (rating == nullptr) return false;
      const auto r = rating->value;
      if (!question.scale) return r >= 1 && r <= 5;
      if (*question.scale == 10) return r >= 0 && r <= 10;
      return r >= 1 && r <= *question.scale;
    }
    case SurveyQuestion::Kind::single: {
      const auto* choice = std::get_if<SurveyResponse::Choice>(&response.answer);
      return choice != nullptr && contains(question.options, choice->value);
    }
    case SurveyQuestion::Kind::multiple: {
      const auto* choices = std::get_if<SurveyResponse::Choices>(&response.answer);
      if (choices == nullptr || choices->values.empty() || choices->values.size() > maximumChoices)
        return false;
      return std::all_of(choices->values.begin(), choices->values.end(),
                         [&](const std::string& value) { return contains(question.options, value); });
    }
  }
  return false;
}

int compareBuilds(std::string_view lhs, std::string_view rhs) {
  if (isInteger(lhs) && isInteger(rhs)) return numeric(lhs, rhs);
  const auto left = dotted(lhs);
  const auto right = left ? dotted(rhs) : std::nullopt;
  if (left && right) {
    const int order = compareCore(left->core, right->core);
    return order != 0 ? order : prerelease(left->label, right->label);
  }
  return textOrder(lhs, rhs);
}

bool matches(std::string_view id, const SurveyConditions& conditions, const AppContext& context,
             const SurveyState& state, double nowMs) {
  if (containsId(state.responded, id)) return false;
  if (conditions.once && containsId(state.shown, id)) return false;
  if (conditions.platforms && !contains(conditions.platforms, context.platform)) return false;
  if (conditions.minBuild && compareBuilds(context.appBuild, *conditions.minBuild) < 0) return false;
  if (conditions.maxBuild && compareBuilds(context.appBuild, *conditions.maxBuild) > 0) return false;
  if (conditions.minVersion && compareBuilds(context.appVersion, *conditions.minVersion) < 0) return false;
  if (conditions.event) {
    const auto found = state.counts.find(conditions.event->name);
    const std::int64_t count = found == state.counts.end() ? 0 : found->second;
    if (count < conditions.event->count) return false;
  }
  // In doubles, so that no number of days can overflow.
  if (conditions.waitDays && static_cast<double>(*conditions.waitDays) * dayMs > nowMs - state.firstSeenAt) {
    return false;
  }
  return true;
}

}  // namespace beaconry::SurveyRules
