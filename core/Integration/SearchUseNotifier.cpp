// Noting the first use of a search field.
#include "Integration/SearchUseNotifier.h"

namespace zoetra {

SearchUseNotifier::SearchUseNotifier(QString surface, const QString& initialQuery, ZoetraEventSink& sink)
    : surface_(std::move(surface)), sink_(sink), wasEmpty_(initialQuery.isEmpty()) {}

void SearchUseNotifier::queryChanged(const QString& query) {
  const bool isEmpty = query.isEmpty();
  const bool becameNonEmpty = wasEmpty_ && !isEmpty;
  wasEmpty_ = isEmpty;
  if (!becameNonEmpty || noted_) return;
  noted_ = true;
  sink_.note(ZoetraEvent::searchUsed(surface_));
}

}  // namespace zoetra
