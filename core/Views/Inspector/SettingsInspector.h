// SettingsInspector: the panel of the output settings (frames and timing, looping, colours and the
// output size), every change written through the document model's setOutput.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "App/Model/Window/EditFields.h"
#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

class DocumentWindowProperties;
class InspectorSlice;

// Shows the snapshot's output settings and the shown frames; keeps no state of its own. Without a
// snapshot only the empty note shows and nothing is written. Main thread only; the model outlives
// the panel.
class SettingsInspector : public InspectorPanel {
  Q_OBJECT

 public:
  static constexpr int sectionSpacing = 8;

  SettingsInspector(const DocumentWindowProperties& state, InspectorSlice& inspector,
                    QWidget* parent = nullptr);

  // The Frame Delay value of the shown frames with calculation on: "30–40 ms", "80 ms", "0 ms".
  static QString delayText(const std::vector<int>& delaysCs);
  // The note on alternating delays, for two or more distinct delays; empty otherwise.
  static QString alternationNote(std::int64_t fpsNum, const std::vector<int>& delaysCs);
  static QString loopText(std::int64_t loopCount);
  // Centiseconds written for a delay entered in milliseconds: truncated, at least 2.
  static std::int64_t frameDelayCs(qint64 milliseconds);

 protected:
  void build(PanelBuilder& builder) override;

 private:
  void buildFrames(PanelBuilder& builder);
  void buildLooping(PanelBuilder& builder);
  void buildColours(PanelBuilder& builder);
  // One integer field of the output record.
  using Field = std::optional<std::int64_t> OutputFields::*;
  void write(const OutputFields& fields);
  // The integer binding of a plain stepper: one field, the value the run read.
  std::function<void(qint64)> binding(Field field, qint64 value);

  const DocumentWindowProperties& state_;
  InspectorSlice& inspector_;
};

}  // namespace zoetra
