// The document window kit's view maker: the window's view on a window the slice kit made.
#include "Views/DocumentWindowKit.h"

namespace zoetra::testing {

std::unique_ptr<DocumentWindowView> makeView(DocumentWindowSlices& model,
                                             const DocumentWindowRegions& regions) {
  return std::make_unique<DocumentWindowView>(model, regions);
}

}  // namespace zoetra::testing
