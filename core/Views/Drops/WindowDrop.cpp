// A document window's drops, taken after the drop event so that loading them never runs inside it.
#include "Views/Drops/WindowDrop.h"

#include <QTimer>

#include "App/Model/Window/DocumentSlice.h"
#include "Media/StickerLibrary.h"

namespace zoetra {

namespace {

QCoro::Task<> takeDrop(WindowParts window, ImageDrop::Providers providers, ImageDrop::Promises promises) {
  // Tasks made before they are awaited: gcc 12 destroys the parameters a co_await expression moves
  // its values into twice.
  QCoro::Task<ImageDrop> loading = ImageDrop::load(std::move(providers), std::move(promises));
  ImageDrop drop = co_await std::move(loading);
  if (DocumentSlice* taker = window.document()) {
    QCoro::Task<> taking = taker->handleWindowDrop(std::move(drop), &StickerLibrary::shared());
    co_await std::move(taking);
  }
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
