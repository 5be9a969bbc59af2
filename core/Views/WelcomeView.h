// WelcomeView: what an empty document window shows: the invitation to drop a video, the buttons
// that open or record one, and the survey card when the application has one.
#pragma once

#include <QWidget>
#include <functional>

namespace zoetra {

class GButton;
class GDropZone;

// What the record buttons ask the New Recording window for.
enum class WelcomeRecording { area, camera };

// Brings the New Recording window forward, or opens it on the given source. The recording windows
// install it; empty: the buttons note their command and do nothing else. Main thread.
std::function<void(WelcomeRecording)>& welcomeRecorder();

// A column centred in the view: the drop zone, the two record buttons, the survey card at most 520
// wide. The drop zone lights while the "dropTargeted" property (set by the window) is true; the
// drop itself is the window's. Main thread.
class WelcomeView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int spacing = 16;
  static constexpr int buttonSpacing = 8;
  static constexpr int surveyMaxWidth = 520;

  // None of the screen's actions goes through the window's document: it needs none.
  explicit WelcomeView(bool highlighted, QWidget* parent = nullptr);

  GDropZone& dropZone() const { return *zone_; }
  GButton& recordScreenButton() const { return *recordScreen_; }
  GButton& recordCameraButton() const { return *recordCamera_; }
  // None without the survey hook.
  QWidget* surveyCard() const { return survey_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange();

  GDropZone* zone_;
  GButton* recordScreen_;
  GButton* recordCamera_;
  QWidget* survey_ = nullptr;
};

}  // namespace zoetra
