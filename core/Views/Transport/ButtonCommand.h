// ButtonCommand: the action of a bar button that notes its command before it calls the model.
#pragma once

#include <functional>

namespace zoetra {

class TransportSlice;

// Notes "command.used" with `command` via "button" on the model's sink, then runs `act`. The model
// outlives the button that holds the action.
std::function<void()> buttonCommand(TransportSlice& model, const char* command, std::function<void()> act);

}  // namespace zoetra
