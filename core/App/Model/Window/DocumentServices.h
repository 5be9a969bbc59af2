// DocumentServices: what a document model takes from the process, each part replaceable in tests.
#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

#include "App/Edits/CaptionStyle.h"
#include "Base/ContentType.h"
#include "Base/DefaultsStore.h"
#include "Base/FileChooser.h"
#include "Export/DocumentExporters.h"
#include "Playback/DocumentPreview.h"

namespace zoetra {

class ModelRegistry;
class ZoetraEventSink;

// What a document model uses of the process; each empty field takes the process's own.
struct DocumentServices {
  ZoetraEventSink* sink = nullptr;                             // ZoetraEventSink::shared()
  std::shared_ptr<DefaultsStore> defaults;                     // ZoetraDefaults::store()
  std::function<std::chrono::steady_clock::time_point()> now;  // throttles and merging
  std::unique_ptr<DocumentPreview> preview;                    // an IdlePreview
  // Where the model lists itself; none: nowhere. A project document lists its model in
  // WindowRegistry::shared() unless given one.
  ModelRegistry* registry = nullptr;
  // Sees every operation handed to apply, before it runs, with its undo name and merge key: how
  // tests and the automation harness read what a command sent.
  std::function<void(const nlohmann::json& op, const std::optional<QString>& actionName,
                     const std::optional<QString>& coalesce)>
      applyObserver;
  // Asks for one file to stand in for a missing one: the panel's message and the allowed types;
  // nothing when the person cancels. Empty: the process's open panel (sharedOpenPanel), and
  // locating does nothing while none is installed.
  std::function<std::optional<QUrl>(const QString& message, const std::vector<ContentType>& types)> openPanel;
  // Adds an opened media file to the desktop's recent documents; failures are the callee's to ignore.
  // Empty: nowhere. The document that owns the model hands in the desktop's list.
  std::function<void(const QUrl&)> noteRecent;
  // Measures captions; none: the caption renderer's layout.
  TextMeasure textMeasure;
  // Shows the open panels of adding media. Empty: the process's open panel (sharedOpenPanel).
  FileChooser chooseFiles;
  // Decodes a still picture for the timeline and the media bin; runs on a worker. None: the
  // image file's first frame within 160 pixels.
  std::function<std::optional<QImage>(const QUrl&)> decodeStill;
  // How long a sticker-library notice stays.
  std::chrono::milliseconds stickerNoticeDuration{4000};
  // Writes exports and builds size estimates; empty fields: the real exporters.
  DocumentExporters exporters;
  // Opens a file as a document or window of its own. Empty: processOpener(), looked up at each call.
  std::function<void(const QUrl&)> openElsewhere;
};

// The process's way to open a file as a document or window of its own (DocumentRouter::shared().open).
// The router lives above the models, so it installs itself here as its library loads; while none is
// installed nothing opens. Main thread only.
std::function<void(const QUrl&)>& processOpener();

}  // namespace zoetra
