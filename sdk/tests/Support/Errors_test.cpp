// The error family: codes that stay errors, compare by case and keep their categories apart.
#include "Support/Errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

namespace beaconry {
namespace {

TEST(Errors, EveryClientErrorIsAnErrorCodeThatComparesByCase) {
  const ClientError all[] = {ClientError::invalidEndpoint,    ClientError::invalidReport,
                             ClientError::queueFull,          ClientError::damagedQueue,
                             ClientError::conflictingRequest, ClientError::storageUnavailable};
  for (std::size_t i = 0; i < std::size(all); ++i) {
    EXPECT_EQ(static_cast<int>(all[i]), static_cast<int>(i));
    const std::error_code code = all[i];
    // The first case too: a zero-valued code would read as success.
    EXPECT_TRUE(static_cast<bool>(code)) << code.message();
    for (std::size_t j = 0; j < std::size(all); ++j) EXPECT_EQ(code == all[j], i == j);
  }
}

TEST(Errors, CategoriesKeepEqualValuesApart) {
  const std::error_code transport = TransportError::badServerResponse;
  const std::error_code decoding = DecodingError::dataCorrupted;
  EXPECT_EQ(transport.value(), decoding.value());
  EXPECT_NE(transport, decoding);
  EXPECT_NE(std::error_code(DeviceKeyError::unavailable), std::error_code(CancellationError::cancelled));
  EXPECT_STREQ(transport.category().name(), "beaconry.transport");
}

TEST(Errors, RaiseThrowsSystemErrorWithTheCodeAndDetail) {
  try {
    raise(ClientError::invalidReport, "event name");
    FAIL() << "no throw";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), ClientError::invalidReport);
    EXPECT_NE(std::string(e.what()).find("event name"), std::string::npos);
  }
}

// The sentence a person reads: a code's own words, never the detail meant for logs, and one general
// sentence for what has nothing to say.
TEST(Errors, UserTextOfEveryKindOfFailure) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string text;
  };
  const std::string general = "The operation couldn't be completed.";
  const Case cases[] = {
      {"system error",
       std::make_exception_ptr(std::system_error(make_error_code(ClientError::queueFull), "detail")),
       std::error_code(ClientError::queueFull).message()},
      {"errno", std::make_exception_ptr(std::system_error(ENOENT, std::generic_category(), "/secret/path")),
       std::generic_category().message(ENOENT)},
      {"standard exception", std::make_exception_ptr(std::runtime_error("hook refused")), "hook refused"},
      {"empty text", std::make_exception_ptr(std::runtime_error("")), general},
      {"no exception type", std::make_exception_ptr(42), general},
      {"none", nullptr, general},
  };
  for (const Case& c : cases) EXPECT_EQ(userText(c.error), c.text) << c.name;
}

}  // namespace
}  // namespace beaconry
