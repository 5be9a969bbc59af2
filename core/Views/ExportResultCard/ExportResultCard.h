// ExportResultCard: the card a finished export shows over the canvas: the file's preview, what was
// written, and copy, show, open and dismiss.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "Base/Workspace.h"
#include "DesignSystem/Components/GAccessible.h"
#include "DesignSystem/Theme/ZoetraDesign.h"
#include "Export/ExportReceipt.h"

namespace zoetra {

class ExportJobs;
class ExportOperations;
class ExportPreviewTile;
class GButton;
class GFloatingShadow;
class GIconButton;
class InspectorText;

// The card is 460 wide and as high as its note needs (the note wraps to two lines at most). Its
// shadow lies beside it in its parent (see GFloatingShadow); placing it over the canvas is the
// window's concern. It reads the model's export note as it changes, and writes the model only
// through its operations: dismissing (its button or Escape) and the note after a copy, or after
// the desktop could not show or open the file. Main thread only.
class ExportResultCard : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int cardWidth = 460;
  static constexpr int margin = 16;
  static constexpr qreal cornerRadius = 12;
  static constexpr ZoetraDesign::ShadowStyle shadowStyle{10, 0.18, 4};

  ExportResultCard(ExportJobs& jobs, ExportOperations& operations, const QUrl& url,
                   const ExportReceipt& receipt, QWidget* parent = nullptr);

  // "GIF created", "PNG sequence exported" for a folder, ... "Exported" for anything unknown.
  static QString title(const QUrl& url);
  // "1.2 MB · 24 frames · 480×270".
  static QString facts(const ExportReceipt& receipt);
  // The format a result action is noted with: the URL's extension, or "folder" without one.
  static QString format(const QUrl& url);
  // Notes "export.result_action" for `action` on this card's file.
  void note(const QString& action) const;

  QUrl url() const { return url_; }
  // The note line as shown: the model's export note, else the drag hint.
  QString noteText() const;
  // The file name's tooltip: its full path, the home folder as "~".
  QString pathText() const;

  ExportPreviewTile& tile() const { return *tile_; }
  GIconButton& dismissButton() const { return *dismiss_; }
  // None for a folder.
  GButton* copyButton() const { return copy_; }
  GButton& revealButton() const { return *reveal_; }
  GButton& openButton() const { return *open_; }
  InspectorText& fileNameLine() const { return *fileName_; }
  InspectorText& noteLine() const { return *note_; }
  QWidget* shadow() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return false; }
  QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  QString accessibleName() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showNote();
  void dismissCard();
  void copyFile();
  void revealFile();
  void openFile();
  // Shows `text` as the note when the desktop could not show or open the file.
  Workspace::Failed failureNote(const QString& text) const;

  // The operations are the document's as the jobs are: used only while the jobs live.
  QPointer<ExportJobs> jobs_;
  ExportOperations* operations_;
  QUrl url_;
  ExportReceipt receipt_;
  ExportPreviewTile* tile_;
  InspectorText* fileName_;
  InspectorText* note_;
  GIconButton* dismiss_;
  GButton* copy_ = nullptr;
  GButton* reveal_;
  GButton* open_;
  GFloatingShadow* shadow_;
};

}  // namespace zoetra
