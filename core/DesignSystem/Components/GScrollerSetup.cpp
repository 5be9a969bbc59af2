// Slim overlay scroll bars installed on every scroll area.
#include "DesignSystem/Components/GScrollerSetup.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"

namespace zoetra {

GSlimScrollerStyle::GSlimScrollerStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QRectF GSlimScrollerStyle::knobRect(const QRectF& slider, bool hovered) {
  const qreal side = hovered ? 1 : 2;
  QRectF knob = slider.adjusted(side, 1, -side, -1);
  if (knob.width() > knob.height()) knob.adjust(1, side, -1, -side);
  return knob;
}

bool GSlimScrollerStyle::hovered(const QStyleOption& option) {
  // A window in the background keeps its idle knobs, as the pointer there is only passing by.
  return option.state.testFlag(State_Active) && option.state.testFlag(State_MouseOver);
}

int GSlimScrollerStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                    const QWidget* widget) const {
  if (metric == PM_ScrollBarExtent) return extent;
  // Overlay bars lie over the content instead of taking room beside it.
  if (metric == PM_ScrollView_ScrollBarOverlap) return extent;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

int GSlimScrollerStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                  QStyleHintReturn* returnData) const {
  if (hint == SH_ScrollBar_Transient) return 1;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void GSlimScrollerStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                            QPainter* painter, const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  // Nothing to scroll: the bar shows no knob.
  if (bar->minimum == bar->maximum) return;
  const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
  if (slider.isEmpty()) return;
  const bool hover = hovered(*bar);
  const ZoetraPalette& colours = G::palette();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(hover ? G::withAlpha(colours.accent(), 0.7) : G::withAlpha(colours.textMuted(), 0.4));
  painter->drawPath(G::capsule(knobRect(QRectF(slider), hover)));
  painter->restore();
}

namespace GScrollerSetup {

namespace {
bool configured = false;
}

void configure() {
  if (configured || !qApp) return;
  configured = true;
  QApplication::setStyle(new GSlimScrollerStyle);
  // The knobs read the palette when they draw; a theme change only has to draw them again.
  QObject::connect(&ZoetraThemeManager::shared(), &ZoetraThemeManager::themeDidChange, qApp, [] {
    for (QWidget* window : QApplication::topLevelWidgets())
      for (QScrollBar* bar : window->findChildren<QScrollBar*>()) bar->update();
  });
}

bool isConfigured() { return configured; }

}  // namespace GScrollerSetup

}  // namespace zoetra
