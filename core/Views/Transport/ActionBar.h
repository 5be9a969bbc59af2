// ActionBar, CreateButton and ExportProgressRow: the editor's bottom strip with the export range's
// length, the buttons that set and visit the range ends, and the window's main export control with
// the running export's progress in its place.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "DesignSystem/Components/GAccessible.h"
#include "DesignSystem/Components/GEffects.h"
#include "DesignSystem/Components/GPanel.h"

namespace zoetra {

class ExportJobs;
class ExportOperations;
class GButton;
class GButtonGroup;
class GIconButton;
class GModalPresenter;
class GProgressBar;
class SnapshotReader;
class TransportSlice;

// While an export runs: its phase title over a 160-px bar, and Cancel (also on Escape) under the
// scan sweep. Observes the export jobs' progress alone; the jobs outlive it. Main thread.
class ExportProgressRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int barWidth = 160;

  ExportProgressRow(const ExportJobs& jobs, ExportOperations& operations, QWidget* parent = nullptr);

  QString title() const;
  GProgressBar& bar() const { return *bar_; }
  GButton& cancelButton() const { return *cancel_; }
  GScanOverlay& scan() const { return *scan_; }

 private:
  void sync();

  const ExportJobs& jobs_;
  QWidget* title_ = nullptr;
  GProgressBar* bar_ = nullptr;
  GButton* cancel_ = nullptr;
  GScanOverlay* scan_ = nullptr;
};

// The export options button and Create, enabled only in a ready document, with the export sheet as
// a modal dialog and a spray burst at each finished export; while an export runs, its progress row
// instead, without dialog or spray. The sheet shows while the jobs' exportSheetVisible is true,
// so the menu, palette and harness open the same one. Main thread; the document outlives it.
class CreateButton : public QWidget {
  Q_OBJECT

 public:
  static constexpr int spacing = 4;

  CreateButton(ExportJobs& jobs, ExportOperations& operations, const SnapshotReader& document,
               QWidget* parent = nullptr);

  // The buttons' face and its parts; none while an export runs.
  QWidget* buttons() const { return buttons_; }
  GIconButton* optionsButton() const { return options_; }
  GButton* createButton() const { return create_; }
  GModalPresenter* sheetPresenter() const { return sheet_; }
  GSprayOverlay* spray() const { return spray_; }
  // The running export's row; none otherwise.
  ExportProgressRow* progressRow() const { return progress_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  void syncFace();
  void syncEnabled();
  QWidget* makeButtons();

  ExportJobs& jobs_;
  ExportOperations& operations_;
  const SnapshotReader& document_;
  QWidget* buttons_ = nullptr;
  GIconButton* options_ = nullptr;
  GButton* create_ = nullptr;
  GModalPresenter* sheet_ = nullptr;
  QPointer<GSprayOverlay> spray_;
  ExportProgressRow* progress_ = nullptr;
};

// Made by the document window for its model. The range buttons note their command and call the
// transport in every phase (it clamps or ignores); the help texts name the document keys, which
// the bar does not attach. Main thread; the document outlives it.
class ActionBar : public GPanel {
  Q_OBJECT

 public:
  static constexpr int barHeight = 40;
  static constexpr int spacing = 12;
  static constexpr int inset = 8;
  static constexpr int lengthMinimumWidth = 120;

  ActionBar(TransportSlice& transport, ExportJobs& jobs, ExportOperations& operations,
            const SnapshotReader& document, QWidget* parent = nullptr);

  // "Length: 6.00s", the export range's length; 0 without a snapshot.
  QString lengthText() const;
  QWidget& lengthLabel() const { return *length_; }
  GButtonGroup& rangeGroup() const { return *rangeGroup_; }
  GButtonGroup& goToGroup() const { return *goToGroup_; }
  CreateButton& createButton() const { return *create_; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  GButtonGroup* makeRangeGroup();
  // The width the bar takes with every title shown.
  int titledWidth() const;
  // The groups show their icons alone where the titles do not fit.
  void fitGroups();

  TransportSlice& transport_;
  QWidget* length_ = nullptr;
  GButtonGroup* rangeGroup_ = nullptr;
  GButtonGroup* goToGroup_ = nullptr;
  CreateButton* create_ = nullptr;
};

}  // namespace zoetra
