// TrackHeaders: the column of track headers beside the timeline lanes, one TrackHeaderRow per track.
#pragma once

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "App/Edits/TrackMoves.h"
#include "DesignSystem/Components/GAccessible.h"
#include "DesignSystem/Components/GContextMenu.h"
#include "Engine/ProjectSnapshot.h"

namespace zoetra {

class DocumentWindowProperties;
class GIconButton;
class MediaFiles;
class TimelineSlice;
class TrackHeaderRow;

// Where the pointer was (screen coordinates) when a row last moved its track; shared by the rows of
// one column so that the row sliding under a still pointer shows no hover buttons.
using PointerAtMove = std::optional<QPointF>;

// One track's header, 44 high: kind icon, name, and its buttons. Holds only hover state; every
// change is one model operation. Main thread; the model outlives the row.
class TrackHeaderRow : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int height = 44;

  TrackHeaderRow(TimelineSlice& timeline, std::shared_ptr<PointerAtMove> pointerAtMove, QWidget* parent);

  // `position` counts from the top row (0) of `count`.
  void setTrack(const ProjectSnapshot::Track& track, int position, int count, const QString& icon);
  const ProjectSnapshot::Track& track() const { return track_; }
  // The name, or "Track" when it is empty.
  QString displayName() const;
  QString icon() const { return icon_; }
  bool hovering() const { return hovering_; }
  // Hovered by the pointer, or named by ZOETRA_TRACK_HOVER.
  bool hovered() const;
  bool isTop() const { return position_ == 0; }
  bool isBottom() const { return position_ == count_ - 1; }

  // The track moves as the buttons, the menu and accessibility issue them.
  void move(TrackMove move);
  // The context menu's items as they would open now.
  QList<GMenuItem> menuItems();

  // The buttons; the move pair and remove are null unless they show.
  GIconButton* moveUpButton() const { return moveUp_; }
  GIconButton* moveDownButton() const { return moveDown_; }
  GIconButton* removeButton() const { return remove_; }
  GIconButton* visibilityButton() const { return visibility_; }
  GIconButton* lockButton() const { return lock_; }
  QWidget* nameLabel() const { return name_; }
  // textMuted while the track is hidden, else textPrimary.
  QColor nameColor() const;

  // ZOETRA_TRACK_HOVER, read once per process; none when the variable is absent.
  static const std::optional<QString>& evidenceHover();
#ifdef ZT_TEST_HOOKS
  // Stands in for the variable until cleared.
  static void setEvidenceHoverForTesting(std::optional<QString> name);
  static void clearEvidenceHoverForTesting();
#endif

  QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  QString accessibleName() const override { return displayName(); }
  QStringList accessibleActionNames() const override;
  void accessibleDoAction(const QString& name) override;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pointerAt(QPointF global);
  void setHovering(bool hovering);
  void syncButtons();
  void arrange();

  TimelineSlice& timeline_;
  std::shared_ptr<PointerAtMove> pointerAtMove_;
  ProjectSnapshot::Track track_;
  QString icon_;
  int position_ = 0;
  int count_ = 1;
  bool hovering_ = false;
  QWidget* name_;
  GIconButton* moveUp_ = nullptr;
  GIconButton* moveDown_ = nullptr;
  GIconButton* remove_ = nullptr;
  GIconButton* visibility_;
  GIconButton* lock_;
};

// The 150-wide column: a 24-high strip beside the ruler, then the rows in lane order (the last
// stored track on top), moved up by the clamped lane scroll and clipped. The wheel over it scrolls
// the lanes only. Rows follow track ids across snapshots. Main thread; the model outlives it.
class TrackHeaders : public QWidget {
  Q_OBJECT

 public:
  static constexpr int width = 150;

  TrackHeaders(const DocumentWindowProperties& state, TimelineSlice& timeline, QWidget* parent = nullptr);

  // The kind icon of a track: captions only "textformat"; else by the loaded media kinds of its
  // clips: only videos "film", only GIFs "sparkles.rectangle.stack", only images "photo", any
  // other mix or none "rectangle.stack".
  static QString icon(const MediaFiles& media, const ProjectSnapshot::Track& track);

  // The rows from the top.
  QList<TrackHeaderRow*> rows() const;
  QWidget& rowsArea() const { return *rowsArea_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sync();
  void place();

  const DocumentWindowProperties& state_;
  TimelineSlice& timeline_;
  std::shared_ptr<PointerAtMove> pointerAtMove_ = std::make_shared<PointerAtMove>();
  QWidget* rowsArea_;
  QHash<QString, TrackHeaderRow*> rows_;
  QList<TrackHeaderRow*> order_;
};

}  // namespace zoetra
