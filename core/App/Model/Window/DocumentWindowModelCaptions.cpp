// Caption commands of the document: adding captions, writing and converting their text records,
// and caption animation presets.
#include "App/Edits/ClipEdits.h"
#include "App/Model/CanvasTools/DocumentCanvasTools.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

using TextPreset = ProjectSnapshot::TextPreset;

}  // namespace

void DocumentWindowModel::addText(TextPreset preset, const std::optional<QString>& string) {
  sink_->reach(ZoetraEvent::Milestone::firstCaption);
  if (!snapshot_) return;
  ProjectSnapshot::Text text;
  text.string = string.value_or(captions::defaultString(preset));
  captions::applyStyle(preset, text, snapshot_->canvas, textMeasure_);
  text = captions::measured(std::move(text), textMeasure_);

  const QString trackID = newID(u"t");
  const QString clipID = newID(u"c");
  const std::int64_t start =
      std::min(std::max<std::int64_t>(snapshot_->duration() - Flicks::perSecond / 2, 0), playhead());
  const ProjectSnapshot::Transform placed =
      captions::presetTransform(preset, text, snapshot_->canvas, ProjectSnapshot::Transform{});
  const nlohmann::json op = {{"op", "batch"},
                             {"ops",
                              {{{"op", "track.add"},
                                {"id", trackID.toStdString()},
                                {"name", "Text " + std::to_string(snapshot_->tracks.size() + 1)}},
                               {{"op", "clip.add"},
                                {"track", trackID.toStdString()},
                                {"clip",
                                 {{"id", clipID.toStdString()},
                                  {"source_out", captionDuration},
                                  {"start", start},
                                  {"text", text.json()},
                                  {"transform", placed.json()}}}}}}};
  // Decided by this edit's outcome: a banner left by an earlier refusal says nothing about it.
  if (apply(op, QStringLiteral("Add Text")) != ApplyOutcome::applied) return;
  selectClip(clipID);
  panels_->setInspector(InspectorTab::clip);
  panels_->setInspectorVisible(true);
  if (!string) canvasTools_->setCaptionEditRequest(clipID);
}

void DocumentWindowModel::setText(const QString& clipID, const ProjectSnapshot::Text& text,
                                  const QString& actionName) {
  if (!snapshot_) return;
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found || found->text == text) return;
  const ProjectSnapshot::Text written = captions::measured(text, textMeasure_);
  nlohmann::json fields = {{"text", written.json()}};
  if (written.preset != TextPreset::none) {
    fields["transform"] =
        captions::presetTransform(written.preset, written, snapshot_->canvas, found->transform).json();
  }
  setClip(clipID, fields, actionName);
}

void DocumentWindowModel::convertText(const QString& clipID, TextPreset preset) {
  if (!snapshot_) return;
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found || !found->text) return;
  ProjectSnapshot::Text text = *found->text;
  if (preset == TextPreset::none) {
    text.preset = TextPreset::none;
    setText(clipID, text, QStringLiteral("Free Text"));
    return;
  }
  captions::applyStyle(preset, text, snapshot_->canvas, textMeasure_);
  setText(clipID, text,
          preset == TextPreset::title ? QStringLiteral("Convert to Title Text")
                                      : QStringLiteral("Convert to Bottom Text"));
}

void DocumentWindowModel::applyTextAnimation(const QString& clipID, TextAnimation animation,
                                             const std::optional<TextAnimationOptions>& options) {
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found || !found->text) return;
  TextAnimationOptions chosen{defaultSeconds(animation, *found->text), AnimationDirection::left};
  if (options) {
    chosen = *options;
  } else if (const std::optional<TextAnimationOptions> current = textAnimationOptions(*found);
             current && textAnimation(*found) == animation) {
    chosen = *current;
  }
  ProjectSnapshot::Text text = *found->text;
  textanimation::setReveal(animation, text);
  // The reveal style changes the room the caption needs.
  text = captions::measured(std::move(text), textMeasure_);
  nlohmann::json keys = nlohmann::json::array();
  for (const ProjectSnapshot::Keyframe& key : textanimation::keyframes(
           animation, found->transform, length(*found), chosen.seconds, chosen.direction)) {
    keys.push_back(key.json());
  }
  setClip(clipID, {{"keyframes", keys}, {"text", text.json()}},
          animation == TextAnimation::none ? QStringLiteral("Remove Text Animation")
                                           : QStringLiteral("Text Animation: ") + zoetra::title(animation));
}

}  // namespace zoetra
