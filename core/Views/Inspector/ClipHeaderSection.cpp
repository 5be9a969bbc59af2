// The clip's header and playback sections.
#include "Views/Inspector/ClipHeaderSection.h"

#include <algorithm>

#include "App/Model/Media/MediaFiles.h"
#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Transport/Timecode.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/InspectorSlice.h"
#include "App/Model/Window/TimelineSlice.h"
#include "Base/AbbreviateHome.h"
#include "Base/Rounding.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Engine/EngineError.h"
#include "Integration/ZoetraEvent.h"
#include "Views/Inspector/InspectorText.h"
#include "Views/Inspector/PrintfText.h"

namespace zoetra {

namespace {

// Describes the top of the clip panel for one run: the header, with its title, badge,
// missing-media banner, times and play-head buttons, and a separate playback section. The header's
// constructor resolves the clip's asset id twice, to the loaded file and to the project's record,
// and the title, badge, banner and time rows take their form from the results. Building edits
// nothing; the controls carry actions that call the inspector or timeline slice later. Those
// actions can run after the sections are gone, so they capture model objects and copies of ids or
// of the clip, not members.
QString seconds(double value) { return printfText("%.1f", value) + QStringLiteral(" s"); }

}  // namespace

// --- Header ---

ClipHeaderSection::ClipHeaderSection(DocumentWindowProperties& state, InspectorSlice& inspector,
                                     TimelineSlice& timeline, const ProjectSnapshot::Clip& clip)
    : state_(state), inspector_(inspector), timeline_(timeline), clip_(clip) {
  // The pointer goes into the media map itself, so it must not be kept past the run; it is null
  // when the file is not loaded.
  const auto loaded = timeline.mediaFiles().media().find(clip.asset);
  media_ = loaded == timeline.mediaFiles().media().end() ? nullptr : &loaded->second;
  // The record is the fallback for a file that is not loaded: it still gives a name and the last
  // known path. It is copied out of the snapshot, and stays empty without a snapshot or a matching
  // id.
  if (const std::optional<ProjectSnapshot>& snapshot = state.snapshot()) {
    const auto found =
        std::find_if(snapshot->assets.begin(), snapshot->assets.end(),
                     [&](const ProjectSnapshot::Asset& each) { return each.id == clip.asset; });
    if (found != snapshot->assets.end()) asset_ = *found;
  }
}

// The order of the tests matters: a caption may also have a loaded asset, and its own words must
// win over the file's name. Both pointers may be null.
QString ClipHeaderSection::title(const ProjectSnapshot::Clip& clip, const MediaAsset* media,
                                 const ProjectSnapshot::Asset* asset) {
  if (clip.adjust) return QStringLiteral("Adjustment clip");
  if (clip.text) {
    // A caption of "\n\nHello\nthere" gives "Hello". Only the length of a line is tested, so a
    // line of spaces counts as text and is returned.
    for (const QString& line : clip.text->string.split(QLatin1Char('\n')))
      if (!line.isEmpty()) return line;
    return QStringLiteral("Text");
  }
  if (media) return media->name;
  if (asset) return asset->name;
  return QStringLiteral("Clip");
}

QString ClipHeaderSection::kindText(const ProjectSnapshot::Clip& clip, const MediaAsset* media) {
  // An adjustment clip has no media by nature: calling it missing would offer to locate a file it
  // never had, and relinking its empty asset id.
  if (clip.adjust) return {};
  if (clip.text) return QStringLiteral("Text");
  if (!media) return QStringLiteral("Missing");
  switch (media->kind) {
    case MediaAsset::Kind::video:
      return QStringLiteral("Video");
    case MediaAsset::Kind::image:
      return QStringLiteral("Image");
    case MediaAsset::Kind::gif:
      return QStringLiteral("GIF");
  }
  // Reached only when the kind is none of the cases above; a kind added without its own case would
  // read "Missing" and get the warning badge.
  return QStringLiteral("Missing");
}

// Works back from timeline length to source length: at 200 % speed, 3 s on the timeline use 6 s of
// source, so the end lies 6 s after sourceIn; at 50 % they use 1.5 s.
std::int64_t ClipHeaderSection::sourceOutFor(const ProjectSnapshot::Clip& clip, double seconds) {
  // A speed of zero would put the end on sourceIn, and a negative one before it; the floor of 1 %
  // keeps the end after the start for any length that doesn't round to zero flicks.
  const double speed = static_cast<double>(std::max<std::int64_t>(clip.speedPct, 1));
  // The product is formed in floating point and rounded once at the end, so no fraction is lost
  // between the steps.
  return clip.sourceIn +
         roundHalfAwayTo<std::int64_t>(seconds * static_cast<double>(Flicks::perSecond) * speed / 100);
}

void ClipHeaderSection::build(PanelBuilder& b) const {
  b.section(QStringLiteral("header"), std::nullopt, std::nullopt, [&] {
    buildTitle(b);
    // Captions and adjustment clips are left out because having no loaded media is normal for
    // them.
    if (!clip_.text && !clip_.adjust && !media_) {
      // Without a project record there is no path to show, and the banner appears with its heading
      // and button alone.
      const std::optional<QString> message =
          asset_ ? std::optional(QStringLiteral("Last at ") + abbreviateHome(asset_->path)) : std::nullopt;
      const QString assetID = clip_.asset;
      // Local references let the button's action bind to the model objects; naming state_ or
      // inspector_ inside it would capture this section, which lasts for one run only.
      DocumentWindowProperties& state = state_;
      InspectorSlice& inspector = inspector_;
      // The second string joins everything that varies in the banner, the asset id and the
      // message, with a separator character between them so the two parts stay distinct.
      b.custom<GBanner>(QStringLiteral("header.missing"), assetID + QChar(0x1f) + message.value_or(QString()),
                        [&] {
                          return new GBanner(QStringLiteral("Media missing"), message, GBadgeTone::warning,
                                             QStringLiteral("Locate…"), [&state, &inspector, assetID] {
                                               state.note(ZoetraEvent::command(QStringLiteral("media.locate"),
                                                                               QStringLiteral("inspector")));
                                               inspector.relink(assetID);
                                             });
                        });
    }
    b.row(QStringLiteral("header.starts.row"), QStringLiteral("Starts"),
          [&] { b.valueField(QStringLiteral("header.starts"), Timecode::clock(clip_.start)); });
    buildTimes(b);
    buildPlayhead(b);
  });
}

void ClipHeaderSection::buildTitle(PanelBuilder& b) const {
  const QString kind = kindText(clip_, media_);
  // The tone is chosen by comparing with the text kindText returns, so rewording "Missing" there
  // needs the same change here.
  const GBadgeTone tone = kind == QStringLiteral("Missing") ? GBadgeTone::warning : GBadgeTone::neutral;
  b.hstack(QStringLiteral("header.title.row"), 8, [&] {
    b.custom<InspectorText>(
         QStringLiteral("header.title"), QStringLiteral("title"),
         [] {
           auto* text = new InspectorText(
               G::font(14, G::FontWeight::semibold),
               [](const ZoetraPalette& palette) { return palette.textPrimary(); }, true);
           text->setLineLimit(2);
           return text;
         },
         [&](InspectorText& text) { text.setText(title(clip_, media_, asset_ ? &*asset_ : nullptr)); })
        .stretch(1);
    // An adjustment clip has an empty kind and so gets no badge.
    if (!kind.isEmpty())
      b.custom<GBadge>(QStringLiteral("header.kind"), kind + QString::number(static_cast<int>(tone)),
                       [&] { return new GBadge(kind, tone); });
  });
}

void ClipHeaderSection::buildTimes(PanelBuilder& b) const {
  const std::int64_t length = DocumentRules::length(clip_);
  // A loaded video shows its length and source range as plain values. All other clips, including
  // those whose media is not loaded, go on to the duration slider.
  if (media_ && media_->kind == MediaAsset::Kind::video) {
    b.row(QStringLiteral("header.length.row"), QStringLiteral("Length"),
          [&] { b.valueField(QStringLiteral("header.length"), Timecode::clock(length)); });
    b.row(QStringLiteral("header.source.row"), QStringLiteral("Source"), [&] {
      b.valueField(QStringLiteral("header.source"), Timecode::clock(clip_.sourceIn) + QStringLiteral(" – ") +
                                                        Timecode::clock(clip_.sourceOut));
    });
    return;
  }
  InspectorSlice& inspector = inspector_;
  // The whole clip is copied, not just its id, because the action also needs its sourceIn and
  // speed to work out the new end.
  const ProjectSnapshot::Clip clip = clip_;
  b.slider(QStringLiteral("header.duration"),
           {QStringLiteral("Duration"), static_cast<double>(length) / static_cast<double>(Flicks::perSecond),
            0.1, 30.0, 0.1, 0, false, false, seconds},
           [&inspector, clip](double value) {
             // Only the source end is written, so the clip keeps its start on the timeline and its
             // first source frame.
             inspector.setClip(clip.id, ClipFields{.sourceOut = sourceOutFor(clip, value)},
                               QStringLiteral("Duration"));
           });
}

void ClipHeaderSection::buildPlayhead(PanelBuilder& b) const {
  TimelineSlice& timeline = timeline_;
  const QString id = clip_.id;
  // Read on every run (the panel follows the clock) and again when pressed.
  const std::int64_t now = timeline.transport().playhead();
  b.hstack(QStringLiteral("header.playhead"), 8, [&] {
    b.button(QStringLiteral("header.start_at"), {QStringLiteral("Start at Playhead")}, [&timeline, id] {
       // The time shown in the tooltip may be old by the time of the press, so the action reads
       // the clock again rather than using the captured run's value.
       const std::int64_t time = timeline.transport().playhead();
       // The track is looked up at the press as well, so the clip stays on the track it is on
       // then; if none is found, the press does nothing.
       if (const std::optional<ProjectSnapshot::Track> track = timeline.track(id))
         timeline.moveClip(id, track->id, time);
     }).tooltip(QStringLiteral("Move the clip so it starts at ") + Timecode::clock(now));
    // Enabled only while the play-head is past the clip's start, since an end at or before the
    // start would leave no length: a clip starting at 4 s can't be ended at 4 s.
    b.button(QStringLiteral("header.end_at"), {QStringLiteral("End at Playhead")}, [&timeline, id] {
       timeline.trimClip(id, false, timeline.transport().playhead());
     }).enabled(clip_.start < now);
  });
}

// --- Playback ---

ClipPlaybackSection::ClipPlaybackSection(InspectorSlice& inspector, const ProjectSnapshot::Clip& clip,
                                         MediaAsset::Kind kind)
    : inspector_(inspector), clip_(clip), kind_(kind) {}

// The actions need only the clip's id, because each writes a single field with the value the
// control hands it.
void ClipPlaybackSection::build(PanelBuilder& b) const {
  InspectorSlice& inspector = inspector_;
  const QString id = clip_.id;
  b.section(QStringLiteral("playback"), QStringLiteral("Playback"), QStringLiteral("play-circle"), [&] {
    if (kind_ == MediaAsset::Kind::gif) {
      b.checkbox(QStringLiteral("playback.animate"), QStringLiteral("Animate"), clip_.animate,
                 [&inspector, id](bool on) {
                   // The undo name follows the new state, so switching the animation off reads
                   // differently in the history from switching it on.
                   inspector.setClip(id, ClipFields{.animate = on},
                                     on ? QStringLiteral("Animate") : QStringLiteral("Do Not Animate"));
                 });
    }
    // Runs from 25 % to 400 %. The label and the stored value both drop any fraction, so they
    // agree: 149.9 shows as 149% and is stored as 149. The slider is disabled for a GIF that is
    // not animated, where speed has nothing to act on.
    b.slider(QStringLiteral("playback.speed"),
             {QStringLiteral("Speed"), static_cast<double>(clip_.speedPct), 25, 400, 5, 7, false, false,
              [](double value) { return QString::number(static_cast<qint64>(value)) + QStringLiteral("%"); }},
             [&inspector, id](double value) {
               inspector.setClip(id, ClipFields{.speedPct = static_cast<std::int64_t>(value)},
                                 QStringLiteral("Clip Speed"));
             })
        .enabled(!(kind_ == MediaAsset::Kind::gif && !clip_.animate));
    if (kind_ == MediaAsset::Kind::video) {
      b.checkbox(QStringLiteral("playback.reverse"), QStringLiteral("Play Backwards"), clip_.reverse,
                 [&inspector, id](bool on) {
                   inspector.setClip(id, ClipFields{.reverse = on}, QStringLiteral("Reverse Clip"));
                 });
    }
  });
}

}  // namespace zoetra
