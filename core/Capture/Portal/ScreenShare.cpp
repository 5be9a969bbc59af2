// A sharing asked for and its stream connected, on the main thread: connecting only starts PipeWire's
// own thread, which negotiates the stream meanwhile.
#include "Capture/Portal/ScreenShare.h"

#include <utility>

namespace zoetra {

QCoro::Task<std::shared_ptr<ScreenShare>> ScreenShare::open(ScreenCastPortal::Request ask) {
  QCoro::Task<std::unique_ptr<ScreenCastPortal>> opening = ScreenCastPortal::open(std::move(ask));
  std::unique_ptr<ScreenCastPortal> portal = co_await std::move(opening);
  auto share = std::make_shared<ScreenShare>();
  share->restoreToken = portal->restoreToken();
  share->described = portal->stream();
  share->portal = std::move(portal);
  share->stream = std::make_unique<PipeWireStream>(share->portal->takeRemote(), share->portal->stream().node);
  co_return share;
}

}  // namespace zoetra
