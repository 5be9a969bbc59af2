// ZoetraWordmark: the brand wordmark read from the bundle's SVG artwork into coloured vector layers.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

class QPainter;

namespace zoetra {

// A small SVG subset: the view box, `path` elements, fills by attribute, inline style or class
// rules of style sheets, and fill rules. No groups, transforms, strokes, gradients or opacity.
// Reading never reports an error: what cannot be read is left out. Values; safe from any thread
// except themed().
class ZoetraWordmark {
 public:
  struct Layer {
    QString id;         // the path's id, else "layer" and the count of layers kept before it
    QPainterPath path;  // view-box coordinates, y downwards; its fill rule follows evenOdd
    QColor fill;        // opaque sRGB
    bool evenOdd = false;
  };

  enum class Variant { light, dark };
  // "zoetra-wordmark" and "zoetra-wordmark-darkmode": the file names in the bundle's Brand folder.
  static QString rawValue(Variant variant);
  static std::optional<Variant> variant(const QString& rawValue);

  // Scaled, ready-to-paint layers of one width; see makeLayer.
  struct LayerTree {
    QSizeF bounds;
    std::vector<Layer> layers;
    void paint(QPainter& painter) const;
  };

  // Reads the variant's file from the process's bundle; nothing cached.
  static std::optional<ZoetraWordmark> load(Variant variant);
  // Reads <bundle>/Brand/<raw value>.svg.
  static std::optional<ZoetraWordmark> load(Variant variant, const QString& bundle);
  // The dark variant when the shared theme manager's palette is dark, else the light one, falling
  // back to the light one. Main thread.
  static std::optional<ZoetraWordmark> themed();
  static std::optional<ZoetraWordmark> parse(const QString& svg);

  // Every decimal number in a text, in order; numbers that are not finite are left out.
  static std::vector<double> numbers(const QString& text);
  // "#" with 3 or 6 hexadecimal digits, blanks and tabs around it allowed; nothing else.
  static std::optional<QColor> color(const QString& text);

  const QRectF& viewBox() const { return viewBox_; }
  const std::vector<Layer>& layers() const { return layers_; }
  // The first layer with exactly this id.
  const Layer* layer(const QString& id) const;
  // View-box height over width; 0 for a width that is not positive.
  double aspect() const;
  // The layers mapped into a box of `width` by width × aspect, in drawing order (later on top).
  LayerTree makeLayer(double width) const;

 private:
  QRectF viewBox_;
  std::vector<Layer> layers_;
};

}  // namespace zoetra
