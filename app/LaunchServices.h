// LaunchServices: the calls the launch and the quit make into parts of the application that are
// built elsewhere. Each part installs its own entry; an empty entry is skipped, except the few
// with a default of their own.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace zoetra {

struct LaunchServices {
  // Default: the launch splash (which also holds project windows opened while it shows).
  std::function<void()> showSplashIfEnabled;  // before the launch
  // Default: the resource bundle's fonts, so the interface faces are there before any window.
  std::function<void()> registerBundledFonts;
  std::function<void()> observeSystemAppearance;
  std::function<void()> observeAccessibilityDisplay;
  // Default: the design system's slim scroll bars for every window.
  std::function<void()> configureScrollers;
  std::function<void()> installHarnessIfRequested;
  std::function<void(const QDateTime& launched)> startReporting;
  // Default: the notice goes to the log and to the windows' notices (GNotice).
  std::function<void(const QString& title, const QString& message)> postNotice;
  // Runs the step once the splash is gone (at once without one).
  std::function<void(std::function<void()> step)> afterSplash;
  // Default: the welcome tour's window.
  std::function<void()> showOnboarding;
  // Default: the splash's start window.
  std::function<void()> showStart;
  // The two steps of quitting; each calls `done` when finished. Default: done at once.
  std::function<void(std::function<void()> done)> persistUpdateObservations;
  std::function<void(std::function<void()> done)> stopSession;
  // Before the process ends, by a quit or from outside: a recording under way is finished into its
  // movie, which `done` is handed. Default: the process's capture coordinator.
  std::function<void(std::function<void(const std::optional<QString>& movie)> done)> endRecordings;
  // Quit was chosen (true) or its questions cancelled it (false): a recording under way holds, so
  // that a movie finished for the quit ends where Quit was chosen, and then goes on. Default: the
  // process's capture coordinator.
  std::function<void(bool held)> holdRecordings;

  // The process's services, with the defaults above.
  static LaunchServices& shared();
  // The defaults above.
  static LaunchServices defaults();
};

}  // namespace zoetra
