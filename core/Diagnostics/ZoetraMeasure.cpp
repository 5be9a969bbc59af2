// The measurement runs a harness launch asks for.
#include "Diagnostics/ZoetraMeasure.h"

namespace zoetra::ZoetraMeasure {

void startIfRequested() {}

}  // namespace zoetra::ZoetraMeasure
