#include "Diagnostics/ZoetraMeasure.h"

namespace zoetra::ZoetraMeasure {

void startIfRequested() {}

}  // namespace zoetra::ZoetraMeasure
