// The process's own services that sit above the model and install themselves.
#include "App/Model/Window/DocumentServices.h"

namespace zoetra {

std::function<void(const QUrl&)>& processOpener() {
  static std::function<void(const QUrl&)> open;
  return open;
}

}  // namespace zoetra
