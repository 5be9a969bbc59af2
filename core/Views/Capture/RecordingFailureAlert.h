// RecordingFailureAlert: a recording that fails says so where the person is looking, whatever
// window is left once the New Recording window and the area selector have gone.
#pragma once

#include <QWidget>

namespace zoetra {

class CaptureCoordinator;

// Main thread only.
namespace RecordingFailureAlert {

// From now on every failure of `coordinator` is told: by the New Recording window's banner while
// that window shows, else by a notice in the windows that show notices (the start window, the
// project windows), else in the start window brought back where it gave way to the recording,
// else by an alert window of its own, which keeps the process from quitting until the person has
// read it. A recording the coordinator stopped early (stoppedEarly) is told
// the same way, in a notice titled "The recording stopped", and so is why the desktop is asked
// again (askingAgain), in one titled "Another display was shared".
void follow(CaptureCoordinator& coordinator);
// The same for the process's coordinator, once it is made.
void followShared();

// The alert window of its own while one shows.
QWidget* window();

}  // namespace RecordingFailureAlert
}  // namespace zoetra
