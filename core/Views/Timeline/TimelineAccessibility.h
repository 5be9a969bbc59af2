// TimelineAccessibility: the timeline canvas to assistive technologies: one element per clip and
// one per transition, each with a label, a value and the named actions the pointer and menus offer.
#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <optional>
#include <vector>

#include "App/Model/Window/WindowParts.h"
#include "Engine/ProjectSnapshot.h"

class QAccessibleInterface;
class QWidget;

namespace zoetra {

class DocumentWindowProperties;
class MediaFiles;
class TimelineSlice;

// Keeps the elements of one canvas: rebuilt from the model whenever it publishes a change of the
// project or its media, so labels and values follow every edit; an element built before an edit
// acts with the values of its build. Elements replaced by a rebuild go on the next turn, so an
// action may change the model from inside the element that runs it. Main thread; a child of the
// canvas.
class TimelineAccessibility : public QObject {
  Q_OBJECT

 public:
  TimelineAccessibility(QWidget& canvas, DocumentWindowProperties& state, TimelineSlice& timeline);
  ~TimelineAccessibility() override;

  // A clip element's label ("Video clip, beach.mov") and value ("00:00.00 to 00:03.00, Track 1").
  static QString clipLabel(const MediaFiles& media, const ProjectSnapshot::Clip& clip);
  static QString clipValue(const TimelineSlice& timeline, const ProjectSnapshot::Clip& clip);

  // The elements for the canvas's interface: every clip of allClips, then every transition.
  int count();
  QAccessibleInterface* element(int index);
  int indexOf(const QAccessibleInterface* element) const;

  // Puts factory() before any interface of a canvas, an object of `canvasClass`, is made; once per
  // process, before the canvas first names itself. Later calls do nothing.
  static void install(const QMetaObject& canvasClass);
  // For QAccessible::installFactory: the canvas's own interface.
  static QAccessibleInterface* factory(const QString& className, QObject* object);

 private:
  struct Entry {
    std::optional<ProjectSnapshot::Clip> clip;
    std::optional<ProjectSnapshot::Transition> transition;
    QAccessible::Id id = 0;
  };
  void rebuild();
  void retire(std::vector<QAccessible::Id> ids);

  QPointer<QWidget> canvas_;
  WindowParts timeline_;
  std::vector<Entry> entries_;
  bool dirty_ = false;
};

}  // namespace zoetra
