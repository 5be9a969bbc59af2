// StickerSettings: the settings pane over the sticker library.
#pragma once

#include <QPointer>
#include <optional>

#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

class StickerLibrary;

// "Library": how many stickers in how many folders (following the library as it publishes), its
// folder in the file manager, adding images or a folder, a rescan, the last add's result and where
// dropped images go. Each action notes "stickers.library". Main thread only.
class StickerSettings : public InspectorPanel {
  Q_OBJECT

 public:
  static constexpr int spacing = 16;

  explicit StickerSettings(StickerLibrary& library, QWidget* parent = nullptr);

  // The last add's result line; none until an add finishes.
  const std::optional<QString>& message() const { return message_; }

  // Both run the panel now and import in a task; a cancelled panel changes nothing and notes nothing.
  void addImages();
  void addFolder();

 signals:
  // After an add has set the message.
  void messageChanged();

 protected:
  void build(PanelBuilder& builder) override;

 private:
  void setMessage(const QString& message);

  QPointer<StickerLibrary> library_;
  std::optional<QString> message_;
};

}  // namespace zoetra
