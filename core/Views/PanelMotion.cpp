// The animation of the panel change running now.
#include "Views/PanelMotion.h"

namespace zoetra::PanelMotion {

namespace {
std::optional<ZoetraMotion::Animation>& running() {
  static std::optional<ZoetraMotion::Animation> animation;
  return animation;
}
}  // namespace

void run(std::optional<ZoetraMotion::Animation> animation, const std::function<void()>& change) {
  const std::optional<ZoetraMotion::Animation> outer = running();
  running() = animation;
  struct Restore {
    std::optional<ZoetraMotion::Animation> value;
    ~Restore() { running() = value; }
  } restore{outer};
  change();
}

std::optional<ZoetraMotion::Animation> current() { return running(); }

}  // namespace zoetra::PanelMotion
