// The fixture of the edit command tests: a ready model on a project written from a table of tracks
// and adjustment clips, the operations it hands to apply, and its saved project JSON.
#pragma once

#include "DocumentTestKit.h"
#include "EditSliceKit.h"

namespace zoetra::testing {

struct EditDocument : EditKit<DocumentWindowModel> {
  using EditKit::EditKit;
};

}  // namespace zoetra::testing
