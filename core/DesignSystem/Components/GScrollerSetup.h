// Slim overlay scroll bars for every scroll area of the application, drawn in the theme's colours.
#pragma once

#include <QProxyStyle>
#include <QRectF>

namespace zoetra {

// Fusion with thin transient scroll bars: 8 px thick, laid over the viewport, no groove and no
// arrows, the knob a capsule in textMuted at 0.4, or in accent at 0.7 while the pointer is over
// the bar of the active window. Everything else is Fusion's.
class GSlimScrollerStyle : public QProxyStyle {
  Q_OBJECT

 public:
  static constexpr int extent = 8;

  GSlimScrollerStyle();

  // The drawn knob inside the slider rectangle the style lays out. The slider spans the bar's
  // thickness; the knob keeps 1 px (hovered) or 2 px (idle) from its sides across a vertical bar
  // and 1 px from its ends. A horizontal bar is inset a second time, so its knob is thinner.
  static QRectF knobRect(const QRectF& slider, bool hovered);
  // The pointer is over the bar and the bar's window is the active one.
  static bool hovered(const QStyleOption& option);

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
};

namespace GScrollerSetup {
// Installs GSlimScrollerStyle as the application's style, which every scroll area of every window
// uses from then on, those made later included, and repaints all scroll bars after each theme
// change. Needs a QApplication; main thread. Every call after the first does nothing.
void configure();
bool isConfigured();
}  // namespace GScrollerSetup

}  // namespace zoetra
