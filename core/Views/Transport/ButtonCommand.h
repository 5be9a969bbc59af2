// ButtonCommand: the action of a bar button that notes its command before it calls the model.
#pragma once

#include <QLatin1String>
#include <QString>
#include <functional>

#include "Integration/ZoetraEvent.h"

namespace zoetra {

// Notes "command.used" with `command` via "button" on the sink of `notes` (a slice of a document
// window, or its transport), then runs `act`. `notes` outlives the button that holds the action.
template <class Notes>
std::function<void()> buttonCommand(Notes& notes, const char* command, std::function<void()> act) {
  return [&notes, command, act = std::move(act)] {
    notes.note(ZoetraEvent::command(QLatin1String(command), QStringLiteral("button")));
    act();
  };
}

}  // namespace zoetra
