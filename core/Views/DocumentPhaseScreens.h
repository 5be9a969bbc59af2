// The document window's phase screens that are not regions of their own: opening, a failed open
// and a missing media file. Each fills its space on the canvas backdrop with its content centred.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace zoetra {

class GBanner;
class GDropZone;

// The canvas backdrop behind a screen whose content sits centred, `width` wide when given, else at
// its size hint's width; held within the screen.
class PhaseScreen : public QWidget {
  Q_OBJECT

 public:
  PhaseScreen(QWidget* content, int width = 0, QWidget* parent = nullptr);
  QWidget& content() const { return *content_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* content_;
  int width_;
};

// A spinner over "Opening " + name + "…" in textSecondary.
PhaseScreen* makeLoadingScreen(const QString& name, QWidget* parent = nullptr);

// "Couldn't open that" with the message, an error banner 520 wide (at most the screen's width)
// whose "Open Another…" calls `openAnother`.
PhaseScreen* makeFailedScreen(const QString& message, std::function<void()> openAnother,
                              QWidget* parent = nullptr);

// A drop zone naming the missing file and where it last was (the home folder as "~"), whose
// "Locate…" calls `locate`.
PhaseScreen* makeMissingMediaScreen(const QString& name, const QString& lastPath,
                                    std::function<void()> locate, QWidget* parent = nullptr);

}  // namespace zoetra
