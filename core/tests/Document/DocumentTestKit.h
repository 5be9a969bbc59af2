// Test kit for document models: the slice kit's services and fixtures with the model itself, for
// the model's own tests.
#pragma once

#include <memory>

#include "App/Model/DocumentWindowModel.h"
#include "DocumentSliceKit.h"

namespace zoetra::testing {

inline std::unique_ptr<DocumentWindowModel> DocumentKit::model() {
  return std::make_unique<DocumentWindowModel>(services());
}

struct ReadyDocument : ReadyKit<DocumentWindowModel> {
  using ReadyKit::ReadyKit;
};

}  // namespace zoetra::testing
