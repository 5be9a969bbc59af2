// The gizmo's three accessibility elements and their actions.
#include "Views/Canvas/GizmoAccessibility.h"

#include <QAccessibleActionInterface>
#include <cmath>

#include "App/Model/Window/CanvasSlice.h"
#include "App/Model/Window/TimelineSlice.h"

namespace zoetra {

namespace {

// Whole numbers, halves away from zero, no grouping.
QString whole(double value) { return QString::number(static_cast<long long>(std::round(value))); }

}  // namespace

// Offers a layer's position, scale and rotation to assistive technologies as three elements that
// share one clip id. Each element's closures carry its kind and lead to value, actions and act,
// which look up the clip by id on every call, so nothing has to be kept in step with the timeline.
// An action copies the clip's current transform, changes the part its kind stands for and writes
// the whole back through the canvas.
GizmoAccessibility::GizmoAccessibility(const TimelineSlice& timeline, CanvasSlice& canvas,
                                       CanvasToolLayer& layer)
    : timeline_(timeline), canvas_(canvas) {
  const std::pair<Kind, const char*> kinds[] = {
      {Kind::position, "Layer position"}, {Kind::scale, "Layer scale"}, {Kind::rotation, "Layer rotation"}};
  for (const auto& entry : kinds) {
    const Kind kind = entry.first;
    const QString name = QString::fromLatin1(entry.second);
    CanvasElement::Behaviour behaviour;
    // Position has two axes and so cannot be one slider; it is plain text with named moves
    // instead.
    behaviour.role = kind == Kind::position ? QAccessible::StaticText : QAccessible::Slider;
    behaviour.name = [name] { return name; };
    behaviour.value = [this, which = kind] { return value(which); };
    behaviour.actions = [which = kind] { return actions(which); };
    behaviour.act = [this, which = kind](const QString& action) { act(which, action); };
    elements_.push_back(owned_.make(layer, std::move(behaviour)));
  }
}

QString GizmoAccessibility::value(Kind kind) const {
  const std::optional<ProjectSnapshot::Clip> clip = timeline_.clip(clipID_);
  // No clip with this id, as before the first setClipID, gives an empty value.
  if (!clip) return {};
  const ProjectSnapshot::Transform t = canvas_.currentTransform(*clip);
  switch (kind) {
    case Kind::position:
      // Fractions become rounded percents: 0.125 is 12.5 and reads as 13.
      return QStringLiteral("x %1 percent, y %2 percent").arg(whole(t.x * 100), whole(t.y * 100));
    case Kind::scale:
      return whole(t.scale * 100) + QStringLiteral(" percent");
    case Kind::rotation:
      return whole(t.rotation) + QStringLiteral(" degrees");
  }
  return {};
}

QStringList GizmoAccessibility::actions(Kind kind) {
  if (kind != Kind::position)
    return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
  return {QStringLiteral("Move left"), QStringLiteral("Move right"), QStringLiteral("Move up"),
          QStringLiteral("Move down"), QStringLiteral("Align to center")};
}

void GizmoAccessibility::act(Kind kind, const QString& action) {
  const std::optional<ProjectSnapshot::Clip> clip = timeline_.clip(clipID_);
  if (!clip) return;
  // Starting from the full current transform keeps the parts this action does not touch.
  ProjectSnapshot::Transform t = canvas_.currentTransform(*clip);
  const bool up = action == QAccessibleActionInterface::increaseAction();
  const bool down = action == QAccessibleActionInterface::decreaseAction();
  QString name;
  switch (kind) {
    case Kind::position:
      name = QStringLiteral("Move Layer");
      if (action == QLatin1String("Move left")) {
        t.x -= 0.01;
      } else if (action == QLatin1String("Move right")) {
        t.x += 0.01;
      } else if (action == QLatin1String("Move up")) {
        // Y grows downwards, so moving up subtracts.
        t.y -= 0.01;
      } else if (action == QLatin1String("Move down")) {
        t.y += 0.01;
      } else if (action == QLatin1String("Align to center")) {
        // Coordinates are fractions of the canvas, so 0.5 on both axes is its middle, whatever its
        // size.
        t.x = t.y = 0.5;
        name = QStringLiteral("Align to Center");
      } else {
        // An unknown action leaves before setTransform, so it makes no edit.
        return;
      }
      break;
    case Kind::scale:
      if (!up && !down) return;
      // The floor keeps the scale above zero: 0.04 stepped down would be -0.01 and becomes 0.01,
      // and the next step up gives 0.06.
      t.scale = std::max(t.scale + (up ? 0.05 : -0.05), 0.01);
      name = QStringLiteral("Scale Layer");
      break;
    case Kind::rotation:
      if (!up && !down) return;
      t.rotation += up ? 15 : -15;
      name = QStringLiteral("Rotate Layer");
      break;
  }
  canvas_.setTransform(clip->id, t, name);
}

}  // namespace zoetra
