// Noting the first use of a search field.
#include "Integration/SearchUseNotifier.h"

namespace zoetra {

// Turns query edits into at most one search event per object. This form wraps the sink in a lambda
// and delegates to the callback form; the lambda holds a reference, so the sink must outlive the
// notifier.
SearchUseNotifier::SearchUseNotifier(QString surface, const QString& initialQuery, ZoetraEventSink& sink)
    : SearchUseNotifier(std::move(surface), initialQuery,
                        [&sink](const ZoetraEvent& event) { sink.note(event); }) {}

SearchUseNotifier::SearchUseNotifier(QString surface, const QString& initialQuery, Note note)
    : surface_(std::move(surface)), note_(std::move(note)), wasEmpty_(initialQuery.isEmpty()) {}

void SearchUseNotifier::queryChanged(const QString& query) {
  const bool isEmpty = query.isEmpty();
  const bool becameNonEmpty = wasEmpty_ && !isEmpty;
  wasEmpty_ = isEmpty;
  if (!becameNonEmpty || noted_) return;
  // Set before the call, so a callback that re-enters queryChanged cannot note twice.
  noted_ = true;
  note_(ZoetraEvent::searchUsed(surface_));
}

}  // namespace zoetra
