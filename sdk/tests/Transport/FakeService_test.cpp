// The loopback fake service itself: it must end however early a test lets it go, or the tests that
// use it hang instead of failing.
#include "support/FakeService.h"

#include <gtest/gtest.h>

namespace beaconry {
namespace {

TEST(FakeService, AServiceNobodyAskedAnythingEndsRightAway) {
  // Destroyed before its serving thread has run (which a test that sends nothing does on a busy
  // machine): a hang here would be the test run's time-out.
  for (int i = 0; i < 50; ++i) test::FakeService service;
  for (int i = 0; i < 2; ++i) test::FakeService service(test::FakeService::Options{.tls = true});
}

}  // namespace
}  // namespace beaconry
