// CaptureSourcePicker: the New Recording window's content: the source choice, the failure and
// permission banners, the options of the source, the camera's live preview and the buttons.
#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Capture/CameraDevice.h"
#include "Capture/CaptureSource.h"

class QVBoxLayout;

namespace zoetra {

class CaptureCoordinator;
class GBanner;
class GButton;
class GSegmented;

// Main thread. Owns no recording logic: it reads and writes the coordinator and its settings.
class CaptureSourcePicker final : public QWidget {
  Q_OBJECT

 public:
  // What the live preview follows; the preview is brought in line one turn after it changes.
  struct PreviewKey {
    CaptureSource source = CaptureSource::area;
    std::optional<QString> camera;
    bool granted = false;
    int tick = 0;
    friend bool operator==(const PreviewKey&, const PreviewKey&) = default;
  };

  CaptureSourcePicker(CaptureCoordinator& coordinator, CaptureSource initial, std::function<void()> close,
                      QWidget* parent = nullptr);

  CaptureSource source() const { return source_; }
  // As a segment choice would: the source changes and the choice is noted.
  void chooseSource(CaptureSource source);
  const std::vector<CameraDevice>& cameras() const { return cameras_; }
  // The camera in use: the stored one when listed, else the first listed; none without cameras.
  std::optional<CameraDevice> selectedCamera() const;

  GSegmented& sourceChoice() const { return *segments_; }
  GBanner* failureBanner() const { return failure_; }
  GBanner* permissionBanner() const { return permission_; }
  GButton& primaryButton() const { return *primary_; }
  GButton& cancelButton() const { return *cancel_; }
  QWidget& options() const { return *options_; }
  // The live preview's box, when shown.
  QWidget* previewBox() const { return previewBox_; }
  int permissionTick() const { return permissionTick_; }

  // The primary button's action.
  void start();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void sync();
  void placeKeysOnPrimary();
  void syncBanners();
  void rebuildOptions();
  void syncPreviewBox();
  void request();
  QCoro::Task<> requestCamera();
  PreviewKey previewKey() const;
  void runPreview(std::uint64_t generation);
  bool permitted() const;

  CaptureCoordinator& coordinator_;
  CaptureSource source_;
  std::function<void()> close_;
  std::vector<CameraDevice> cameras_;
  bool shownOnce_ = false;
  // Whether the default button has been given the keys since the window last showed.
  bool keysPlaced_ = false;
  int permissionTick_ = 0;

  QVBoxLayout* stack_;
  GSegmented* segments_;
  GBanner* failure_ = nullptr;
  QString failureShown_;
  GBanner* permission_ = nullptr;
  int permissionShown_ = -1;
  QWidget* options_;
  QWidget* previewBox_ = nullptr;
  struct OptionsKey {
    CaptureSource source;
    bool cameras;
    bool granted;
    friend bool operator==(const OptionsKey&, const OptionsKey&) = default;
  };
  std::optional<OptionsKey> optionsShown_;
  GButton* primary_;
  GButton* cancel_;
  std::optional<PreviewKey> previewKey_;
  std::uint64_t previewGeneration_ = 0;
};

}  // namespace zoetra
