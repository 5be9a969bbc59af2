// WindowParts: the parts of one document window, held by what outlives a turn of it (a menu, a
// queued drop, a palette row, an accessibility element, the window's own view); each part is given
// only while the window lives.
#pragma once

#include <QPointer>

namespace zoetra {

class CanvasSlice;
struct DocumentRules;
class DocumentSlice;
class DocumentWindowProperties;
class DocumentWindowSlices;
class ExportJobs;
class ExportOperations;
class InspectorSlice;
class SelectionReader;
class TimelineSlice;
class TransportSlice;
class WindowPanels;

// The parts are no QObjects of their own or die with the window: its published state says whether the
// window still lives, once for all of them. Every accessor gives nothing once the window is gone, and
// nothing for a part the record was not handed. Copies freely. Main thread.
class WindowParts {
 public:
  // The parts a view was handed beside the published state; those left out stay null.
  struct Parts {
    TimelineSlice* timeline = nullptr;
    CanvasSlice* canvas = nullptr;
    InspectorSlice* inspector = nullptr;
    DocumentSlice* document = nullptr;
    DocumentRules* rules = nullptr;
    WindowPanels* panels = nullptr;
    TransportSlice* transport = nullptr;
    ExportJobs* exportJobs = nullptr;
    ExportOperations* exportOperations = nullptr;
  };

  // A window that is gone.
  WindowParts() = default;
  // Every part of the window.
  explicit WindowParts(DocumentWindowSlices& window);
  WindowParts(DocumentWindowProperties& state, const Parts& parts);

  bool alive() const { return !state_.isNull(); }
  explicit operator bool() const { return alive(); }

  // The whole window, for the views that hand it on; none when the record was made from parts.
  DocumentWindowSlices* window() const { return live(window_); }
  DocumentWindowProperties* state() const;
  const SelectionReader* selection() const;
  TimelineSlice* timeline() const { return live(parts_.timeline); }
  CanvasSlice* canvas() const { return live(parts_.canvas); }
  InspectorSlice* inspector() const { return live(parts_.inspector); }
  DocumentSlice* document() const { return live(parts_.document); }
  DocumentRules* rules() const { return live(parts_.rules); }
  WindowPanels* panels() const { return live(parts_.panels); }
  TransportSlice* transport() const { return live(parts_.transport); }
  ExportJobs* exportJobs() const { return live(parts_.exportJobs); }
  ExportOperations* exportOperations() const { return live(parts_.exportOperations); }

 private:
  template <class Part>
  Part* live(Part* part) const {
    return alive() ? part : nullptr;
  }

  QPointer<DocumentWindowProperties> state_;
  DocumentWindowSlices* window_ = nullptr;
  Parts parts_;
};

}  // namespace zoetra
