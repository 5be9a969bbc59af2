// Reports the first use of a search field: "search.used" once per showing, never what was typed.
#pragma once

#include <QString>
#include <functional>

#include "Integration/ZoetraEventSink.h"

namespace zoetra {

// One per showing of a search field, main thread. Only a change of the query from empty to
// non-empty counts; a field shown with a query already in it counts once cleared and typed again.
class SearchUseNotifier {
 public:
  using Note = std::function<void(const ZoetraEvent&)>;

  SearchUseNotifier(QString surface, const QString& initialQuery,
                    ZoetraEventSink& sink = ZoetraEventSink::shared());
  // Notes through `note`, for a view that reaches its sink only through its document.
  SearchUseNotifier(QString surface, const QString& initialQuery, Note note);

  void queryChanged(const QString& query);
  bool noted() const { return noted_; }

 private:
  QString surface_;
  Note note_;
  bool wasEmpty_;
  bool noted_ = false;
};

}  // namespace zoetra
