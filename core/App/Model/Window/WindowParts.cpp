// The record of a window's parts, filled from the window's slices.
#include "App/Model/Window/WindowParts.h"

#include "App/Model/Window/DocumentWindowSlices.h"

namespace zoetra {

WindowParts::WindowParts(DocumentWindowSlices& window)
    : WindowParts(window, {.timeline = &window,
                           .canvas = &window,
                           .inspector = &window,
                           .document = &window,
                           .rules = &window,
                           .panels = &window.panels(),
                           .transport = &window.transport(),
                           .exportJobs = &window.exportJobs(),
                           .exportOperations = &window.exportOperations()}) {
  window_ = &window;
}

WindowParts::WindowParts(DocumentWindowProperties& state, const Parts& parts)
    : state_(&state), parts_(parts) {}

DocumentWindowProperties* WindowParts::state() const { return state_.data(); }

const SelectionReader* WindowParts::selection() const { return alive() ? &state_->selection() : nullptr; }

}  // namespace zoetra
