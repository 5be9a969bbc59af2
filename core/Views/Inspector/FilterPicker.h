// FilterPicker: the effects panel's picker of filter kinds, searchable, in four titled groups; a
// click adds one filter of the kind to the clip and closes the picker.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <stop_token>
#include <vector>

#include "Engine/ProjectSnapshot.h"
#include "Integration/SearchUseNotifier.h"
#include "Views/Inspector/PickerPreviewRun.h"

namespace zoetra {

class DocumentWindowProperties;
class FilterTile;
class GInspectorHeader;
class GScrollView;
class GSearchField;
class GStatusLine;
class InspectorSlice;
class TransportReader;

// 440 × 480 on the elevated surface: "Search filters" over the groups that hold a matching kind,
// each its header over a grid of four columns, or a line saying that none matches. From the search
// field Down goes to the first tile and Return adds the one kind that matches; among the tiles the
// arrows move and Up from the top row goes back to the field. Once on screen it renders
// a picture of the clip at the playhead with each of the 29 kinds added, in their order, whatever the search
// shows; a change of the query only rebuilds the groups. Made anew for each opening with the clip as it was
// then, and the first typed query of an opening notes "search.used". Main thread only; the model
// outlives the picker.
class FilterPicker : public QWidget {
  Q_OBJECT

 public:
  FilterPicker(DocumentWindowProperties& state, InspectorSlice& inspector, const TransportReader& transport,
               ProjectSnapshot::Clip clip, std::function<void()> dismiss, PickerPreviewHooks hooks = {},
               QWidget* parent = nullptr);
  ~FilterPicker() override;

  // Kinds whose title contains the query, ignoring case; the query as typed, titles only.
  static std::vector<ProjectSnapshot::FilterKind> matching(const QString& query);

  QString query() const { return query_; }
  GSearchField& searchField() const { return *search_; }
  // What shows now: the group headers and the tiles, in order.
  const std::vector<GInspectorHeader*>& headers() const { return headers_; }
  const std::vector<FilterTile*>& tiles() const { return tiles_; }
  // The line that says the query matches no kind; none while some match.
  GStatusLine* noMatchLine() const { return noMatch_; }
  const std::map<ProjectSnapshot::FilterKind, QImage>& thumbnails() const { return thumbnails_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setQuery(const QString& query);
  void rebuild();

  DocumentWindowProperties& state_;
  InspectorSlice& inspector_;
  const TransportReader& transport_;
  ProjectSnapshot::Clip clip_;
  std::function<void()> dismiss_;
  PickerPreviewHooks hooks_;
  QString query_;
  SearchUseNotifier searchUse_;
  GSearchField* search_;
  GScrollView* scroll_;
  std::vector<GInspectorHeader*> headers_;
  std::vector<FilterTile*> tiles_;
  GStatusLine* noMatch_ = nullptr;
  std::map<ProjectSnapshot::FilterKind, FilterTile*> shown_;
  std::map<ProjectSnapshot::FilterKind, QImage> thumbnails_;
  std::stop_source stop_;
  bool started_ = false;
};

}  // namespace zoetra
