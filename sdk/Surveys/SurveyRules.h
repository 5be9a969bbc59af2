// SurveyRules: the service's survey list read leniently, answers checked, builds ordered, eligibility.
#pragma once

#include <string_view>
#include <vector>

#include "Models/AppContext.h"
#include "Surveys/Surveys.h"

namespace beaconry::SurveyRules {

// The surveys of a reply body {"surveys": [...]} in reply order. A survey that does not decode, or has
// no question or more than five, is skipped; a body that is not such an object gives an empty list.
// Never throws.
std::vector<Survey> parse(std::string_view body);

// Whether `response` is an acceptable answer to `question`: the response case must fit the question's
// type and stay within its bounds.
bool validAnswer(const SurveyQuestion& question, const SurveyResponse& response);

// -1, 0 or 1 as `lhs` orders before, with or after `rhs`: digit strings by value at any length, dotted
// versions ("v1.2.0-beta+7") by their components and pre-release label, anything else by UTF-16 code
// units.
int compareBuilds(std::string_view lhs, std::string_view rhs);

// Whether the survey `id` with `conditions` may be shown now (milliseconds since 1970) in `context`,
// given the installation's `state`. The survey's end date is the caller's test.
bool matches(std::string_view id, const SurveyConditions& conditions, const AppContext& context,
             const SurveyState& state, double nowMs);

}  // namespace beaconry::SurveyRules
