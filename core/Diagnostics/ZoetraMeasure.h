// ZoetraMeasure: the measurement runs a harness launch may ask for with ZOETRA_MEASURE.
#pragma once

namespace zoetra::ZoetraMeasure {

// Called first at every launch, before the harness reads its other variables. The launch, open,
// footprint and idle runs are not built, so it starts nothing yet.
void startIfRequested();

}  // namespace zoetra::ZoetraMeasure
