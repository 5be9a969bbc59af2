// What the settings window and welcome tour tests share: this run's data folder, defaults suite and
// kept events, and reading the shared sink back.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <string>
#include <vector>

#include "Integration/ZoetraEventSink.h"

namespace zoetra::testing {

// Set before anything resolves the data folder, the defaults store or the shared sink: the presets
// file and the preferences are this run's own, and events are kept although the data folder is set.
inline QTemporaryDir& settingsDataRoot() {
  static QTemporaryDir root;
  return root;
}
inline const bool settingsRunRedirected = [] {
  qputenv("ZOETRA_DATA_ROOT", settingsDataRoot().path().toLocal8Bit());
  qputenv("ZOETRA_DEFAULTS_SUITE", "zoetra-settings-test");
  qputenv("ZOETRA_BEACONRY", "1");
  return true;
}();

// The shared sink's events since the last take, each with its properties in key order.
inline std::vector<std::string> takeEvents() {
  std::vector<std::string> lines;
  for (const ZoetraEvent& event : ZoetraEventSink::shared().delivered()) {
    std::string line = event.name().toStdString();
    for (const auto& [key, value] : event.properties()) {
      line += " " + key.toStdString() + "=";
      if (const auto* text = std::get_if<QString>(&value)) line += text->toStdString();
      if (const auto* number = std::get_if<std::int64_t>(&value)) line += std::to_string(*number);
      if (const auto* real = std::get_if<double>(&value)) line += std::to_string(*real);
      if (const auto* flag = std::get_if<bool>(&value)) line += *flag ? "true" : "false";
    }
    lines.push_back(line);
  }
  ZoetraEventSink::shared().clearDelivered();
  return lines;
}

inline void settle() {
  // Bounds only a hang, which ends the executable, naming it.
  if (!QThreadPool::globalInstance()->waitForDone(300'000))
    qFatal("the pool's work did not end within 5 minutes");
  for (int i = 0; i < 4; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace zoetra::testing
