// The design system's gate over the renderer's shader library: whether decorations draw effects.
#pragma once

namespace zoetra::ZoetraShaders {

// The library is available and reduce motion is not in force.
bool effectsEnabled();

}  // namespace zoetra::ZoetraShaders
