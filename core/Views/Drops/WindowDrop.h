// WindowDrop: what becomes of files and pictures dropped anywhere on a document window.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "App/Model/Window/DocumentSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "Media/ImageDrop.h"

namespace zoetra {

// The document a drop is for, held weakly: the window's published state says whether the window still
// lives, and its document slice, of the same window, takes the drop.
struct WindowDropDocument {
  QPointer<const DocumentWindowProperties> state;
  DocumentSlice* document = nullptr;

  // The document while its window lives, else nothing.
  DocumentSlice* get() const { return state ? document : nullptr; }
};

// Takes a window drop on a later turn of the main thread: the drop's items and promises, copied
// while the drop was delivered, for the window's document (which may be gone by then). Empty: the
// drop intake loads them and the document's handleWindowDrop takes them with the shared sticker
// library.
using WindowDropHandler = std::function<void(WindowDropDocument document, ImageDrop::Providers providers,
                                             ImageDrop::Promises promises)>;
WindowDropHandler& windowDropHandler();

// Hands a drop's items and promises, taken while it was delivered, to the window drop handler on a
// later turn, while `context` lives.
void takeWindowDrop(WindowDropDocument document, ImageDrop::Providers providers, ImageDrop::Promises promises,
                    QObject& context);

}  // namespace zoetra
