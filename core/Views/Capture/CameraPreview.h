// CameraPreview: the live picture of a camera session, whole and letterboxed, optionally mirrored.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <mutex>

namespace zoetra {

class CameraSession;

// Shows the newest frame of its session scaled to fit with its aspect kept; the bars are left
// unpainted, so the container's backdrop shows. Mirroring happens at paint time: toggling it never
// touches the session. The preview never starts, stops or configures its session. Main thread.
class CameraPreview : public QWidget {
  Q_OBJECT
 public:
  explicit CameraPreview(QWidget* parent = nullptr);
  ~CameraPreview() override;

  // Moves the preview to `session` (none: shows nothing); the same session again changes nothing.
  void setSession(std::shared_ptr<CameraSession> session);
  const std::shared_ptr<CameraSession>& session() const { return session_; }

  bool mirrored() const { return mirrored_; }
  void setMirrored(bool mirrored);

  // The newest frame received; null before any.
  QImage currentFrame() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // What the frames thread shares with the view.
  struct Latest {
    std::mutex mutex;
    QImage image;
    bool updatePosted = false;
  };

  void detach();

  std::shared_ptr<CameraSession> session_;
  int sink_ = 0;
  std::shared_ptr<Latest> latest_ = std::make_shared<Latest>();
  bool mirrored_ = false;
};

}  // namespace zoetra
