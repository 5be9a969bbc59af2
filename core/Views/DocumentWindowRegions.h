// DocumentWindowRegions: what fills each region of a document window, one factory per region, and
// the stand-ins that fill a region until its own view exists.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace zoetra {

class DocumentWindowSlices;

// Each factory makes its region's widget for the window as a child of `parent`; the window
// owns it from then on and places it. Regions whose views are not built yet get a stand-in of the
// region's size: a panel-coloured block that names its region. Main thread.
//
// The window places, from the top: the toolbar (60 high); then, left to right, the media bin (230
// wide), the editor stack and the inspector (Layout::inspectorWidthFor the window's width). The
// editor stack holds the phase screen (the canvas area when ready, the welcome view when empty)
// under the export overlay (inset 16), and when ready the bottom stack: transport bar (40 high),
// timeline panel and action bar (40 high). The command palette floats 84 from the top, centred at
// its size hint, over a scrim.
struct DocumentWindowRegions {
  using Factory = std::function<QWidget*(DocumentWindowSlices& window, QWidget* parent)>;

  Factory toolbar;
  Factory mediaBin;
  // The ready phase's screen.
  Factory canvasArea;
  // Mouse-transparent where it shows nothing; laid over the phase screen.
  Factory exportOverlay;
  // The empty phase's screen. The window sets the widget's "dropTargeted" property (a bool) while
  // an accepted drag hovers over the window.
  Factory welcome;
  Factory transportBar;
  Factory timelinePanel;
  Factory actionBar;
  Factory inspector;
  Factory commandPalette;

  // The process's factories: each region's own view where it exists, else its
  // stand-in; a region's view replaces its entry here when it is built.
  static DocumentWindowRegions& shared();
  // Every region a stand-in.
  static DocumentWindowRegions standIns();
};

// A region's stand-in: `name` in small muted text on the panel colour, edged in borderSubtle.
class RegionStandIn : public QWidget {
  Q_OBJECT

 public:
  RegionStandIn(const QString& name, QSize hint, QWidget* parent = nullptr);
  QSize sizeHint() const override { return hint_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  QSize hint_;
};

}  // namespace zoetra
