// MediaBin: the document window's side panel of the project's media and the transition kinds,
// each a drag source for the timeline.
#pragma once

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <vector>

namespace zoetra {

class DocumentWindowProperties;
class GIconButton;
class GRule;
class GScrollView;
class GSegmented;
class GStatusLine;
class MediaAssetRow;
class ThumbnailCache;
class TimelineSlice;
class TransitionKindRow;

// The header's "Bin" control switches between the media list (with "Add media") and the
// transitions list. The window makes a new bin each time it shows one, so it always opens on the
// media tab. It edits nothing itself: "Add media" and the transitions' accessibility action go to
// the model. Main thread; the model outlives it.
class MediaBin : public QWidget {
  Q_OBJECT

 public:
  static constexpr int headerHorizontal = 12;
  static constexpr int headerVertical = 8;
  static constexpr int listPadding = 12;
  static constexpr int mediaSpacing = 8;
  static constexpr int transitionSpacing = 4;

  enum class Tab { media = 0, transitions = 1 };

  MediaBin(DocumentWindowProperties& state, TimelineSlice& timeline, QWidget* parent = nullptr);

  Tab tab() const { return tab_; }
  // As the segmented control does: shows the tab and notes the choice.
  void chooseTab(Tab tab);

  GSegmented& tabs() const { return *tabs_; }
  GIconButton& addButton() const { return *add_; }
  GScrollView& mediaList() const { return *mediaScroll_; }
  GScrollView& transitionList() const { return *transitionScroll_; }
  GStatusLine& transitionNote() const { return *note_; }
  // The asset rows in snapshot order, and the eleven transition rows.
  const std::vector<MediaAssetRow*>& assetRows() const { return assetRows_; }
  const std::vector<TransitionKindRow*>& transitionRows() const { return transitionRows_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Rows follow the snapshot's assets and what is loaded of them; rows of one id are kept.
  void syncMedia();
  void watchStrips();

  DocumentWindowProperties& state_;
  TimelineSlice& timeline_;
  Tab tab_ = Tab::media;
  GSegmented* tabs_;
  GIconButton* add_;
  GScrollView* mediaScroll_;
  GScrollView* transitionScroll_;
  GStatusLine* note_;
  QWidget* mediaContent_;
  GRule* rule_;
  std::vector<MediaAssetRow*> assetRows_;
  std::vector<TransitionKindRow*> transitionRows_;
  QSet<const ThumbnailCache*> watchedStrips_;
};

}  // namespace zoetra
