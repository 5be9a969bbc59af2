// ExportOverlay: the window's passing messages over the bottom of the canvas: the refused-edit
// banner, the sticker-library toast and the outcome of an export.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "App/Model/Shared/DocumentWindowState.h"
#include "App/Model/Window/WindowParts.h"

namespace zoetra {

class DocumentWindowProperties;
class ExportJobs;
class ExportOperations;
class ExportResultCard;
class GBanner;
class GToast;
class MotionAnimation;
class StickerNotice;
class WindowPanels;

// One column, bottom-aligned and centred, 8 apart, top to bottom: the edit banner, the toast, the
// export outcome (the result card, or the failure banner with Try Again). The toast and the export
// outcome slide in from the bottom edge and out again on the item spring; at once under reduce
// motion. Takes the pointer only where a message shows. Each button notes its command before it
// acts. Main thread.
class ExportOverlay : public QWidget {
  Q_OBJECT

 public:
  static constexpr int spacing = 8;
  static constexpr int bannerMaxWidth = 520;

  // The banner is the window's published property and the toast its stickers' notice, both dismissed
  // through its panels; the outcome is the export jobs'.
  ExportOverlay(DocumentWindowProperties& window, WindowPanels& panels, StickerNotice& stickers,
                ExportJobs& jobs, ExportOperations& operations, QWidget* parent = nullptr);
  ~ExportOverlay() override;

  // The messages showing now (not those sliding out); none when absent.
  GBanner* editBanner() const;
  GToast* stickerToast() const;
  ExportResultCard* resultCard() const;
  GBanner* failureBanner() const;
  // The messages top to bottom, as placed.
  std::vector<QWidget*> rows() const;
  // Whether any message is sliding in or out.
  bool animating() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Row {
    QWidget* widget = nullptr;
    double shown = 1;  // 0: below the bottom edge, 1: in place
    int restY = 0;     // the top edge in place
    QPointer<MotionAnimation> motion;
  };

  void syncBanner();
  void syncToast();
  void syncExport();
  // Shows `row` now, sliding it in when `slide`.
  void enter(Row& row, QWidget* widget, bool slide);
  // Takes the row's message away, sliding it out first when `slide`.
  void leave(Row& row, bool slide);
  void animate(Row& row, double from, double to, bool removeAtEnd);
  void arrange();
  // The row's top edge for how far it has slid in.
  int slid(const Row& row) const;

  WindowParts window_;  // the panels
  QPointer<StickerNotice> stickers_;
  // The operations are the document's as the jobs are: used only while the jobs live.
  QPointer<ExportJobs> jobs_;
  ExportOperations* operations_;
  Row banner_;
  Row toast_;
  Row outcome_;
  DocumentExportState shownExport_;
  std::vector<Row> leaving_;
};

}  // namespace zoetra
