// WeakTimeline: a document window's timeline slice held past the moment, by what outlives a menu,
// a queued drop or an accessibility element.
#pragma once

#include <QPointer>

#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/TimelineSlice.h"

namespace zoetra {

// The slice is no QObject: the window's published state, an object of the same window, says whether
// the window still lives. Main thread.
struct WeakTimeline {
  QPointer<DocumentWindowProperties> state;
  TimelineSlice* timeline = nullptr;

  WeakTimeline() = default;
  WeakTimeline(DocumentWindowProperties& state, TimelineSlice& timeline)
      : state(&state), timeline(&timeline) {}

  // The slice while its window lives, else nothing.
  TimelineSlice* get() const { return state ? timeline : nullptr; }
  explicit operator bool() const { return !state.isNull(); }
};

}  // namespace zoetra
