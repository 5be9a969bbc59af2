// ZoetraShaders: where the kernel library's manifest lives in the resource bundle.
#pragma once

#include <QString>
#include <optional>

namespace zoetra::ZoetraShaders {

// The manifest naming every kernel entry point compiled into the library, in the bundle's "Shaders".
inline constexpr char libraryFileName[] = "effects.json";

// The manifest's absolute path when the bundle holds it, else none.
std::optional<QString> libraryURL();

}  // namespace zoetra::ZoetraShaders
