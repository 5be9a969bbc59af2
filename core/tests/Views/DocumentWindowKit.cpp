// The document window kit's view maker: the views' tests hold the model as a slice, the window's view
// takes the model itself.
#include "Views/DocumentWindowKit.h"

namespace zoetra::testing {

std::unique_ptr<DocumentWindowView> makeView(DocumentWindowSlices& model,
                                             const DocumentWindowRegions& regions) {
  return std::make_unique<DocumentWindowView>(madeModel(model), regions);
}

}  // namespace zoetra::testing
