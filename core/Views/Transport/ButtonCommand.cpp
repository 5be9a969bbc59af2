// Button actions that note their command first.
#include "Views/Transport/ButtonCommand.h"

#include "App/Model/TransportSlice.h"
#include "Integration/ZoetraEvent.h"

namespace zoetra {

std::function<void()> buttonCommand(TransportSlice& model, const char* command, std::function<void()> act) {
  return [&model, command, act = std::move(act)] {
    model.note(ZoetraEvent::command(QLatin1String(command), QStringLiteral("button")));
    act();
  };
}

}  // namespace zoetra
