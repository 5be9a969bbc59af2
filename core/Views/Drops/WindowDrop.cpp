// A document window's drops, taken after the drop event so that loading them never runs inside it.
#include "Views/Drops/WindowDrop.h"

#include <QTimer>

#include "Media/StickerLibrary.h"

namespace zoetra {

namespace {

QCoro::Task<> takeDrop(WindowDropDocument document, ImageDrop::Providers providers,
                       ImageDrop::Promises promises) {
  ImageDrop drop = co_await ImageDrop::load(std::move(providers), std::move(promises));
  if (DocumentSlice* taker = document.get())
    co_await taker->handleWindowDrop(std::move(drop), &StickerLibrary::shared());
}

}  // namespace

WindowDropHandler& windowDropHandler() {
  static WindowDropHandler handler;
  return handler;
}

void takeWindowDrop(WindowDropDocument document, ImageDrop::Providers providers, ImageDrop::Promises promises,
                    QObject& context) {
  QTimer::singleShot(
      0, &context,
      [document = std::move(document), providers = std::move(providers), promises = std::move(promises)] {
        if (const WindowDropHandler& handler = windowDropHandler()) {
          handler(document, providers, promises);
        } else {
          takeDrop(document, providers, promises);
        }
      });
}

}  // namespace zoetra
