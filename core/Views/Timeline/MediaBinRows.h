// The media bin's rows: a project asset with its thumbnail and detail, and a transition kind; each
// one accessibility element and a drag source of its plain-text payload.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "DesignSystem/Components/GAccessible.h"
#include "Engine/ProjectSnapshot.h"
#include "Media/MediaAsset.h"

class QMimeData;

namespace zoetra {

// What both rows share: a press that moves past the platform's drag distance starts a drag of the
// row's payload as plain text; a click does nothing.
class MediaBinDragRow : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  explicit MediaBinDragRow(QString payload, QWidget* parent = nullptr);

  const QString& payload() const { return payload_; }
  // The drag's data: the payload as text/plain and nothing else.
  static std::unique_ptr<QMimeData> dragData(const QString& payload);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString payload_;
  std::optional<QPoint> pressedAt_;
};

// One asset: the 56 × 36 thumbnail (or a warning folder without a loaded picture), the name and the
// detail line. Payload "zoetra-asset:<id>".
class MediaAssetRow : public MediaBinDragRow {
  Q_OBJECT

 public:
  static constexpr int spacing = 8;
  static constexpr qreal thumbnailRadius = 4;
  static constexpr qreal missingIconSize = 14;

  struct Content {
    QString id;
    QString name;
    QString detail;
    bool missing = false;
    std::optional<QImage> picture;
    bool operator==(const Content&) const = default;
  };

  explicit MediaAssetRow(Content content, QWidget* parent = nullptr);
  const Content& content() const { return content_; }
  void setContent(Content content);

  // "Missing", "Image · 1920×1080" or "3.50s · 320×240".
  // Of the loaded media; none: missing.
  static QString detail(const MediaAsset* media);
  static QString payloadOf(const QString& assetID) { return QStringLiteral("zoetra-asset:") + assetID; }

  QRectF thumbnailRect() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
  QString accessibleName() const override { return content_.name + QStringLiteral(", ") + content_.detail; }
  QString accessibleHint() const override {
    return QStringLiteral("Drag onto the timeline to add another clip");
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Content content_;
};

// One transition kind: its icon in the accent colour and its title. Payload
// "zoetra-transition:<raw value>"; for accessibility one action, "Add at the nearest cut".
class TransitionKindRow : public MediaBinDragRow {
  Q_OBJECT

 public:
  static constexpr int spacing = 8;
  static constexpr int verticalPadding = 4;
  static constexpr qreal iconSize = 14;
  static constexpr qreal iconFrame = 16;
  static inline const QString addAction = QStringLiteral("Add at the nearest cut");

  TransitionKindRow(ProjectSnapshot::TransitionKind kind, std::function<void()> addAtNearestCut,
                    QWidget* parent = nullptr);
  ProjectSnapshot::TransitionKind kind() const { return kind_; }
  static QString payloadOf(ProjectSnapshot::TransitionKind kind);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
  QString accessibleName() const override;
  QString accessibleHint() const override { return QStringLiteral("Drag onto a cut on the timeline"); }
  QStringList accessibleActionNames() const override { return {addAction}; }
  void accessibleDoAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ProjectSnapshot::TransitionKind kind_;
  std::function<void()> addAtNearestCut_;
};

}  // namespace zoetra
