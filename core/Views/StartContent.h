// StartContent: the start window's content: the space for the wordmark, four cards, the project
// button, the close button, the survey card, notices, and drops of files, images and projects.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "Base/ContentType.h"
#include "Media/ImageDrop.h"
#include "Views/StartCard.h"

class QAbstractAnimation;
class QGraphicsOpacityEffect;

namespace zoetra {

class GButton;
class GDropGlowOverlay;
class GIconButton;
class GStatusLine;
class StickerLibrary;

// What the start screen uses of the process; each empty field takes the process's own.
struct StartServices {
  // The open panel: the chosen files in order, empty when cancelled. DocumentRouter::choose.
  std::function<std::vector<QUrl>(const std::vector<ContentType>& types, bool multiple)> choose;
  // DocumentRouter::shared().open.
  std::function<void(const QUrl&)> open;
  // Shows the New Recording window with "area" or "camera" first; a window already open only comes
  // forward. By default the recording windows' opener (welcomeRecorder); without one the screen and
  // camera cards do nothing.
  std::function<void(const QString& source)> showRecording;
  // Notes "command.used". ZoetraEventSink::command.
  std::function<void(const QString& command, const QString& via)> noteCommand;
  StickerLibrary* library = nullptr;  // StickerLibrary::shared()
};

// Exactly the size it is made with, and transparent: the wall behind it and the wordmark in its top
// space are the host's. It never closes itself after an action: only its close button calls
// `close`. Main thread.
class StartContent : public QWidget {
  Q_OBJECT

 public:
  StartContent(QSizeF size, double entranceDelay, std::function<void()> close, StartServices services = {},
               QWidget* parent = nullptr);
  ~StartContent() override;

  // The wordmark's space above the subtitle: 280 pt of width at the view box's proportions plus 48;
  // 132 without a wordmark, 48 for a view box without width.
  static qreal wordmarkSpace(const std::optional<QRectF>& viewBox);
  qreal wordmarkSpace() const { return wordmarkSpace_; }

  bool shown() const { return shown_; }
  bool dropTargeted() const { return dropTargeted_; }

  // The entrance as drawn now: each element's 0 ... 1 progress (a spring may pass 1).
  struct Entrance {
    double topBar = 0;
    double subtitle = 0;
    std::vector<double> cards = std::vector<double>(4, 0.0);
    double statusLine = 0;
  };
  const Entrance& entrance() const { return entrance_; }

  // A card was pressed, the project button, the close button.
  void perform(StartAction action);
  void openProject();
  void closeStart();
  // What a drop yielded: image files go into the library (awaited), then each dropped file opens in
  // order; without files, the library copy of the first image opens.
  static QCoro::Task<> openDropped(ImageDrop drop, QPointer<StickerLibrary> library,
                                   std::function<void(const QUrl&)> open);

  const std::vector<StartCard*>& cards() const { return cards_; }
  GIconButton* closeButton() const { return closeButton_; }
  GButton* projectButton() const { return projectButton_; }
  GStatusLine* statusLine() const { return statusLine_; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layOut();
  void startEntrance();
  void showEntrance();
  void setDropTargeted(bool targeted);
  QCoro::Task<> receiveDrop(ImageDrop::Providers providers, ImageDrop::Promises promises);

  StartServices services_;
  std::function<void()> close_;
  double entranceDelay_;
  qreal wordmarkSpace_;
  bool shown_ = false;
  bool entranceStarted_ = false;
  bool dropTargeted_ = false;
  Entrance entrance_;

  QWidget* wordmark_;
  QWidget* subtitle_;
  std::vector<StartCard*> cards_;
  GStatusLine* statusLine_;
  QWidget* survey_ = nullptr;
  QWidget* closeHolder_;
  GIconButton* closeButton_;
  GButton* projectButton_;
  GDropGlowOverlay* glow_;
  QGraphicsOpacityEffect* topBarFade_[2];
  QGraphicsOpacityEffect* subtitleFade_;
  std::vector<QGraphicsOpacityEffect*> cardFades_;
  QGraphicsOpacityEffect* statusFade_;
  QAbstractAnimation* entranceAnimation_ = nullptr;
};

}  // namespace zoetra
