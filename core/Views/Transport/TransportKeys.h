// TransportKeys: how the bars name the document keys that reach the same operations as their
// buttons, as a Linux desktop writes them.
#pragma once

namespace zoetra::TransportKeys {

// The bars attach none of these: the document key map owns the keys, the bars only mention them
// in their help texts, so a key that moves needs changing here alone.
inline constexpr char setStart[] = "I";
inline constexpr char setEnd[] = "O";
inline constexpr char goToStart[] = "Shift+I";
inline constexpr char goToEnd[] = "Shift+O";
inline constexpr char exportOptions[] = "Ctrl+Alt+E";
inline constexpr char create[] = "Ctrl+E";

}  // namespace zoetra::TransportKeys
