// What the measurement runs share: their polls for a document, their waits in whole milliseconds,
// their environment reads and the windows they pick.
#pragma once

#include <QPointer>
#include <QString>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "App/Document/WindowRegistry.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Diagnostics/ZoetraMeasure.h"

namespace zoetra::ZoetraMeasure {

inline constexpr int documentPolls = 400;
inline constexpr std::chrono::milliseconds documentPoll{50};

// Rounded up: a wait never comes out shorter than the seconds asked for.
inline std::chrono::milliseconds ms(double seconds) {
  return std::chrono::milliseconds(std::int64_t(std::ceil(seconds * 1000)));
}

inline QString variable(const Context& context, const char* name) {
  return environmentValue(context.environment, QString::fromLatin1(name));
}

inline DocumentWindowModel* firstReplaceable(WindowRegistry& registry) {
  for (DocumentWindowModel* model : registry.all()) {
    if (model->isReplaceable()) return model;
  }
  return nullptr;
}

inline bool isReady(const QPointer<DocumentWindowModel>& model) {
  return model && model->phase().kind == DocumentPhase::Kind::ready;
}

}  // namespace zoetra::ZoetraMeasure
