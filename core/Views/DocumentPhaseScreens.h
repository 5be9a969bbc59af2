// The document window's phase screens that are not regions of their own: opening, a failed open
// and a missing media file. Each fills its space on the canvas backdrop with its content centred.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace zoetra {

class GBanner;
class GDropZone;

// The canvas backdrop behind a screen whose content sits centred at its size hint (held within the
// screen, and within `maxWidth` when given).
class PhaseScreen : public QWidget {
  Q_OBJECT

 public:
  PhaseScreen(QWidget* content, int maxWidth = 0, QWidget* parent = nullptr);
  QWidget& content() const { return *content_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* content_;
  int maxWidth_;
};

// A spinner over "Opening " + name + "…" in textSecondary.
PhaseScreen* makeLoadingScreen(const QString& name, QWidget* parent = nullptr);

// "Couldn't open that" with the message, an error banner at most 520 wide whose "Open Another…"
// calls `openAnother`.
PhaseScreen* makeFailedScreen(const QString& message, std::function<void()> openAnother,
                              QWidget* parent = nullptr);

// A drop zone naming the missing file and where it last was (the home folder as "~"), whose
// "Locate…" calls `locate`.
PhaseScreen* makeMissingMediaScreen(const QString& name, const QString& lastPath,
                                    std::function<void()> locate, QWidget* parent = nullptr);

}  // namespace zoetra
