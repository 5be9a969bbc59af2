// A document window's drops, taken after the drop event so that loading them never runs inside it.
#include "Views/Drops/WindowDrop.h"

#include <QTimer>

#include "App/Model/Window/DocumentSlice.h"
#include "Media/StickerLibrary.h"

namespace zoetra {

namespace {

QCoro::Task<> takeDrop(WindowParts window, ImageDrop::Providers providers, ImageDrop::Promises promises) {
  ImageDrop drop = co_await ImageDrop::load(std::move(providers), std::move(promises));
  if (DocumentSlice* taker = window.document())
    co_await taker->handleWindowDrop(std::move(drop), &StickerLibrary::shared());
}

}  // namespace

WindowDropHandler& windowDropHandler() {
  static WindowDropHandler handler;
  return handler;
}

void takeWindowDrop(WindowParts window, ImageDrop::Providers providers, ImageDrop::Promises promises,
                    QObject& context) {
  QTimer::singleShot(
      0, &context,
      [window = std::move(window), providers = std::move(providers), promises = std::move(promises)] {
        if (const WindowDropHandler& handler = windowDropHandler()) {
          handler(window, providers, promises);
        } else {
          takeDrop(window, providers, promises);
        }
      });
}

}  // namespace zoetra
