// One animation or light of the animate panel: header line, timing, amount and kind settings.
#include "Views/Inspector/AnimationRow.h"

#include <algorithm>

#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Window/EditFields.h"
#include "App/Model/Window/InspectorSlice.h"
#include "Base/Rounding.h"
#include "DesignSystem/Components/GPanel.h"
#include "Engine/EngineError.h"
#include "Views/Inspector/BlendMenu.h"
#include "Views/Inspector/PrintfText.h"

namespace zoetra {

namespace {

using Animation = ProjectSnapshot::Animation;
using AnimKind = ProjectSnapshot::AnimationKind;
using Phase = ProjectSnapshot::AnimationPhase;
using Direction = ProjectSnapshot::Direction;
using Ease = ProjectSnapshot::Ease;

// Builds the controls for one animation of a clip: a header line, the timing and amount sliders,
// then the settings that only motions or only lights have. Controls that change a value pass a
// small mutation to a shared update function, which applies it to a copy of the animation and
// hands the whole copy to the inspector under the clip's id. Moving and removing skip that path
// and call the inspector with the two ids. The row and its settings objects are temporaries, so
// handlers carry their own copies of what they need at click time. Times are stored in flicks and
// shown in seconds, with this constant converting between them.
constexpr double flicksPerSecond = static_cast<double>(Flicks::perSecond);

}  // namespace

// The update function captures the animation by value, as it was when the row was made. Two calls
// on the same function both start from that state, so the second does not contain the first one's
// change; a new edit builds on the last one only through a row made from the newer snapshot.
AnimationRow::AnimationRow(InspectorSlice& inspector, const ProjectSnapshot::Clip& clip,
                           const Animation& animation, bool isFirst, bool isLast)
    : inspector_(inspector),
      clip_(clip),
      animation_(animation),
      isFirst_(isFirst),
      isLast_(isLast),
      traits_(DocumentRules::animationTraits(animation.kind)),
      update_([&inspector, clipID = clip.id, animation](const QString& actionName,
                                                        const std::function<void(Animation&)>& mutate) {
        // The captured animation stays as it was; the mutation works on this copy, and the
        // inspector receives the complete animation, not a single field.
        Animation changed = animation;
        mutate(changed);
        inspector.setAnimation(clipID, changed, actionName);
      }) {}

// The animation's id is part of the key, so two animations of the same kind on one clip do not
// share controls. Id a1 and control delay give animation.a1.delay.
QString AnimationRow::key(const QString& animationID, const QString& control) {
  return QStringLiteral("animation.") + animationID + QLatin1Char('.') + control;
}

double AnimationRow::clipSeconds(const ProjectSnapshot::Clip& clip) {
  // The floor keeps the result positive even for an empty clip: a length of 0.1 s comes back as
  // 0.2.
  return std::max(static_cast<double>(DocumentRules::length(clip)) / flicksPerSecond, 0.2);
}

// Takes a fraction, not a percentage, and rounds to a whole number: 0.375 becomes 37.5 and shows
// as 38%. Values above 1 are fine, so 1.5 shows as 150%.
QString AnimationRow::percent(double value) {
  return QString::number(roundHalfAwayTo<long long>(value * 100)) + QLatin1Char('%');
}

// Shows one decimal although the sliders using it move in steps of 0.05, so two neighbouring
// positions can read the same.
QString AnimationRow::seconds(double value) { return printfText("%.1f s", value); }

void AnimationRow::build(PanelBuilder& b) const {
  b.vstack(key(animation_.id, QStringLiteral("row")), 4, QMargins(0, 4, 0, 4), [&] {
    buildHeader(b);
    // Only this inner group follows the enabled flag. The header stays outside it, so a disabled
    // animation can still be switched on, moved, reset or removed.
    b.vstack(key(animation_.id, QStringLiteral("settings")), 4, QMargins(), [&] {
       buildSettings(b);
     }).enabled(animation_.enabled);
    b.custom<GRule>(key(animation_.id, QStringLiteral("rule")), QStringLiteral("rule"),
                    [] { return new GRule(false); });
  });
}

void AnimationRow::buildHeader(PanelBuilder& b) const {
  // These locals exist for the handlers below: they are captured by value, or as the model itself,
  // and so do not depend on the row.
  InspectorSlice& inspector = inspector_;
  const QString clipID = clip_.id;
  const QString id = animation_.id;
  const QString& title = traits_.title;
  const Update update = update_;
  b.hstack(key(id, QStringLiteral("header")), 4, [&] {
    b.checkbox(key(id, QStringLiteral("enabled")), title, animation_.enabled, [update](bool on) {
      update(on ? QStringLiteral("Enable Animation") : QStringLiteral("Disable Animation"),
             [on](Animation& changed) { changed.enabled = on; });
    });
    b.spacer(key(id, QStringLiteral("space")));
    // Lights draw in list order, so only they can be moved; motions combine whatever their order.
    if (snapshot::isLight(animation_.kind)) {
      // A light at the end of its list has no button in that direction, rather than a disabled
      // one.
      if (!isFirst_) {
        b.iconButton(
            key(id, QStringLiteral("earlier")),
            {QStringLiteral("chevron.up"), QStringLiteral("Draw ") + title + QStringLiteral(" earlier")},
            [&inspector, clipID, id] { inspector.moveAnimation(clipID, id, true); });
      }
      if (!isLast_) {
        b.iconButton(
            key(id, QStringLiteral("later")),
            {QStringLiteral("chevron.down"), QStringLiteral("Draw ") + title + QStringLiteral(" later")},
            [&inspector, clipID, id] { inspector.moveAnimation(clipID, id, false); });
      }
    }
    // The kind's defaults in the current phase, unshortened: adding fits an animation into the
    // clip, resetting does not.
    b.iconButton(key(id, QStringLiteral("reset")),
                 {QStringLiteral("arrow.counterclockwise"), QStringLiteral("Reset ") + title},
                 [update, kind = animation_.kind, phase = animation_.phase] {
                   // Kind and phase are the ones the row was made with. The whole animation is
                   // replaced, so color, blend, timing and the enabled flag go back to their
                   // defaults too.
                   update(QStringLiteral("Reset Animation"), [kind, phase](Animation& changed) {
                     Animation reset = DocumentRules::defaultAnimation(kind, phase);
                     // The id has to be carried over before the assignment, since the inspector is
                     // given the animation under its id and the row's keys are built from it.
                     reset.id = changed.id;
                     changed = reset;
                   });
                 });
    b.iconButton(key(id, QStringLiteral("remove")),
                 {QStringLiteral("trash"), QStringLiteral("Remove ") + title, GButtonRole::danger},
                 [&inspector, clipID, id] { inspector.removeAnimation(clipID, id); });
  });
}

// One slider for any of the time fields; the member pointer says which one is read and written.
// The upper bound limits the slider, while minimum is a separate floor on the value that gets
// stored.
void AnimationRow::secondsSlider(PanelBuilder& b, const QString& control, const QString& label,
                                 std::int64_t Animation::*field, double minimum, double upper,
                                 const QString& actionName) const {
  const Update update = update_;
  // The control name is more than a key here: duration starts at 0.1 s and every other name at 0,
  // so renaming the control would change its range.
  const double lower = control == QStringLiteral("duration") ? 0.1 : 0;
  b.slider(key(animation_.id, control),
           PanelBuilder::Slider::plain(label, static_cast<double>(animation_.*field) / flicksPerSecond, lower,
                                       upper, 0.05, &seconds),
           [update, field, minimum, actionName](double value) {
             update(actionName, [field, minimum, value](Animation& changed) {
               // The floor is applied in seconds, before the conversion to flicks. With a minimum
               // of 0.05, an incoming 0 is stored as 0.05 s, so a duration cannot become zero.
               changed.*field = Flicks::from(std::max(value, minimum));
             });
           });
}

// The rows depend on kind and phase: a phase choice, then timing, the loop options, the amount,
// and last the family's own settings. Handlers use the copied update function, not this.
void AnimationRow::buildSettings(PanelBuilder& b) const {
  const QString& id = animation_.id;
  const Update update = update_;
  const Phase phase = animation_.phase;
  // A kind with a single phase has nothing to choose, so the row is left out.
  if (traits_.phases.size() >= 2) {
    b.row(key(id, QStringLiteral("phase.row")), QStringLiteral("When"), [&] {
      b.segmented(key(id, QStringLiteral("phase")), QStringLiteral("When"), choiceValue(phase),
                  {{choiceValue(Phase::enter), QStringLiteral("Enter")},
                   {choiceValue(Phase::loop), QStringLiteral("Loop")},
                   {choiceValue(Phase::exit), QStringLiteral("Exit")}},
                  true, [update](const QVariant& raw) {
                    // A value that matches no phase is ignored. The chosen phase can be captured
                    // by reference below because update runs the mutation before it returns. Only
                    // the phase changes; duration and delay keep their values.
                    if (const std::optional<Phase> chosen = chosenCase<Phase>(raw))
                      update(QStringLiteral("Animation Timing"),
                             [&](Animation& changed) { changed.phase = *chosen; });
                  });
    });
  }
  // Used only for the slider ranges, so they follow the clip's length.
  const double length = clipSeconds(clip_);
  // Ken Burns gets no duration or delay slider.
  if (animation_.kind != AnimKind::kenBurns) {
    // The range ends at the clip's length, but at no less than 0.5 s and no more than 10 s: a 3 s
    // clip gives 3, a 30 s clip 10, and a 0.2 s clip 0.5. In a loop the same field is the length
    // of one pass.
    secondsSlider(b, QStringLiteral("duration"),
                  phase == Phase::loop ? QStringLiteral("Each Pass") : QStringLiteral("Duration"),
                  &Animation::duration, 0.05, std::max(std::min(length, 10.0), 0.5),
                  QStringLiteral("Animation Duration"));
    // The same delay field is labelled from the other end for an exit, where it is the time left
    // between the finish and the clip's end. Unlike the duration it has no 10 s cap, so a 30 s
    // clip allows 30.
    secondsSlider(b, QStringLiteral("delay"),
                  phase == Phase::exit ? QStringLiteral("Finish Before End") : QStringLiteral("Delay"),
                  &Animation::delay, 0, std::max(length, 0.5), QStringLiteral("Animation Delay"));
  }
  if (phase == Phase::loop) {
    // The pause between passes is offered for lights alone, up to 5 s; a looping motion has no
    // control for it.
    if (snapshot::isLight(animation_.kind)) {
      secondsSlider(b, QStringLiteral("rest"), QStringLiteral("Rest Between"), &Animation::gap, 0, 5,
                    QStringLiteral("Animation Rest"));
    }
    b.checkbox(key(id, QStringLiteral("seamless")), QStringLiteral("Fit Loops to Clip"), animation_.seamless,
               [update](bool on) {
                 update(QStringLiteral("Fit Loops"), [on](Animation& changed) { changed.seamless = on; });
               })
        .tooltip(QStringLiteral("Stretch each pass a little so a whole number fit the clip and the GIF loops "
                                "without a jump"));
  }
  // Label and range come from the kind's traits. The value is a fraction shown as a percentage, so
  // a step of 0.05 moves the text by 5 points.
  b.slider(key(id, QStringLiteral("amount")),
           PanelBuilder::Slider::plain(traits_.amountTitle, animation_.amount, traits_.amountLower,
                                       traits_.amountUpper, 0.05, &percent),
           [update](double value) {
             update(QStringLiteral("Animation Amount"),
                    [value](Animation& changed) { changed.amount = value; });
           });
  if (snapshot::isLight(animation_.kind))
    LightSettings(animation_, traits_, update_).build(b);
  else
    MotionSettings(animation_, update_).build(b);
}

MotionSettings::MotionSettings(const ProjectSnapshot::Animation& animation, AnimationRow::Update update)
    : animation_(animation), update_(std::move(update)) {}

// Adds a direction row for the kinds that have one, then the curve row unless the motion loops.
// The order matters, because the loop check returns early and must not take the direction row with
// it.
void MotionSettings::build(PanelBuilder& b) const {
  const QString& id = animation_.id;
  const AnimationRow::Update update = update_;
  const QList<std::pair<QVariant, QString>> fourWays{{choiceValue(Direction::left), QStringLiteral("Left")},
                                                     {choiceValue(Direction::right), QStringLiteral("Right")},
                                                     {choiceValue(Direction::up), QStringLiteral("Up")},
                                                     {choiceValue(Direction::down), QStringLiteral("Down")}};
  // Holds the row's label together with its choices; it stays empty for kinds without a direction,
  // and then no row is made.
  std::optional<std::pair<QString, QList<std::pair<QVariant, QString>>>> direction;
  // An exiting slide names the side it goes to, any other slide the side it comes from; both write
  // the same direction field.
  if (animation_.kind == AnimKind::slide) {
    direction.emplace(animation_.phase == Phase::exit ? QStringLiteral("Leave To") : QStringLiteral("From"),
                      fourWays);
  } else if (animation_.kind == AnimKind::kenBurns) {
    direction.emplace(QStringLiteral("Drift"), fourWays);
  } else if (animation_.kind == AnimKind::spin) {
    // A spin reuses the left and right directions as its sense of turning, with right as
    // clockwise, and offers no up or down.
    direction.emplace(
        QStringLiteral("Turn"),
        QList<std::pair<QVariant, QString>>{{choiceValue(Direction::right), QStringLiteral("Clockwise")},
                                            {choiceValue(Direction::left), QStringLiteral("Counter")}});
  }
  if (direction) {
    b.row(AnimationRow::key(id, QStringLiteral("direction.row")), direction->first, [&] {
      b.segmented(AnimationRow::key(id, QStringLiteral("direction")), direction->first,
                  choiceValue(animation_.direction), direction->second, true, [update](const QVariant& raw) {
                    // A value that matches no direction leaves the animation as it is.
                    if (const std::optional<Direction> chosen = chosenCase<Direction>(raw)) {
                      update(QStringLiteral("Animation Direction"),
                             [&](Animation& changed) { changed.direction = *chosen; });
                    }
                  });
    });
  }
  // A looping motion repeats evenly; only Ken Burns, which never really loops, keeps its curve.
  if (animation_.kind != AnimKind::kenBurns && animation_.phase == Phase::loop) return;
  // Builds one menu entry; without a detail text the null pointer becomes an empty optional, so
  // the entry has a title only.
  const auto option = [](Ease ease, const char* title, const char* detail = nullptr) {
    return GSelectOption{choiceValue(ease), QString::fromUtf8(title),
                         detail ? std::optional(QString::fromUtf8(detail)) : std::nullopt, std::nullopt,
                         std::nullopt};
  };
  const QList<GSelectOption> curves{option(Ease::linear, "Linear"),
                                    option(Ease::easeIn, "Ease In"),
                                    option(Ease::easeOut, "Ease Out"),
                                    option(Ease::easeInOut, "Ease In & Out"),
                                    option(Ease::back, "Overshoot", "Goes a little past, then settles"),
                                    option(Ease::bounce, "Bounce", "Lands and bounces"),
                                    option(Ease::elastic, "Spring", "Wobbles into place")};
  b.row(AnimationRow::key(id, QStringLiteral("curve.row")), QStringLiteral("Curve"), [&] {
    // The seven curves are the same for each motion that reaches this point, whatever its phase.
    b.select(AnimationRow::key(id, QStringLiteral("curve")), QStringLiteral("Curve"),
             choiceValue(animation_.ease), curves, [update](const QVariant& raw) {
               if (const std::optional<Ease> chosen = chosenCase<Ease>(raw))
                 update(QStringLiteral("Animation Curve"),
                        [&](Animation& changed) { changed.ease = *chosen; });
             });
  });
}

LightSettings::LightSettings(const ProjectSnapshot::Animation& animation, const AnimationTraits& traits,
                             AnimationRow::Update update)
    : animation_(animation), traits_(traits), update_(std::move(update)) {}

// Color and blend are there for every light; the angle depends on the kind, and width and softness
// on the kind's traits. A control left out does not clear its field, so the stored value stays in
// the animation.
void LightSettings::build(PanelBuilder& b) const {
  const QString& id = animation_.id;
  const AnimationRow::Update update = update_;
  const AnimKind kind = animation_.kind;
  // A holo light uses the same color field under the label Tint.
  b.row(AnimationRow::key(id, QStringLiteral("color.row")),
        kind == AnimKind::holo ? QStringLiteral("Tint") : QStringLiteral("Color"), [&] {
          b.colorWell(AnimationRow::key(id, QStringLiteral("color")), QStringLiteral("Light color"),
                      animation_.color, false, [update](const QString& hex) {
                        // The string is captured by reference, which holds because the mutation
                        // runs before update returns.
                        update(QStringLiteral("Light Color"),
                               [&](Animation& changed) { changed.color = hex; });
                      });
        });
  b.row(AnimationRow::key(id, QStringLiteral("blend.row")), QStringLiteral("Blend"), [&] {
    b.select(AnimationRow::key(id, QStringLiteral("blend")), QStringLiteral("Light blend"),
             choiceValue(animation_.blend), BlendMenu::menuOptions(), [update](const QVariant& raw) {
               if (const std::optional<snapshot::Blend> chosen = chosenCase<snapshot::Blend>(raw))
                 update(QStringLiteral("Light Blend"), [&](Animation& changed) { changed.blend = *chosen; });
             });
  });
  // A glow fills, a sparkle twinkles in place and a flicker pulses: none of them travels.
  if (kind != AnimKind::glow && kind != AnimKind::sparkle && kind != AnimKind::flicker) {
    // Whole degrees from -180 to 180, stored in degrees as well: 45 shows as 45°.
    b.slider(AnimationRow::key(id, QStringLiteral("angle")),
             PanelBuilder::Slider::plain(QStringLiteral("Angle"), animation_.angle, -180, 180, 1,
                                         [](double value) { return printfText("%.0f\u00B0", value); }),
             [update](double value) {
               update(QStringLiteral("Light Angle"), [value](Animation& changed) { changed.angle = value; });
             });
  }
  // The optional title is both switch and label: a kind without one has no width slider.
  if (traits_.widthTitle) {
    b.slider(AnimationRow::key(id, QStringLiteral("width")),
             PanelBuilder::Slider::plain(*traits_.widthTitle, animation_.width, 0.02, 1.5, 0.01,
                                         &AnimationRow::percent),
             [update](double value) {
               update(QStringLiteral("Light Width"), [value](Animation& changed) { changed.width = value; });
             });
  }
  // Softness is a fraction from 0 to 1 in steps of one percentage point, offered only where the
  // traits say the kind has it.
  if (traits_.soft) {
    b.slider(AnimationRow::key(id, QStringLiteral("softness")),
             PanelBuilder::Slider::plain(QStringLiteral("Softness"), animation_.softness, 0, 1, 0.01,
                                         &AnimationRow::percent),
             [update](double value) {
               update(QStringLiteral("Light Softness"),
                      [value](Animation& changed) { changed.softness = value; });
             });
  }
}

}  // namespace zoetra
