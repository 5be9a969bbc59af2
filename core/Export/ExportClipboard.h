// ExportClipboard: an exported file put on the clipboard, as a file and, for images, as its bytes.
#pragma once

#include <QString>
#include <QUrl>

class QClipboard;
class QMimeData;

namespace zoetra::ExportClipboard {

// The clipboard type of GIF bytes.
inline constexpr const char* gifType = "image/gif";
// The clipboard type of PNG bytes.
inline constexpr const char* pngType = "image/png";

// The one item an exported file is offered as, on the clipboard and in a drag: the file URL, plus
// the file's bytes under `gifType` for a ".gif" and `pngType` for a ".png" (extension in any case).
// A file that cannot be read gives its URL alone. The caller owns the result. Any thread.
QMimeData* mimeData(const QUrl& file);

// Replaces the clipboard's contents with mimeData(file). Returns whether the clipboard then holds
// everything that was put on it. Main thread; `clipboard` defaults to the application's.
bool copy(const QUrl& file, QClipboard* clipboard = nullptr);

}  // namespace zoetra::ExportClipboard
