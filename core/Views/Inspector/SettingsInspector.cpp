// The output settings panel, every change written through the model's setOutput.
#include "Views/Inspector/SettingsInspector.h"

#include <algorithm>
#include <set>

#include "App/Model/Frames/OutputFrames.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/InspectorSlice.h"

namespace zoetra {

namespace {

using Output = ProjectSnapshot::Output;

// Builds the output settings panel from the current snapshot and turns each control's change into
// an OutputFields record. build either shows the empty note or runs the frames, looping and
// colours builders before the size row. Closures that lay out content capture locals by reference
// and so have to run inside the builder call, while change handlers fire later and capture by
// value. Every handler ends in write, which checks the snapshot again before calling setOutput.
// Delays are held in hundredths of a second but shown and entered in milliseconds, hence the
// factors of ten.
QString whole(double value) { return QString::number(static_cast<qint64>(value)); }
QString percent(double value) { return whole(value) + QStringLiteral("%"); }
// Tests the truncated value, the same one whole would print, so 0.9 reads "Off" and not "0".
QString wholeOrOff(double value) {
  return static_cast<qint64>(value) == 0 ? QStringLiteral("Off") : whole(value);
}

template <class E>
GSelectOption option(E value, const QString& title, std::optional<QString> detail = std::nullopt) {
  // The enum travels through the select as choiceValue's result, and the select handlers turn it
  // back with chosenCase. Both ends must agree on the enum type.
  return GSelectOption{choiceValue(value), title, std::move(detail), std::nullopt, std::nullopt};
}

}  // namespace

SettingsInspector::SettingsInspector(const DocumentWindowProperties& state, InspectorSlice& inspector,
                                     QWidget* parent)
    : InspectorPanel(sectionSpacing, parent), state_(state), inspector_(inspector) {
  // The panel reads two sources, the snapshot and the shown frames, so it observes both. Without
  // the second, the frame count and delay texts would not follow a change that only touches the
  // frames.
  observe(&state, &DocumentWindowProperties::snapshotChanged);
  observe(&inspector.outputFrames(), &OutputFrames::framesChanged);
  // The first rebuild is started here and not in the base constructor, because a virtual build
  // called from there would not reach this class yet.
  rebuildNow();
}

QString SettingsInspector::delayText(const std::vector<int>& delaysCs) {
  // minmax_element returns the end iterator for an empty range, so this return has to come before
  // the two results are dereferenced.
  if (delaysCs.empty()) return QStringLiteral("0 ms");
  const auto [lowest, highest] = std::minmax_element(delaysCs.begin(), delaysCs.end());
  // Only the extremes count: {3, 4, 3} reads as a range from 30 to 40 ms, and {8, 8} as "80 ms".
  if (*lowest != *highest)
    return QString::number(*lowest * 10) + QChar(0x2013) + QString::number(*highest * 10) +
           QStringLiteral(" ms");
  return QString::number(*lowest * 10) + QStringLiteral(" ms");
}

QString SettingsInspector::alternationNote(std::int64_t fpsNum, const std::vector<int>& delaysCs) {
  // The set drops duplicates and sorts, so the note lists each delay once in rising order. At 30
  // fps a frame lasts 3.33 hundredths of a second; delays of {4, 3, 3} then give "30/40 ms".
  const std::set<int> distinct(delaysCs.begin(), delaysCs.end());
  if (distinct.size() < 2) return {};
  QStringList steps;
  for (int delay : distinct) steps << QString::number(delay * 10);
  return QStringLiteral("GIF delays are whole hundredths of a second, so ") + QString::number(fpsNum) +
         QStringLiteral(" fps alternates ") + steps.join(QLatin1Char('/')) +
         QStringLiteral(" ms to keep exact timing.");
}

QString SettingsInspector::loopText(std::int64_t loopCount) {
  // Zero is the special case of an endless loop, not of no playback, so it must be tested before
  // the counted text.
  if (loopCount == 0) return QStringLiteral("Plays forever.");
  if (loopCount == 1) return QStringLiteral("Plays once.");
  return QStringLiteral("Plays ") + QString::number(loopCount) + QStringLiteral(" times.");
}

std::int64_t SettingsInspector::frameDelayCs(qint64 milliseconds) {
  // Integer division drops the last digit: 57 ms becomes 5. Everything up to 19 ms is raised to 2,
  // including zero and negative input; 20 ms reaches the same 2 by division.
  return milliseconds <= 19 ? 2 : milliseconds / 10;
}

// The single way out of the panel to the model. The handlers set only the fields they change, and
// the integer fields they leave alone stay empty optionals.
void SettingsInspector::write(const OutputFields& fields) {
  // A panel built before the project went away writes nothing.
  if (!state_.snapshot()) return;
  inspector_.setOutput(fields);
}

std::function<void(qint64)> SettingsInspector::binding(Field field, qint64 value) {
  // The handler compares with the value read when the panel was built, so a stepper reporting the
  // number it already shows causes no write. It captures this and must not outlive the panel.
  return [this, field, value](qint64 n) {
    if (n == value) return;
    OutputFields fields;
    fields.*field = n;
    write(fields);
  };
}

void SettingsInspector::build(PanelBuilder& b) {
  // The section builders dereference the snapshot without a check of their own, so this early
  // return is what lets them do so.
  if (!state_.snapshot()) {
    b.vstack(QStringLiteral("empty"), 0, QMargins(0, 12, 0, 12), [&] {
      b.status(QStringLiteral("empty.note"), QStringLiteral("Open a video to adjust its GIF settings."),
               GBadgeTone::neutral);
    });
    return;
  }
  buildFrames(b);
  buildLooping(b);
  buildColours(b);
  const ProjectSnapshot::Canvas& canvas = state_.snapshot()->canvas;
  b.section(QStringLiteral("output"), QStringLiteral("Output"), QStringLiteral("frame-corners"), [&] {
    b.row(QStringLiteral("output.size.row"), QStringLiteral("Output"), [&] {
      // The size is shown as plain text: no handler is attached, so the canvas cannot be changed
      // from this panel.
      b.valueField(QStringLiteral("output.size"),
                   QString::number(canvas.width) + QStringLiteral(" × ") + QString::number(canvas.height));
    });
  });
}

void SettingsInspector::buildFrames(PanelBuilder& b) {
  // The settings are copied out of the snapshot, so the values stay the same for the whole run of
  // this builder.
  const Output output = state_.snapshot()->output;
  const std::vector<OutputFrameSummary> shown = inspector_.shownFrames();
  std::vector<int> delays;
  // Collects the delays of the frames actually shown. They feed both the Frame Delay text and the
  // alternation note, so the two cannot disagree.
  for (const OutputFrameSummary& frame : shown) delays.push_back(frame.delayCs);
  b.section(QStringLiteral("frames"), QStringLiteral("Frames"), QStringLiteral("film-strip"), [&] {
    b.row(QStringLiteral("frame_count.row"), QStringLiteral("Frame Count"), [&] {
      // With calculation on, count and delay are results and appear as read-only text; with it off
      // they become steppers and the fps row is disabled instead.
      if (output.calculate) {
        b.valueField(QStringLiteral("frame_count"), QString::number(shown.size()));
      } else {
        b.stepper(QStringLiteral("frame_count"),
                  {QStringLiteral("Frame Count"), output.frameCount, 1, 10000, 1, {}},
                  binding(&OutputFields::frameCount, output.frameCount));
      }
    });
    b.row(QStringLiteral("frame_delay_cs.row"), QStringLiteral("Frame Delay"), [&] {
      if (output.calculate) {
        b.valueField(QStringLiteral("frame_delay_cs"), delayText(delays));
      } else {
        // A stored delay of 4 is offered as 40 ms. The step of 10 ms equals one stored unit, and
        // the lower bound of 20 ms matches the minimum of 2 in frameDelayCs.
        b.stepper(
            QStringLiteral("frame_delay_cs"),
            {QStringLiteral("Frame Delay"), output.frameDelayCs * 10, 20, 10000, 10, QStringLiteral("ms")},
            [this, shownMs = output.frameDelayCs * 10](qint64 ms) {
              // The comparison is made in milliseconds, before truncation, against the number on
              // display.
              if (ms != shownMs) write({.frameDelayCs = frameDelayCs(ms)});
            });
      }
    });
    b.checkbox(QStringLiteral("calculate"), QStringLiteral("Calculate Frame Count & Delay"), output.calculate,
               [this](bool on) { write({.calculate = on}); });
    // A denominator below 2 is treated as 1, which also keeps a zero from being divided by.
    // Fractions are truncated for display: 30000/1001 shows as 29.
    const std::int64_t fps = output.fpsNum / (output.fpsDen < 2 ? 1 : output.fpsDen);
    b.row(QStringLiteral("fps.row"), QStringLiteral("Frames Per Second"), [&] {
       b.stepper(QStringLiteral("fps_num"), {QStringLiteral("Frames Per Second"), fps, 1, 50, 1, {}},
                 [this, fps](qint64 n) {
                   // Numerator and denominator are written together. Writing 25 alone over
                   // 30000/1001 would leave 25/1001. If the entered number equals the truncated
                   // one on display, the stored fraction is kept.
                   if (n != fps) write({.fpsNum = n, .fpsDen = 1});
                 });
     }).enabled(output.calculate);
    // The note explains delays derived from the frame rate, so it is left out when the user sets
    // the delay directly.
    if (output.calculate) {
      const QString note = alternationNote(output.fpsNum, delays);
      if (!note.isEmpty()) b.status(QStringLiteral("alternation"), note, GBadgeTone::info);
    }
    // Stands outside the calculate test on purpose of the data: one clamped frame is enough to
    // show the warning in either mode.
    if (std::any_of(shown.begin(), shown.end(), [](const OutputFrameSummary& f) { return f.clamped; })) {
      b.status(QStringLiteral("clamped"),
               QStringLiteral("Some delays were raised to 20 ms, the shortest browsers honour."),
               GBadgeTone::warning);
    }
    // The slider works in doubles while the setting is an integer percentage, so the value is
    // truncated on the way back.
    b.slider(QStringLiteral("speed_pct"),
             {QStringLiteral("Speed"), double(output.speedPct), 25, 400, 5, 7, false, false, percent},
             [this](double value) { write({.speedPct = static_cast<std::int64_t>(value)}); });
  });
}

void SettingsInspector::buildLooping(PanelBuilder& b) {
  const Output output = state_.snapshot()->output;
  b.section(QStringLiteral("looping"), QStringLiteral("Looping"), QStringLiteral("repeat"), [&] {
    b.row(QStringLiteral("loop_type.row"), QStringLiteral("Loop Type"), [&] {
      // The select is keyed by the enum's choice value, so the titles can be reworded without
      // touching what is written.
      b.select(QStringLiteral("loop_type"), QStringLiteral("Loop Type"), choiceValue(output.loopType),
               {option(snapshot::LoopType::normal, QStringLiteral("Normal")),
                option(snapshot::LoopType::reverse, QStringLiteral("Reverse")),
                option(snapshot::LoopType::bounce, QStringLiteral("Bounce"),
                       QStringLiteral("Forward, then backward"))},
               [this](const QVariant& value) { write({.loopType = chosenCase<snapshot::LoopType>(value)}); });
    });
    b.row(QStringLiteral("loop_count.row"), QStringLiteral("Loop Count"), [&] {
      // The range starts at 0 because loopText treats that as playing forever; 1 is a single
      // playback.
      b.stepper(QStringLiteral("loop_count"),
                {QStringLiteral("Loop Count"), output.loopCount, 0, 1000, 1, {}},
                binding(&OutputFields::loopCount, output.loopCount));
    });
    // Spells out the stored count, not the number being typed, so it changes only when the panel
    // is built again.
    b.status(QStringLiteral("loop_text"), loopText(output.loopCount), GBadgeTone::neutral);
    b.row(QStringLiteral("loop_delay_cs.row"), QStringLiteral("Loop Delay"), [&] {
      b.stepper(QStringLiteral("loop_delay_cs"),
                {QStringLiteral("Loop Delay"), output.loopDelayCs * 10, 0, 60000, 100, QStringLiteral("ms")},
                [this, shownMs = output.loopDelayCs * 10](qint64 ms) {
                  // Truncates to hundredths: 1234 ms becomes 123. Unlike the frame delay there is
                  // no minimum of 2, since a loop delay of 0 is a valid choice; max only keeps
                  // negatives out.
                  if (ms != shownMs) write({.loopDelayCs = std::max<qint64>(ms / 10, 0)});
                });
    });
  });
}

void SettingsInspector::buildColours(PanelBuilder& b) {
  const Output output = state_.snapshot()->output;
  // Makes the change handler of an integer slider. The returned closure copies the member pointer,
  // so it stays valid after this local lambda is gone. Unlike binding, it writes without comparing
  // with the old value.
  auto integer = [this](Field field) {
    return [this, field](double value) {
      OutputFields fields;
      fields.*field = static_cast<std::int64_t>(value);
      write(fields);
    };
  };
  b.section(QStringLiteral("colours"), QStringLiteral("Colours"), QStringLiteral("palette"), [&] {
    b.slider(QStringLiteral("colors"),
             {QStringLiteral("Color Count"), double(output.colors), 2, 256, 1, 0, true, false, whole},
             integer(&OutputFields::colors));
    b.row(QStringLiteral("dither.row"), QStringLiteral("Algorithm"), [&] {
      b.select(QStringLiteral("dither"), QStringLiteral("Algorithm"), choiceValue(output.dither),
               {option(snapshot::Dither::none, QStringLiteral("None"),
                       QStringLiteral("Nearest colour; smallest files")),
                option(snapshot::Dither::ordered, QStringLiteral("Ordered"),
                       QStringLiteral("Bayer pattern; steady between frames")),
                option(snapshot::Dither::blueNoise, QStringLiteral("Blue Noise"),
                       QStringLiteral("Fine, even grain; steady between frames")),
                option(snapshot::Dither::floydSteinberg, QStringLiteral("Floyd–Steinberg"),
                       QStringLiteral("Error diffusion; smoothest gradients")),
                option(snapshot::Dither::sierraLite, QStringLiteral("Sierra Lite"),
                       QStringLiteral("Lighter error diffusion")),
                option(snapshot::Dither::atkinson, QStringLiteral("Atkinson"),
                       QStringLiteral("High-contrast diffusion"))},
               [this](const QVariant& value) { write({.dither = chosenCase<snapshot::Dither>(value)}); });
    });
    // Strength has nothing to act on without dithering, so the slider exists only for the other
    // algorithms. The stored strength is not touched when it is hidden.
    if (output.dither != snapshot::Dither::none) {
      b.slider(QStringLiteral("dither_strength"),
               {QStringLiteral("Dither Strength"), double(output.ditherStrength), 0, 100, 5, 0, true, false,
                percent},
               integer(&OutputFields::ditherStrength));
    }
    b.checkbox(QStringLiteral("optimize"), QStringLiteral("Optimize GIF Frames"), output.optimize,
               [this](bool on) { write({.optimize = on}); });
    b.status(QStringLiteral("optimize.note"),
             QStringLiteral("Stores only what changes between frames. Lossless."), GBadgeTone::neutral);
    b.checkbox(QStringLiteral("enhanced"), QStringLiteral("Enhanced Color Optimization"), output.enhanced,
               [this](bool on) { write({.enhanced = on}); });
    // Everything inside is built by the nested closure, which reads the same output copy as the
    // rows above it.
    b.disclosure(QStringLiteral("advanced"), QStringLiteral("Advanced"), false, [&] {
      b.row(QStringLiteral("palette_mode.row"), QStringLiteral("Palette"), [&] {
        b.select(QStringLiteral("palette_mode"), QStringLiteral("Palette"), choiceValue(output.paletteMode),
                 {option(snapshot::PaletteMode::global, QStringLiteral("One for all frames"),
                         QStringLiteral("Steadiest colours")),
                  option(snapshot::PaletteMode::auto_, QStringLiteral("Automatic"),
                         QStringLiteral("Per-frame colours when a scene changes")),
                  option(snapshot::PaletteMode::perFrame, QStringLiteral("Per frame"),
                         QStringLiteral("Most colours; larger files"))},
                 [this](const QVariant& value) {
                   // Only the palette mode is set in the record; the quantizer below is written
                   // separately, so changing one does not resend the other.
                   write({.paletteMode = chosenCase<snapshot::PaletteMode>(value)});
                 });
      });
      b.row(QStringLiteral("quantizer.row"), QStringLiteral("Quantizer"), [&] {
        b.select(
            QStringLiteral("quantizer"), QStringLiteral("Quantizer"), choiceValue(output.quantizer),
            {option(snapshot::Quantizer::wu, QStringLiteral("Wu")),
             option(snapshot::Quantizer::medianCut, QStringLiteral("Median Cut"))},
            [this](const QVariant& value) { write({.quantizer = chosenCase<snapshot::Quantizer>(value)}); });
      });
      // The lower bound 0 doubles as the switch: wholeOrOff shows it as "Off", and no separate
      // checkbox is needed.
      b.slider(QStringLiteral("temporal"),
               {QStringLiteral("Temporal Stability"), double(output.temporal), 0, 32, 1, 0, true, false,
                wholeOrOff},
               integer(&OutputFields::temporal));
      b.status(
          QStringLiteral("temporal.note"),
          QStringLiteral("Keeps nearly unchanged pixels still between frames: less shimmer, smaller files."),
          GBadgeTone::neutral);
      // Steps by 10 up to 200, with 0 again reading "Off" through wholeOrOff.
      b.slider(
          QStringLiteral("lossy"),
          {QStringLiteral("Lossy Compression"), double(output.lossy), 0, 200, 10, 0, true, false, wholeOrOff},
          integer(&OutputFields::lossy));
    });
  });
}

}  // namespace zoetra
