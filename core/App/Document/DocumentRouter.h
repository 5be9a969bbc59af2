// DocumentRouter: where a file handed to the application goes: a project package opens as a
// document of its own, any other file into an empty window or a new untitled project. Also the
// application's open panels; the errors that come back go to the error presenter.
#pragma once

#include <QString>
#include <QUrl>
#include <exception>
#include <vector>

#include "Base/ContentType.h"

namespace zoetra {

class DocumentController;
class WindowRegistry;
class ZoetraEventSink;

// Main thread only; holds no state of its own beyond what it is pointed at.
class DocumentRouter {
 public:
  // The process's router, on the shared controller, registry and sink.
  static DocumentRouter& shared();

  // Null members take the process's own.
  DocumentController* controller = nullptr;
  WindowRegistry* registry = nullptr;
  ZoetraEventSink* sink = nullptr;

  // Movie, MPEG-4 movie, QuickTime movie.
  static std::vector<ContentType> movieTypes();
  // The content-type table's answer for the path's extension.
  static bool isProjectByType(const QUrl& url);
  // The extension is exactly "zoetra", letter case included.
  static bool isProjectByExtension(const QUrl& url);
  static bool isProject(const QUrl& url) { return isProjectByType(url) || isProjectByExtension(url); }

  // Failures are noted ("project.open", "media.open") and presented; a media file the window
  // cannot read is the window's failure.
  void open(const QUrl& url);
  // Projects and movies, several at once; each chosen file is opened in the panel's order.
  void runOpenPanel();
  // The chosen files in the panel's order; empty when cancelled or without a panel.
  static std::vector<QUrl> choose(const std::vector<ContentType>& types, bool multiple);

 private:
  DocumentController& documentController() const;
  void fail(const QString& area, const std::exception_ptr& error) const;
};

}  // namespace zoetra
