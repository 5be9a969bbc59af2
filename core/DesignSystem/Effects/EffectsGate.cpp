// The decorations' effects gate: the shader library and the motion setting together.
#include "DesignSystem/Effects/EffectsGate.h"

#include "DesignSystem/Motion/ZoetraMotion.h"
#include "Render/ZoetraShaders.h"

namespace zoetra::ZoetraShaders {

bool effectsEnabled() { return isAvailable() && !ZoetraMotion::reduceMotion(); }

}  // namespace zoetra::ZoetraShaders
