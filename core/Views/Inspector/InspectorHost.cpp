// The inspector column showing the panel of the document's tab.
#include "Views/Inspector/InspectorHost.h"

#include <QPainter>
#include <QVBoxLayout>

#include "App/Model/DocumentWindowSlices.h"
#include "DesignSystem/Components/GPanel.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Views/Inspector/AnimateInspector.h"
#include "Views/Inspector/ClipInspector.h"
#include "Views/Inspector/EffectsInspector.h"
#include "Views/Inspector/FramesInspector.h"
#include "Views/Inspector/OverlaysInspector.h"
#include "Views/Inspector/SettingsInspector.h"

namespace zoetra {

QWidget* InspectorHost::makePanel(InspectorTab tab, DocumentWindowSlices& model) {
  switch (tab) {
    case InspectorTab::settings:
      return new SettingsInspector(model);
    case InspectorTab::frames:
      return new FramesInspector(model, model.frameThumbnails());
    case InspectorTab::clip:
      return new ClipInspector(model);
    case InspectorTab::overlays:
      return new OverlaysInspector(model);
    case InspectorTab::animate:
      return new AnimateInspector(model);
    case InspectorTab::effects:
      return new EffectsInspector(model);
  }
  return nullptr;
}

InspectorHost::InspectorHost(DocumentWindowSlices& model, QWidget* parent)
    : QWidget(parent), model_(model), shown_(model.inspector()), column_(new QWidget) {
  auto* stack = new QVBoxLayout(column_);
  stack->setContentsMargins(horizontalPadding, topPadding, horizontalPadding, bottomPadding);
  stack->setSpacing(0);
  scroll_ = new GScrollView(column_, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll_);
  // Over the scroll view, so content scrolling under it never covers the line.
  rule_ = new GRule(true, this);
  rule_->raise();
  G::followTheme(*this);
  connect(&model, &DocumentWindowSlices::inspectorChanged, this, [this] {
    if (model_.inspector() != shown_) showTab(model_.inspector());
  });
  showTab(shown_);
}

void InspectorHost::showTab(InspectorTab tab) {
  shown_ = tab;
  if (panel_) {
    // Later: the change may come from inside the old panel's own action.
    panel_->hide();
    panel_->deleteLater();
    column_->layout()->removeWidget(panel_);
  }
  panel_ = makePanel(tab, model_);
  if (panel_) static_cast<QVBoxLayout*>(column_->layout())->addWidget(panel_);
}

void InspectorHost::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), G::palette().panel());
}

void InspectorHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  rule_->setGeometry(0, 0, 1, height());
}

}  // namespace zoetra

#include "moc_InspectorHost.cpp"
