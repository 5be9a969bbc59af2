// The clip's place, size and turn at the playhead, each with its keyframe toggle.
#include "Views/Inspector/ClipPositionSection.h"

#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Window/InspectorSlice.h"
#include "Base/Rounding.h"

namespace zoetra {

namespace {

using KeyProperty = ProjectSnapshot::KeyProperty;

}  // namespace

// Keeps references and copies nothing, so the clip must outlive the call to build. The callbacks
// handed to the controls can run after this object is gone, which is why the methods below copy
// the clip's id into them and capture the inspector itself.
ClipPositionSection::ClipPositionSection(InspectorSlice& inspector, const ProjectSnapshot::Clip& clip)
    : inspector_(inspector), clip_(clip) {}

qint64 ClipPositionSection::shown(double value, double factor) {
  // The factor 100 turns a stored 0.125 into 12.5, shown as 13, and -0.125 into -13. With
  // rotation's factor of 1 the degrees are merely rounded.
  return roundHalfAwayTo<qint64>(value * factor);
}

GKeyframeButton::State ClipPositionSection::keyState(const InspectorSlice& inspector,
                                                     const ProjectSnapshot::Clip& clip,
                                                     KeyProperty property) {
  // Asked first, because a property with a keyframe at the playhead is animated as well. In the
  // other order the keyed state would be hidden.
  if (inspector.keyAtPlayhead(clip, property)) return GKeyframeButton::State::keyed;
  if (DocumentRules::isAnimated(clip, property)) return GKeyframeButton::State::animated;
  return GKeyframeButton::State::none;
}

PanelBuilder::Control ClipPositionSection::diamond(PanelBuilder& b, const QString& key,
                                                   InspectorSlice& inspector,
                                                   const ProjectSnapshot::Clip& clip, KeyProperty property,
                                                   const QString& label) {
  // Used twice below: a new button is made with it, and the last lambda sets it on a button kept
  // from an earlier run, so the toggle follows the playhead.
  const GKeyframeButton::State state = keyState(inspector, clip, property);
  const QString id = clip.id;
  // The action is fixed when the button is made, so another clip makes another button.
  return b.custom<GKeyframeButton>(
      key, id + QChar(0x1f) + label,
      [&] {
        return new GKeyframeButton(label, state,
                                   [&inspector, id, property] { inspector.toggleKeyframe(id, property); });
      },
      [state](GKeyframeButton& button) { button.setState(state); });
}

QString ClipPositionSection::offscreenText(std::size_t count) {
  // A count of zero would take the plural form, but buildOffscreen returns before asking for it.
  return QString::number(count) + QStringLiteral(" keyframe") +
         (count == 1 ? QStringLiteral(" is") : QStringLiteral("s are")) +
         QStringLiteral(" past the clip's end.");
}

void ClipPositionSection::build(PanelBuilder& b) const {
  const QString percent = QStringLiteral("%");
  // Limits and steps are in displayed units, after the factor. X and Y run from -100% to 200%,
  // which is -1.0 to 2.0 as stored, and Scale starts at 1%, stored 0.01, which keeps zero outside
  // its range.
  const Row rows[] = {
      {"x", QStringLiteral("X"), KeyProperty::x, 100, -100, 200, 1, percent, QStringLiteral("Move Layer")},
      {"y", QStringLiteral("Y"), KeyProperty::y, 100, -100, 200, 1, percent, QStringLiteral("Move Layer")},
      {"scale", QStringLiteral("Scale"), KeyProperty::scale, 100, 1, 1000, 5, percent,
       QStringLiteral("Scale Layer")},
      {"rotation", QStringLiteral("Rotation"), KeyProperty::rotation, 1, -3600, 3600, 5, QStringLiteral("°"),
       QStringLiteral("Rotate Layer")},
  };
  b.section(QStringLiteral("position"), QStringLiteral("Position"), QStringLiteral("arrows-out-cardinal"),
            [&] {
              for (const Row& row : rows) buildRow(b, row);
              buildResets(b);
              buildOffscreen(b);
            });
}

void ClipPositionSection::buildRow(PanelBuilder& b, const Row& row) const {
  InspectorSlice& inspector = inspector_;
  // One stem names all the parts of a row. For X these are position.x, position.x.row,
  // position.x.value and position.x.key.
  const QString key = QStringLiteral("position.") + QLatin1String(row.key);
  const qint64 value = shown(inspector.value(clip_, row.property), row.factor);
  // The stepper draws no label of its own: the row's label column shows it.
  b.row(key + QStringLiteral(".row"), row.label, [&] {
    b.hstack(key + QStringLiteral(".value"), 2, [&] {
      // Writing divides by the factor that shown multiplied by, so a written 13 is stored as 0.13
      // even if the old value was 0.125. The id, property, factor and name are copied because the
      // table of rows is local to build and gone when the edit comes.
      b.stepper(key, {row.label, value, row.lower, row.upper, row.step, row.unit},
                [&inspector, id = clip_.id, property = row.property, factor = row.factor,
                 name = row.undoName](qint64 written) {
                  inspector.setAnimated(id, {{property, static_cast<double>(written) / factor}}, name);
                })
          .stretch(1);
      diamond(b, key + QStringLiteral(".key"), inspector, clip_, row.property, row.label);
    });
  });
}

void ClipPositionSection::buildResets(PanelBuilder& b) const {
  InspectorSlice& inspector = inspector_;
  const QString id = clip_.id;
  // The identity transform's values, through auto-key like a typed value: an animated property
  // gets a keyframe at the playhead rather than a new static value.
  b.hstack(QStringLiteral("position.resets"), 8, [&] {
    b.button(QStringLiteral("position.center"), {QStringLiteral("Align to Center")}, [&inspector, id] {
      // The X and Y rows show 0.5 as 50%. Both properties go in one call under one name.
      inspector.setAnimated(id, {{KeyProperty::x, 0.5}, {KeyProperty::y, 0.5}},
                            QStringLiteral("Align to Center"));
    });
    b.button(QStringLiteral("position.reset"), {QStringLiteral("Reset Scale & Rotation")}, [&inspector, id] {
      inspector.setAnimated(id, {{KeyProperty::scale, 1.0}, {KeyProperty::rotation, 0.0}},
                            QStringLiteral("Reset Scale & Rotation"));
    });
  });
}

void ClipPositionSection::buildOffscreen(PanelBuilder& b) const {
  const std::size_t count = inspector_.offscreenKeyframes(clip_).size();
  // With nothing past the clip's end, neither the note nor its button is described.
  if (count == 0) return;
  InspectorSlice& inspector = inspector_;
  const QString id = clip_.id;
  b.hstack(QStringLiteral("position.offscreen"), 8, [&] {
    b.status(QStringLiteral("position.offscreen.note"), offscreenText(count), GBadgeTone::neutral).stretch(1);
    // The click passes the clip's id rather than the list counted above, so the model decides at
    // that moment which keyframes go.
    b.button(QStringLiteral("position.offscreen.remove"), {QStringLiteral("Remove")},
             [&inspector, id] { inspector.removeOffscreenKeyframes(id); });
  });
}

}  // namespace zoetra
