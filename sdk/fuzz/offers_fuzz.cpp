// Fuzz target: bytes as a survey reply, a promotion reply and both store files. Nothing may escape but
// a decoding error, and whatever is read must come back equal after encoding and decoding again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "Promos/PromoRules.h"
#include "Surveys/SurveyRules.h"

namespace {

template <class Store>
void roundTrip(const Store& store) {
  if (!(Store::decode(store.encode()) == store)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace beaconry;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  SurveyStore surveys = SurveyStore::fresh(0.5);
  surveys.surveys = SurveyRules::parse(bytes);
  roundTrip(surveys);

  PromoStore promos;
  promos.panel = PromoRules::parse(bytes);
  roundTrip(promos);

  try {
    roundTrip(SurveyStore::decode(bytes));
  } catch (const std::system_error&) {
  }
  try {
    roundTrip(PromoStore::decode(bytes));
  } catch (const std::system_error&) {
  }
  return 0;
}
