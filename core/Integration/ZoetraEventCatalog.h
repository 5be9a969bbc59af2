// The documented list of every usage and diagnostic event the application sends; the application
// never consults it while running, the tests hold the event constructors to it.
#pragma once

#include <QString>
#include <set>
#include <vector>

#include "Integration/ZoetraEvent.h"

namespace zoetra::ZoetraEventCatalog {

struct Definition {
  QString name;
  ZoetraEvent::Category category;
  QString feature;      // the area of the application
  QString kind;         // "action", "outcome" or "milestone"
  QString description;  // one sentence
  std::set<QString> keys;

  friend bool operator==(const Definition&, const Definition&) = default;
};

// The 33 events in a fixed order, no two with one name; built once, on first use.
const std::vector<Definition>& definitions();

}  // namespace zoetra::ZoetraEventCatalog
