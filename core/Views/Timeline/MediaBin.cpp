// The media bin: header, media list and transitions list.
#include "Views/Timeline/MediaBin.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <map>

#include "App/Model/Media/MediaFiles.h"
#include "App/Model/Pictures/MediaPictures.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/TimelineSlice.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GPanel.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GSegmented.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Engine/SnapshotEnum.h"
#include "Media/ThumbnailCache.h"
#include "Views/Timeline/MediaBinRows.h"

namespace zoetra {

namespace {

using TransitionKind = ProjectSnapshot::TransitionKind;

// A list's content: the rows in a column padded on every side, top-aligned.
QWidget* listContent(int spacing, QVBoxLayout** column) {
  // Made without a parent, since each caller hands it straight to a GScrollView. The column is the
  // content's own layout and so lives as long as the content does; the caller only borrows the
  // pointer to add rows.
  auto* content = new QWidget;
  *column = new QVBoxLayout(content);
  (*column)->setContentsMargins(MediaBin::listPadding, MediaBin::listPadding, MediaBin::listPadding,
                                MediaBin::listPadding);
  (*column)->setSpacing(spacing);
  (*column)->setAlignment(Qt::AlignTop);
  return content;
}

}  // namespace

MediaBin::MediaBin(DocumentWindowProperties& state, TimelineSlice& timeline, QWidget* parent)
    : QWidget(parent), state_(state), timeline_(timeline) {
  G::followTheme(*this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(headerHorizontal, headerVertical, headerHorizontal, headerVertical);
  // The segment values 0 and 1 are the numbers of Tab::media and Tab::transitions. chooseTab casts
  // the enum back to them, so the two must change together.
  tabs_ = new GSegmented(QStringLiteral("Bin"), 0,
                         {{0, QStringLiteral("Media")}, {1, QStringLiteral("Transitions")}});
  connect(tabs_, &GSegmented::selectionWritten, this,
          [this](const QVariant& value) { chooseTab(value.toInt() == 1 ? Tab::transitions : Tab::media); });
  add_ = new GIconButton(QStringLiteral("plus"), QStringLiteral("Add media"), GButtonRole::ghost,
                         GButtonSize::small, false, [this] { timeline_.runAddMediaPanel(); });
  header->addWidget(tabs_, 0, Qt::AlignVCenter);
  // The stretch takes the spare width, which keeps the tabs at the leading edge and the add button
  // at the trailing one.
  header->addStretch(1);
  header->addWidget(add_, 0, Qt::AlignVCenter);
  column->addLayout(header);

  QVBoxLayout* mediaColumn = nullptr;
  mediaContent_ = listContent(mediaSpacing, &mediaColumn);
  mediaScroll_ = new GScrollView(mediaContent_);
  column->addWidget(mediaScroll_, 1);

  QVBoxLayout* transitionColumn = nullptr;
  QWidget* transitions = listContent(transitionSpacing, &transitionColumn);
  note_ =
      new GStatusLine(QStringLiteral("Drag onto a cut between two clips, or press Ctrl+T for a crossfade."),
                      GBadgeTone::neutral);
  transitionColumn->addWidget(note_);
  // Walks the enum by number, so the kinds must count up from 0 without gaps. A new case gets its
  // row here without further work.
  for (std::size_t i = 0; i < snapshot::caseCount<TransitionKind>(); ++i) {
    const auto kind = static_cast<TransitionKind>(i);
    // The kind is captured by value because the row calls back long after this pass of the loop
    // has ended.
    auto* row = new TransitionKindRow(kind, [this, kind] {
      // The model's own choice of cut, or its banner when there is none.
      timeline_.addTransition(kind);
    });
    transitionRows_.push_back(row);
    transitionColumn->addWidget(row);
  }
  transitionScroll_ = new GScrollView(transitions);
  // Hidden to match tab_, which starts as media. Both lists sit in the column with the same
  // stretch, so the one that is visible gets the whole height below the header.
  transitionScroll_->hide();
  column->addWidget(transitionScroll_, 1);

  // The divider towards the editor, over the trailing edge.
  rule_ = new GRule(true, this);
  // The rule lies on top of the lists, so without this it would take the clicks on the last pixel
  // column.
  rule_->setAttribute(Qt::WA_TransparentForMouseEvents);

  connect(&state_, &DocumentWindowProperties::snapshotChanged, this, &MediaBin::syncMedia);
  connect(&timeline_.mediaFiles(), &MediaFiles::mediaChanged, this, [this] {
    // New media can bring new strips, so these are connected before the rows are brought up to
    // date.
    watchStrips();
    syncMedia();
  });
  connect(&timeline_.pictures(), &MediaPictures::stillsChanged, this, &MediaBin::syncMedia);
  watchStrips();
  syncMedia();
}

void MediaBin::chooseTab(Tab tab) {
  tab_ = tab;
  // The control is set here as well, so that a caller other than the control itself leaves it
  // showing the right segment.
  tabs_->setSelection(static_cast<int>(tab));
  add_->setVisible(tab == Tab::media);
  mediaScroll_->setVisible(tab == Tab::media);
  transitionScroll_->setVisible(tab == Tab::transitions);
  state_.noteView(QStringLiteral("media_bin_tab"),
                  tab == Tab::media ? QStringLiteral("media") : QStringLiteral("transitions"));
}

void MediaBin::watchStrips() {
  for (const auto& entry : timeline_.thumbnails()) {
    // A named copy: clang 14 cannot capture a structured binding.
    auto* const strip = entry.second;
    // This runs again at each media change; a second connection to the same strip would run
    // syncMedia twice for one new image.
    if (watchedStrips_.contains(strip)) continue;
    watchedStrips_.insert(strip);
    connect(strip, &ThumbnailCache::imagesChanged, this, &MediaBin::syncMedia);
    // The pointer serves only as a key here and is not followed. If it stayed in the set, a later
    // strip made at the same address would count as watched and its images would never reach the
    // rows.
    connect(strip, &QObject::destroyed, this, [this, strip] { watchedStrips_.remove(strip); });
  }
}

// Matches rows to assets by id. With rows a, b, c and assets c, a, d, the rows of c and a are
// kept, d gets a new one, b is deleted, and the order becomes c, a, d. Without a snapshot all the
// rows go.
void MediaBin::syncMedia() {
  std::map<QString, MediaAssetRow*> previous;
  for (MediaAssetRow* row : assetRows_) previous[row->content().id] = row;
  std::vector<MediaAssetRow*> rows;
  auto* column = static_cast<QVBoxLayout*>(mediaContent_->layout());
  if (const std::optional<ProjectSnapshot>& snapshot = state_.snapshot()) {
    for (const ProjectSnapshot::Asset& asset : snapshot->assets) {
      MediaAssetRow::Content content;
      content.id = asset.id;
      content.name = asset.name;
      const auto loaded = timeline_.mediaFiles().media().find(asset.id);
      const MediaAsset* media = loaded == timeline_.mediaFiles().media().end() ? nullptr : &loaded->second;
      content.missing = media == nullptr;
      content.detail = MediaAssetRow::detail(media);
      if (media) content.picture = timeline_.binThumbnail(asset.id, *media);
      MediaAssetRow* row = nullptr;
      if (const auto kept = previous.find(asset.id); kept != previous.end()) {
        row = kept->second;
        // Taken out once matched, so that what is left in the map after the loop is exactly the
        // rows whose asset is gone.
        previous.erase(kept);
        row->setContent(std::move(content));
      } else {
        row = new MediaAssetRow(std::move(content));
      }
      // Taking the row out and adding it at the end puts the column in snapshot order once the
      // loop is through. For a new row the removal does nothing.
      column->removeWidget(row);
      column->addWidget(row);
      rows.push_back(row);
    }
  }
  for (const auto& gone : previous) delete gone.second;
  assetRows_ = std::move(rows);
}

void MediaBin::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), G::palette().panel());
}

void MediaBin::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The rule is in no layout, so it is placed by hand: in a bin 240 wide it covers x 239. Raising
  // it keeps it above the lists.
  rule_->setGeometry(width() - 1, 0, 1, height());
  rule_->raise();
}

}  // namespace zoetra

#include "moc_MediaBin.cpp"
