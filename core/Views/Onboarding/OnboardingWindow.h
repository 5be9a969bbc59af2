// OnboardingWindow: the one welcome tour window: showing it, ending the tour, and the completion
// event and flag that closing it in any way leaves.
#pragma once

#include <QString>

namespace zoetra {

class OnboardingView;

// Main thread only. At most one tour window exists; it is held here while open and nowhere else.
namespace OnboardingWindow {

// Brings the open tour forward, on the step it shows; else makes "Welcome to Zoetra" (the view at
// its fixed size, close button only), centres it on its screen and shows it on the theme step.
void show();
// Starts the sample project and returns at once; the task runs on by itself.
void openSample();
// Ends the tour with `start` ("sample" or "empty"): notes the completion unless the tour was
// completed before, sets the flag, and closes the window.
void finish(const QString& start);
// "onboarding.completed" with `start`, the last step shown and the sharing and update choices now in force.
void noteCompleted(const QString& start);

// The open tour's view; none while no tour is open.
OnboardingView* current();

// Fills the settings' "Show the Welcome Tour" with show.
void install();

}  // namespace OnboardingWindow
}  // namespace zoetra
