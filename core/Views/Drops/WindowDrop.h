// WindowDrop: what becomes of files and pictures dropped anywhere on a document window.
#pragma once

#include <QObject>
#include <functional>

#include "App/Model/Window/WindowParts.h"
#include "Media/ImageDrop.h"

namespace zoetra {

// Takes a window drop on a later turn of the main thread: the drop's items and promises, copied
// while the drop was delivered, for the window's document slice (which may be gone by then). Empty:
// the drop intake loads them and the document slice's handleWindowDrop takes them with the shared
// sticker library.
using WindowDropHandler =
    std::function<void(WindowParts window, ImageDrop::Providers providers, ImageDrop::Promises promises)>;
WindowDropHandler& windowDropHandler();

// Hands a drop's items and promises, taken while it was delivered, to the window drop handler on a
// later turn, while `context` lives.
void takeWindowDrop(WindowParts window, ImageDrop::Providers providers, ImageDrop::Promises promises,
                    QObject& context);

}  // namespace zoetra
