// Test kit for document models: the slice kit's services and fixtures with the model itself, for
// the model's own tests.
#pragma once

#include <memory>

#include "App/Model/Window/DocumentWindowModel.h"
#include "DocumentSliceKit.h"

namespace zoetra::testing {

// A model made with `services`, which the kit's functions take as they take the slices it made.
inline std::unique_ptr<DocumentWindowModel> makeModel(DocumentServices services) {
  auto model = std::make_unique<DocumentWindowModel>(std::move(services));
  sliceOf(*model);
  return model;
}

inline std::unique_ptr<DocumentWindowModel> DocumentKit::model() { return makeModel(services()); }

struct ReadyDocument : ReadyKit<DocumentWindowModel> {
  using ReadyKit::ReadyKit;
};

}  // namespace zoetra::testing
