// ExportClipboard: an exported file put on the clipboard, as a file and, for images, as its bytes.
#pragma once

#include <QString>
#include <QUrl>

class QClipboard;

namespace zoetra::ExportClipboard {

// The clipboard type of GIF bytes.
inline constexpr const char* gifType = "image/gif";
// The clipboard type of PNG bytes.
inline constexpr const char* pngType = "image/png";

// Replaces the clipboard's contents with one item: the file URL, plus the file's bytes under
// `gifType` for a ".gif" and `pngType` for a ".png" (extension in any case). A file that cannot be
// read goes on as its URL alone. Returns whether the clipboard then holds everything that was put
// on it. Main thread; `clipboard` defaults to the application's.
bool copy(const QUrl& file, QClipboard* clipboard = nullptr);

}  // namespace zoetra::ExportClipboard
