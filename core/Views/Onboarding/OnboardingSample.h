// OnboardingSample: the welcome tour's sample project: its movie written once into the data folder,
// opened like any dropped file, and captioned in the window that takes it.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>

#include "Media/FixtureVideoWriter.h"

namespace zoetra::OnboardingSample {

// How one use ended.
enum class Outcome {
  captioned,    // a ready window showing the movie got the caption
  notFound,     // no such window within the searches: nothing more is done
  writeFailed,  // the movie could not be written: noted, the start window and a notice shown
};

// At most this many searches for the window, this far apart: about five seconds in all.
inline constexpr int searches = 100;
inline constexpr std::chrono::milliseconds searchInterval{50};

// The movie: 3 seconds of 960 by 540 at 30 frames a second, H.264.
FixtureVideoWriter::Spec spec();
// "Zoetra sample.mov" in the "Sample" folder of the data folder; makes neither.
QString file();

// One use, on the main thread: writes the movie unless a file of its name is there already (off the
// main thread), opens it through the shared document router, then looks for the first registered
// ready window whose media is that file and adds "Made with Zoetra" at its bottom. Never throws.
QCoro::Task<Outcome> run();

}  // namespace zoetra::OnboardingSample
