// ExportSheet: the dialog that says how a document is exported (preset, format, scale, a size to
// fit under, or a batch of presets into one folder), and its presentation over a window's content.
#pragma once

#include <QPointer>
#include <QWidget>

#include "Views/Inspector/PanelBuilder.h"

class QShortcut;

namespace zoetra {

class ExportJobs;
class ExportOperations;
class SnapshotReader;
class ExportSheetState;
class GButton;
class GConfirm;
class GModalPresenter;
class GScrollView;

// Rows from the heading down to the batch disclosure, described anew whenever the state, the
// document's snapshot or estimate, or the presets change.
class ExportSheetRows : public InspectorPanel {
  Q_OBJECT

 public:
  static constexpr int spacing = 16;

  ExportSheetRows(ExportSheetState& state, GConfirm* confirm, QWidget* parent = nullptr);

 protected:
  void build(PanelBuilder& builder) override;

 private:
  void batchRows(PanelBuilder& builder);

  QPointer<ExportSheetState> state_;
  QPointer<GConfirm> confirm_;
};

// 460 wide on the panel colour, margin 24, as tall as its rows and the Cancel and Export… buttons
// under them take, at most 560: the rows scroll above the buttons when the open batch list makes
// them taller than that. Return and Enter press
// Export…, Escape presses Cancel; a stepper being typed into commits first. Reports the screen name
// "export" each time it shows. Main thread only.
class ExportSheet : public QWidget {
  Q_OBJECT

 public:
  static constexpr int width = 460;
  static constexpr int height = 560;
  static constexpr int margin = 24;

  // `confirm` holds the restore question; none: Restore Defaults… asks nothing.
  ExportSheet(ExportSheetState& state, GConfirm* confirm, QWidget* parent = nullptr);

  ExportSheetRows& rows() const { return *rows_; }
  GScrollView& scrollView() const { return *scroll_; }
  GButton& cancelButton() const { return *cancel_; }
  GButton& exportButton() const { return *export_; }

  // The modal layer sizes its card by the hint: the height the rows take now.
  QSize sizeHint() const override { return {width, minimumHeight()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether the typed text (if any) was taken.
  bool commitTyping();
  // As tall as the rows and the buttons take, at most `height`.
  void fitHeight();

  QPointer<ExportSheetState> state_;
  ExportSheetRows* rows_;
  GScrollView* scroll_;
  GButton* cancel_;
  GButton* export_;
};

// Shows the sheet in a modal layer over `content` while the document's `exportSheetVisible` is
// true, with a confirmation holder installed on `content` after it so the restore question shows
// over the sheet. Each opening makes a fresh state and runs its opening steps; a click on the
// backdrop closes the sheet. Both are children of `content`.
GModalPresenter& presentExportSheet(QWidget& content, ExportJobs& jobs, ExportOperations& operations,
                                    const SnapshotReader& document);

}  // namespace zoetra
