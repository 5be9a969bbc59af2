// AnimateInspector and AnimateHeader: the animate tab's panel, the selected clip's motions and
// lights with the pickers that add them, or a light over everything when no clip is selected.
#pragma once

#include <QPointer>
#include <QString>

#include "DesignSystem/Components/GDropdown.h"
#include "Engine/ProjectSnapshot.h"
#include "Views/Inspector/PanelBuilder.h"

namespace zoetra {

class DocumentWindowProperties;
class InspectorSlice;
class MediaFiles;
class TimelineSlice;

// Runs again on every change of the snapshot, the media and the selection. Each add button holds
// a popover with the animation picker, made for the clip selected when it opens; Escape or a click
// outside closes it, and so does a kind added from it. Main thread only; the model outlives the
// panel.
class AnimateInspector : public InspectorPanel {
  Q_OBJECT

 public:
  static constexpr int sectionSpacing = 8;

  AnimateInspector(DocumentWindowProperties& state, InspectorSlice& inspector, TimelineSlice& timeline,
                   QWidget* parent = nullptr);

  static QString emptyText();
  // The empty line of a family's section.
  static QString emptyFamilyText(bool light, bool adjustment);
  static QString loopNote();

  bool pickingMotion() const;
  bool pickingLight() const;
  // The popover of a family's add button, while the button shows.
  GDropdown* picker(bool light) const { return light ? lightPicker_ : motionPicker_; }

 protected:
  void build(PanelBuilder& builder) override;

 private:
  void buildFamily(PanelBuilder& builder, const ProjectSnapshot::Clip& clip, bool light);
  // Gives the add button its popover once; a button made anew gets a new one.
  void attachPicker(QWidget& button, bool light);
  void openPicker(bool light);

  DocumentWindowProperties& state_;
  InspectorSlice& inspector_;
  TimelineSlice& timeline_;
  QPointer<GDropdown> motionPicker_;
  QPointer<GDropdown> lightPicker_;
};

// The clip's title, the loop-fitting note and the light over everything.
class AnimateHeader {
 public:
  AnimateHeader(InspectorSlice& inspector, const MediaFiles& files, const ProjectSnapshot::Clip& clip);
  void build(PanelBuilder& builder) const;

  // "Adjustment clip", else the caption's text, else the loaded file's name, else "Clip".
  static QString title(const ProjectSnapshot::Clip& clip, const MediaFiles& files);
  // The title as one line of heading text, under the key "header.title"; the effects tab's too.
  static void titleLine(PanelBuilder& builder, const QString& title);
  // An enabled, seamless loop other than Ken Burns: its passes are fitted to the clip.
  static bool fitsLoops(const ProjectSnapshot::Clip& clip);

 private:
  InspectorSlice& inspector_;
  const MediaFiles& files_;
  const ProjectSnapshot::Clip& clip_;
};

}  // namespace zoetra
