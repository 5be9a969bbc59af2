// Drops on the timeline: files through the drop intake, and the media bin's payloads.
#include "Views/Timeline/TimelineDrop.h"

#include <QMetaObject>
#include <QMimeData>
#include <cmath>

#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/TimelineSlice.h"
#include "Engine/SnapshotEnum.h"
#include "Media/ImageDrop.h"
#include "Media/StickerLibrary.h"

namespace zoetra {

namespace {

// Every parameter is a value, so the coroutine frame owns it across the wait; the TimelineDrop
// that starts this need not live until the load ends. The time and track id are those worked out
// at the drop, not at the end of the load.
QCoro::Task<> receiveFiles(WindowParts weak, QPointer<StickerLibrary> library, ImageDrop::Providers providers,
                           ImageDrop::Promises promises, std::int64_t at, std::optional<QString> track) {
  // Tasks made before they are awaited: GCC 12 destroys temporaries of a co_await twice.
  QCoro::Task<ImageDrop> loading = ImageDrop::load(std::move(providers), std::move(promises));
  ImageDrop drop = co_await std::move(loading);
  // The window can close during the load, so the timeline is looked up only after the wait; when
  // it is gone the loaded media is let go without a message.
  TimelineSlice* timeline = weak.timeline();
  if (!timeline) co_return;
  // The QPointer turns null if the library was destroyed during the load, so null rather than a
  // dangling pointer is passed on.
  QCoro::Task<> adding = timeline->addDroppedMedia(std::move(drop), at, std::move(track), library.data());
  co_await std::move(adding);
}

// The result points into `snapshot` and is valid only until that snapshot is replaced; null when
// no track has the id.
const ProjectSnapshot::Track* findTrack(const ProjectSnapshot& snapshot, const QString& id) {
  for (const ProjectSnapshot::Track& track : snapshot.tracks)
    if (track.id == id) return &track;
  return nullptr;
}

}  // namespace

TimelineDrop::TimelineDrop(DocumentWindowProperties& state, TimelineSlice& timeline,
                           TimelineGeometry geometry, StickerLibrary* library)
    : timeline_(state, {.timeline = &timeline}), geometry_(std::move(geometry)), library_(library) {}

bool TimelineDrop::accepts(const QMimeData& mime) { return ImageDrop::offers(mime) || mime.hasText(); }

// At zoom 120 and scroll 0, x = -60 is half a second before the start and becomes 0.
std::int64_t TimelineDrop::timeAt(double x) const { return std::max<std::int64_t>(0, geometry_.time(x)); }

// Hands out the track's id instead of the lane index, because queued work looks the track up again
// in a later snapshot, where its lane may differ.
std::optional<QString> TimelineDrop::trackAt(double y) const {
  const std::optional<std::size_t> lane = geometry_.lane(y);
  if (!lane) return std::nullopt;
  return geometry_.tracks[*lane].id;
}

void TimelineDrop::perform(const QMimeData& mime, QPointF at) {
  if (!timeline_) return;
  ImageDrop::Providers providers = ImageDrop::Providers::from(mime);
  if (!providers.items.empty()) {
    // X11 drags carry no file promises: the pasteboard is the drop's own items.
    ImageDrop::Promises promises = ImageDrop::promises(ImageDrop::ProviderPasteboard(providers));
    StickerLibrary* library = library_ ? library_ : &StickerLibrary::shared();
    // `providers` is moved here, so the promises that read it have to be made first. The task is
    // not awaited: a QCoro task starts at once and runs on after its handle is destroyed.
    receiveFiles(timeline_, library, std::move(providers), std::move(promises), timeAt(at.x()),
                 trackAt(at.y()));
    return;
  }
  if (mime.hasText()) performText(mime.text(), at);
}

void TimelineDrop::performText(const QString& text, QPointF at) {
  const WindowParts weak = timeline_;
  const std::optional<QString> track = trackAt(at.y());
  if (text.startsWith(transitionPrefix)) {
    const QByteArray raw = text.mid(transitionPrefix.size()).toUtf8();
    // The string view does not own its bytes, so `raw` has to be a named variable that outlives
    // the lookup.
    const std::optional<ProjectSnapshot::TransitionKind> kind =
        snapshot::fromRawValue<ProjectSnapshot::TransitionKind>(
            std::string_view(raw.constData(), raw.size()));
    if (!kind) return;
    const TimelineGeometry geometry = geometry_;
    const double x = at.x();
    // Queued, so the edit runs from the event loop after the drop handler has returned. With the
    // state as context, Qt discards the call if the state is destroyed first. The lambda captures
    // copies and not `this`, since this object serves one drop only.
    QMetaObject::invokeMethod(
        weak.state(),
        [weak, kind, track, geometry, x] {
          dropTransition(*weak.state(), *weak.timeline(), *kind, track, geometry, x);
        },
        Qt::QueuedConnection);
    return;
  }
  if (!text.startsWith(assetPrefix)) return;
  const QString assetID = text.mid(assetPrefix.size());
  const std::int64_t time = timeAt(at.x());
  QMetaObject::invokeMethod(
      weak.state(),
      [weak, assetID, time, track] {
        // A lane whose track went away meanwhile takes nothing, as a transition does.
        const std::optional<ProjectSnapshot>& snapshot = weak.state()->snapshot();
        // Without a track the check is skipped: an asset dropped outside the lanes still reaches
        // placeAsset, with no track named.
        if (track && (!snapshot || !findTrack(*snapshot, *track))) return;
        weak.timeline()->placeAsset(assetID, time, track);
      },
      Qt::QueuedConnection);
}

// Mixes two moments: the cuts come from the snapshot at run time, but their distances are measured
// with the drop's geometry, so `x` still means what the user pointed at. With cuts at 100 and 150
// points, x = 130 takes the second (20 away), while x = 200 is 50 away and shows the banner.
void TimelineDrop::dropTransition(const DocumentWindowProperties& state, TimelineSlice& timeline,
                                  ProjectSnapshot::TransitionKind kind, const std::optional<QString>& trackID,
                                  const TimelineGeometry& geometry, double x) {
  if (!trackID) return;
  const std::optional<ProjectSnapshot>& snapshot = state.snapshot();
  if (!snapshot) return;
  const ProjectSnapshot::Track* track = findTrack(*snapshot, *trackID);
  if (!track) return;
  const std::vector<DocumentRules::Cut> cuts = DocumentRules::cuts(*track);
  const DocumentRules::Cut* nearest = nullptr;
  double distance = 0;
  for (const DocumentRules::Cut& cut : cuts) {
    // A cut lies where its right clip starts.
    const double from = std::abs(geometry.x(cut.right.start) - x);
    // Strictly nearer: on a tie the earlier cut keeps its place.
    if (!nearest || from < distance) {
      nearest = &cut;
      distance = from;
    }
  }
  // No cut at all ends here as well; a distance of exactly `cutReach` is still accepted.
  if (!nearest || distance > cutReach) {
    timeline.panels().showBanner(noCutBanner);
    return;
  }
  // Copies: the edit replaces the snapshot these point into.
  const QString trackKey = track->id, left = nearest->left.id, right = nearest->right.id;
  timeline.addTransition(kind, trackKey, left, right);
}

}  // namespace zoetra
