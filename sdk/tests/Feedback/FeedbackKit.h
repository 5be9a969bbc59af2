// What the feedback tests share: the application the reports say they come from, and transport
// settings without the SDK's own header.
#pragma once

#include "Feedback/FeedbackClient.h"
#include "Transport/URLSessionTransport.h"

namespace beaconry::test {

inline const AppContext context("2.1.0", "2100", "x86_64", "12.5");

inline TransportSettings feedbackSettings() {
  TransportSettings settings;
  settings.sdkHeader = false;
  return settings;
}

}  // namespace beaconry::test
