// DocumentCanvasTools: a document window's canvas tools, kept by a part of its own.
#pragma once

#include "App/Model/CanvasTools/CanvasTools.h"

namespace zoetra {

class PartHost;

// Owns the tools' state; views hold it as CanvasTools. The setters below are the model's, the
// automation's and its tests'. Main thread only. Every setter signals on every assignment, also of
// an equal value; where a change is noted, the setter stores, notes, then signals.
class DocumentCanvasTools final : public CanvasTools {
  Q_OBJECT

 public:
  explicit DocumentCanvasTools(PartHost& host) : host_(host) {}

  // --- CanvasTools ---
  const std::optional<QString>& captionEditRequest() const override { return captionEditRequest_; }
  bool maskEditing() const override { return maskEditing_; }
  double brushRadius() const override { return brushRadius_; }
  const std::optional<QString>& eyedropperFilter() const override { return eyedropperFilter_; }
  const std::optional<QImage>& evidenceCanvas() const override { return evidenceCanvas_; }

  void editMask(bool editing) override;
  void chooseBrushRadius(double radius) override;
  void startEyedropper(const QString& filterID) override { pickKeyColourFor(filterID); }
  void endEyedropper() override { pickKeyColourFor(std::nullopt); }
  void takeCaptionEditRequest() override { setCaptionEditRequest(std::nullopt); }

  // --- The model's ---
  // A request where there was none notes the inline caption editor as opened.
  void setCaptionEditRequest(const std::optional<QString>& clipID);
  void setEvidenceCanvas(const std::optional<QImage>& canvas);

 private:
  void pickKeyColourFor(const std::optional<QString>& filterID);
  void noteView(const QString& control, const QString& value);

  PartHost& host_;
  std::optional<QString> captionEditRequest_;
  bool maskEditing_ = false;
  double brushRadius_ = 0.05;
  std::optional<QString> eyedropperFilter_;
  std::optional<QImage> evidenceCanvas_;
};

}  // namespace zoetra
