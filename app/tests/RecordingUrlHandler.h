// Stands in for the desktop while a test runs: every address handed to the desktop for a scheme is
// written to a log instead of opening anything.
#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <string>
#include <vector>

namespace zoetra {

class RecordingUrlHandler : public QObject {
  Q_OBJECT

 public:
  RecordingUrlHandler(std::vector<std::string>& log, QStringList schemes) : log_(log), schemes_(schemes) {
    for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "open");
  }
  ~RecordingUrlHandler() override {
    for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
  }

 public slots:
  void open(const QUrl& address) { log_.push_back("open " + address.toString().toStdString()); }

 private:
  std::vector<std::string>& log_;
  QStringList schemes_;
};

}  // namespace zoetra
