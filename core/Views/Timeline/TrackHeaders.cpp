// The track-header column and its rows.
#include "Views/Timeline/TrackHeaders.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <mutex>
#include <set>

#include "App/Model/Media/MediaFiles.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/TimelineSlice.h"
#include "Base/Environment.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Views/Timeline/TimelineEventCatcher.h"
#include "Views/Timeline/TimelineGeometry.h"

namespace zoetra {

namespace {

// Draws the column of track headers beside the lanes and turns clicks, menu choices and
// accessibility actions on them into model calls. A snapshot or media change runs a sync that
// reuses rows by track id, hands each its track and then places them; a scroll or height change
// only places them again. Hovering a row creates its move buttons, and a delete button if the
// track is empty; they go when the hover ends. Rows share one record of where the pointer was at
// the last move, so a row sliding under a resting pointer does not count as hovered.
constexpr int kInsetLeft = 8;
constexpr int kInsetRight = 2;
constexpr int kIconSize = 12;
constexpr int kIconGap = 8;
constexpr int kNameGap = 2;
// The two move buttons are stacked in one column, so each is shrunk to help the pair fit the row's
// height.
constexpr qreal kPairScale = 0.85;

// The name: one line cut at the tail, muted while the track is hidden.
class TrackName : public QWidget {
 public:
  explicit TrackName(QWidget* parent) : QWidget(parent) {}
  void set(const QString& text) {
    text_ = text;
    // Repaints even for equal text, because the colour depends on the track's hidden flag, which
    // may have changed alone.
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFont font = G::font(10, G::FontWeight::medium);
    painter.setFont(font);
    // The cast relies on the parent being a TrackHeaderRow, so this widget must not be created
    // inside anything else. The colour is asked for at each paint and not stored.
    painter.setPen(static_cast<const TrackHeaderRow*>(parentWidget())->nameColor());
    const QString shown = QFontMetricsF(font).elidedText(text_, Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
  }

 private:
  QString text_;
};

// The outer optional tells whether an override is set, the inner one is the value it forces. An
// override holding no name therefore means that no row is hovered by name, which differs from
// having no override.
std::optional<std::optional<QString>>& evidenceHoverOverride() {
  static std::optional<std::optional<QString>> value;
  return value;
}

}  // namespace

// ---- TrackHeaderRow

TrackHeaderRow::TrackHeaderRow(TimelineSlice& timeline, std::shared_ptr<PointerAtMove> pointerAtMove,
                               QWidget* parent)
    : QWidget(parent), timeline_(timeline), pointerAtMove_(std::move(pointerAtMove)) {
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  G::followTheme(*this);
  name_ = new TrackName(this);
  // Moves over a child go to the child, so the name and the buttons need tracking and the filter
  // as well; otherwise the row would miss the pointer there.
  name_->setMouseTracking(true);
  name_->installEventFilter(this);
  const auto button = [this](GButtonRole role) {
    // Icon and label start empty; setTrack fills them in, and must run before the row is of use.
    auto* made = new GIconButton(QString(), QString(), role, GButtonSize::mini, false, {}, this);
    made->setMouseTracking(true);
    made->installEventFilter(this);
    return made;
  };
  visibility_ = button(GButtonRole::ghost);
  lock_ = button(GButtonRole::ghost);
  visibility_->setAction([this] {
    // Read at the click, not when the button is made, so the toggle starts from the track last
    // given to setTrack.
    const bool hide = !track_.hidden;
    timeline_.setTrack(track_.id, TrackFields{.hidden = hide},
                       hide ? QStringLiteral("Hide Track") : QStringLiteral("Show Track"));
  });
  lock_->setAction([this] {
    const bool lock = !track_.locked;
    timeline_.setTrack(track_.id, TrackFields{.locked = lock},
                       lock ? QStringLiteral("Lock Track") : QStringLiteral("Unlock Track"));
  });
  GContextMenu::attach(*this, [this] { return menuItems(); });
}

const std::optional<QString>& TrackHeaderRow::evidenceHover() {
  // An override wins over the environment. The variable is read once, on first use, so later
  // changes to it go unnoticed.
  if (const auto& forced = evidenceHoverOverride()) return *forced;
  static const std::optional<QString> value = processVariable(QStringLiteral("ZOETRA_TRACK_HOVER"));
  return value;
}

#ifdef ZT_TEST_HOOKS
// Passing no name forces the state without a named hover; clearing is what brings the
// environment's value back.
void TrackHeaderRow::setEvidenceHoverForTesting(std::optional<QString> name) {
  evidenceHoverOverride() = std::optional<std::optional<QString>>(std::move(name));
}

void TrackHeaderRow::clearEvidenceHoverForTesting() { evidenceHoverOverride().reset(); }
#endif

// The fallback serves labels, tooltip and hover matching alike, so nameless tracks all answer to
// "Track".
QString TrackHeaderRow::displayName() const {
  return track_.name.isEmpty() ? QStringLiteral("Track") : track_.name;
}

QColor TrackHeaderRow::nameColor() const {
  return track_.hidden ? G::palette().textMuted() : G::palette().textPrimary();
}

// Matching goes by display name, so several rows with the same name count as hovered together.
bool TrackHeaderRow::hovered() const {
  const std::optional<QString>& evidence = evidenceHover();
  return hovering_ || (evidence && *evidence == displayName());
}

// Position 0 is the top row. The fields are stored first because syncButtons reads them to choose,
// label and enable the buttons. Called for each row at every sync, so the tooltip is replaced only
// when its text differs.
void TrackHeaderRow::setTrack(const ProjectSnapshot::Track& track, int position, int count,
                              const QString& icon) {
  track_ = track;
  position_ = position;
  count_ = count;
  icon_ = icon;
  const QString name = displayName();
  static_cast<TrackName*>(name_)->set(name);
  // The name's tooltip follows the name; attaching again replaces the old one.
  if (GTooltip* old = GTooltip::of(*name_); !old || old->text() != name) {
    delete old;
    GTooltip::attach(*name_, name, true);
  }
  visibility_->setSystemImage(track.hidden ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
  // The icon shows the present state, the label what a click will do: a hidden track has the
  // crossed eye and the label "Show".
  visibility_->setLabel((track.hidden ? QStringLiteral("Show ") : QStringLiteral("Hide ")) + name);
  lock_->setSystemImage(track.locked ? QStringLiteral("lock.fill") : QStringLiteral("lock.open"));
  lock_->setLabel((track.locked ? QStringLiteral("Unlock ") : QStringLiteral("Lock ")) + name);
  syncButtons();
  update();
}

void TrackHeaderRow::move(TrackMove move) {
  *pointerAtMove_ = QPointF(QCursor::pos());
  // Ends the hover while the row is still in its old place. The pointer's position is recorded
  // before that, so the row that arrives there can recognise a pointer that has not moved.
  setHovering(false);
  // The move may rebuild the column; nothing of this row is used after it.
  timeline_.moveTrack(track_.id, move);
}

// Moves at the ends and removal of a track with clips are listed but disabled. The move items go
// through the row, which has to record the pointer and drop its hover; removal needs just the
// model and a copied id, so it does not depend on the row.
QList<GMenuItem> TrackHeaderRow::menuItems() {
  using Role = GMenuItem::Role;
  const auto moving = [this](TrackMove how) { return [this, how] { move(how); }; };
  const QString id = track_.id;
  TimelineSlice* timeline = &timeline_;
  return {
      GMenuItem(QStringLiteral("Move Up"), std::nullopt, Role::normal, isTop(), moving(TrackMove::up)),
      GMenuItem(QStringLiteral("Move Down"), std::nullopt, Role::normal, isBottom(), moving(TrackMove::down)),
      GMenuItem(QStringLiteral("Move to Top"), std::nullopt, Role::normal, isTop(), moving(TrackMove::top)),
      GMenuItem(QStringLiteral("Move to Bottom"), std::nullopt, Role::normal, isBottom(),
                moving(TrackMove::bottom)),
      GMenuItem::divider(),
      GMenuItem(QStringLiteral("Remove Track"), std::nullopt, Role::destructive, !track_.clips.empty(),
                [timeline, id] { timeline->removeTrack(id); }),
  };
}

// These names are also the keys accessibleDoAction compares, so both must change together.
QStringList TrackHeaderRow::accessibleActionNames() const {
  return {QStringLiteral("Move Up"), QStringLiteral("Move Down")};
}

void TrackHeaderRow::accessibleDoAction(const QString& name) {
  // Offered at the ends too: the model ignores a move past the end.
  if (name == QLatin1String("Move Up"))
    move(TrackMove::up);
  else if (name == QLatin1String("Move Down"))
    move(TrackMove::down);
}

void TrackHeaderRow::pointerAt(QPointF global) {
  // A row that slid under a still pointer after a move waits until the pointer moves.
  if (*pointerAtMove_ && **pointerAtMove_ == global) return;
  // The first different position clears the shared record, and with it the wait for the other rows
  // too.
  pointerAtMove_->reset();
  setHovering(true);
}

// Repeated calls, one for each pointer move, stop at the comparison and do not lay out the buttons
// again.
void TrackHeaderRow::setHovering(bool hovering) {
  if (hovering == hovering_) return;
  hovering_ = hovering;
  syncButtons();
}

// Qt also sends an enter event when a widget slides under a resting pointer, so entering passes
// through the same check as moving.
void TrackHeaderRow::enterEvent(QEnterEvent* event) { pointerAt(event->globalPosition()); }

// Qt sends no leave event when the pointer goes from the row to one of its children, so the hover
// buttons stay while they are being used.
void TrackHeaderRow::leaveEvent(QEvent*) { setHovering(false); }

void TrackHeaderRow::mouseMoveEvent(QMouseEvent* event) { pointerAt(event->globalPosition()); }

bool TrackHeaderRow::eventFilter(QObject*, QEvent* event) {
  // Moves over the row's own controls are moves over the row.
  if (event->type() == QEvent::MouseMove) pointerAt(static_cast<QMouseEvent*>(event)->globalPosition());
  // The control still gets its event; the row only listens.
  return false;
}

// Brings the optional buttons in line with hover, track and position, and can be called at any
// time: existing buttons are kept and just relabelled. The move buttons are created and dropped as
// a pair, so testing moveUp_ speaks for both.
void TrackHeaderRow::syncButtons() {
  const bool shown = hovered();
  const QString name = displayName();
  if (shown && !moveUp_) {
    const auto pairButton = [this](const char* icon) {
      auto* made = new GIconButton(QLatin1String(icon), QString(), GButtonRole::ghost, GButtonSize::mini,
                                   false, {}, this);
      made->setMouseTracking(true);
      made->installEventFilter(this);
      // A child added to a visible parent stays hidden until it is shown explicitly.
      made->show();
      return made;
    };
    moveUp_ = pairButton("chevron.up");
    moveDown_ = pairButton("chevron.down");
    moveUp_->setAction([this] { move(TrackMove::up); });
    moveDown_->setAction([this] { move(TrackMove::down); });
  } else if (!shown && moveUp_) {
    // Hidden now and deleted later: the click that hid them may still be inside one of them.
    for (GIconButton** button : {&moveUp_, &moveDown_}) {
      (*button)->hide();
      (*button)->deleteLater();
      *button = nullptr;
    }
  }
  if (moveUp_) {
    moveUp_->setLabel(QStringLiteral("Move ") + name + QStringLiteral(" up"));
    moveDown_->setLabel(QStringLiteral("Move ") + name + QStringLiteral(" down"));
    moveUp_->setEnabled(!isTop());
    moveDown_->setEnabled(!isBottom());
  }
  // Also turns false when the track gains a clip under the pointer, so the delete button goes
  // without waiting for the hover to end.
  const bool removable = shown && track_.clips.empty();
  if (removable && !remove_) {
    remove_ = new GIconButton(QStringLiteral("trash"), QString(), GButtonRole::danger, GButtonSize::mini,
                              false, {}, this);
    remove_->setMouseTracking(true);
    remove_->installEventFilter(this);
    TimelineSlice* timeline = &timeline_;
    remove_->setAction([this, timeline] { timeline->removeTrack(track_.id); });
    remove_->show();
  } else if (!removable && remove_) {
    remove_->hide();
    // Deferred for the same reason as with the move buttons: its own click may still be running.
    remove_->deleteLater();
    remove_ = nullptr;
  }
  if (remove_) remove_->setLabel(QStringLiteral("Remove ") + name);
  // Last, since the set of buttons decides how much width is left for the name.
  arrange();
}

// Works from the right edge inwards, each widget taking its width off what remains. In a row 160
// by 40 with size hints of 20 by 20, the lock lands at 138, visibility at 118 and the move pair,
// scaled to 17, at 101, with tops at 3 and 20. The name starts at 28 and gets 71.
void TrackHeaderRow::arrange() {
  // Qualified because TrackHeaderRow::height is the constant row height and hides the widget's
  // method.
  const int h = QWidget::height();
  int right = QWidget::width() - kInsetRight;
  const auto placeRight = [&](QWidget* widget, QSize size) {
    right -= size.width();
    widget->setGeometry(right, (h - size.height()) / 2, size.width(), size.height());
  };
  placeRight(lock_, lock_->sizeHint());
  placeRight(visibility_, visibility_->sizeHint());
  if (remove_) placeRight(remove_, remove_->sizeHint());
  if (moveUp_) {
    const QSize hint = moveUp_->sizeHint();
    const QSize scaled(qRound(hint.width() * kPairScale), qRound(hint.height() * kPairScale));
    right -= scaled.width();
    const int top = (h - 2 * scaled.height()) / 2;
    moveUp_->setGeometry(right, top, scaled.width(), scaled.height());
    moveDown_->setGeometry(right, top + scaled.height(), scaled.width(), scaled.height());
  }
  const int nameLeft = kInsetLeft + kIconSize + kIconGap;
  // In a very narrow row the buttons win and the name shrinks to nothing instead of getting a
  // negative width.
  name_->setGeometry(nameLeft, 0, std::max(0, right - kNameGap - nameLeft), h);
}

void TrackHeaderRow::resizeEvent(QResizeEvent*) { arrange(); }

void TrackHeaderRow::paintEvent(QPaintEvent*) {
  const ZoetraPalette& palette = G::palette();
  QPainter painter(this);
  // The stripe follows the position, not the track, so the pattern stays regular after a move.
  painter.fillRect(rect(), position_ % 2 == 0 ? palette.surface() : palette.panel());
  const QRectF icon(kInsetLeft, (QWidget::height() - kIconSize) / 2.0, kIconSize, kIconSize);
  G::paintIcon(painter, icon, icon_, palette.textMuted());
}

// ---- TrackHeaders

TrackHeaders::TrackHeaders(const DocumentWindowProperties& state, TimelineSlice& timeline, QWidget* parent)
    : QWidget(parent), state_(state), timeline_(timeline) {
  G::followTheme(*this);
  // Rows are children of this area so that those scrolled upwards are clipped at its top and do
  // not cover the ruler's band.
  rowsArea_ = new QWidget(this);
  new TimelineEventCatcher(timeline, /*verticalOnly*/ true, *this);
  connect(&state, &DocumentWindowProperties::snapshotChanged, this, &TrackHeaders::sync);
  // Media can change without a new snapshot, and the icons depend on the kinds of media in use.
  connect(&timeline.mediaFiles(), &MediaFiles::mediaChanged, this, &TrackHeaders::sync);
  connect(&timeline.viewport(), &TimelineViewport::laneScrollChanged, this, &TrackHeaders::place);
  connect(&timeline.viewport(), &TimelineViewport::lanesHeightChanged, this, &TrackHeaders::place);
  sync();
}

QString TrackHeaders::icon(const MediaFiles& media, const ProjectSnapshot::Track& track) {
  const auto isCaption = [](const ProjectSnapshot::Clip& clip) { return clip.text.has_value(); };
  // The test for emptiness is needed because all_of is true for an empty range, which would give
  // an empty track the text icon.
  if (!track.clips.empty() && std::all_of(track.clips.begin(), track.clips.end(), isCaption))
    return QStringLiteral("textformat");
  std::set<MediaAsset::Kind> kinds;
  for (const ProjectSnapshot::Clip& clip : track.clips) {
    // Clips without an asset, or with one not in the media list, add no kind. Two videos and a
    // caption still give the film icon; a video and an image make two kinds and fall through to
    // the general one.
    if (auto found = media.media().find(clip.asset); !clip.asset.isEmpty() && found != media.media().end())
      kinds.insert(found->second.kind);
  }
  if (kinds.size() == 1) {
    switch (*kinds.begin()) {
      case MediaAsset::Kind::video:
        return QStringLiteral("film");
      case MediaAsset::Kind::gif:
        return QStringLiteral("sparkles.rectangle.stack");
      case MediaAsset::Kind::image:
        return QStringLiteral("photo");
    }
  }
  return QStringLiteral("rectangle.stack");
}

QList<TrackHeaderRow*> TrackHeaders::rows() const { return order_; }

// Rows are taken out of the old map as their tracks turn up, so whatever remains there belongs to
// tracks that are gone. Without a snapshot that is the whole column. Reusing a row keeps its hover
// state and any click in progress alive across the update.
void TrackHeaders::sync() {
  const std::optional<ProjectSnapshot>& snapshot = state_.snapshot();
  QHash<QString, TrackHeaderRow*> kept;
  order_.clear();
  if (snapshot) {
    const std::vector<ProjectSnapshot::Track>& tracks = snapshot->tracks;
    const int count = static_cast<int>(tracks.size());
    for (int position = 0; position < count; ++position) {
      // The snapshot's last track is the top row: with three tracks, position 0 reads index 2.
      const ProjectSnapshot::Track& track = tracks[static_cast<std::size_t>(count - 1 - position)];
      TrackHeaderRow* row = rows_.take(track.id);
      if (!row) {
        row = new TrackHeaderRow(timeline_, pointerAtMove_, rowsArea_);
        row->show();
      }
      row->setTrack(track, position, count, icon(timeline_.mediaFiles(), track));
      kept.insert(track.id, row);
      order_.append(row);
    }
  }
  // Rows of tracks that went: hidden now, deleted once the event that removed them is over.
  for (TrackHeaderRow* gone : std::as_const(rows_)) {
    gone->hide();
    gone->deleteLater();
  }
  rows_ = std::move(kept);
  place();
}

// Moves rows without touching their contents, which is enough for scrolling and resizing.
void TrackHeaders::place() {
  const int top = static_cast<int>(timeline::rulerHeight);
  rowsArea_->setGeometry(0, top, QWidget::width(), std::max(0, QWidget::height() - top));
  const double shift = timeline_.clampedLaneScroll();
  for (int position = 0; position < order_.size(); ++position) {
    // Each row is rounded from its own exact offset, so errors do not add up down the column. A
    // scroll of 12.6 puts the first row at -13.
    const int y = static_cast<int>(std::lround(position * TrackHeaderRow::height - shift));
    order_[position]->setGeometry(0, y, QWidget::width(), TrackHeaderRow::height);
  }
}

void TrackHeaders::resizeEvent(QResizeEvent*) { place(); }

void TrackHeaders::paintEvent(QPaintEvent*) {
  // Fills just the band beside the ruler; the rows paint their own backgrounds below it.
  QPainter(this).fillRect(QRectF(0, 0, QWidget::width(), timeline::rulerHeight), G::palette().panel());
}

}  // namespace zoetra

#include "moc_TrackHeaders.cpp"
