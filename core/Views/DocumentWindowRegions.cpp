// The document window's region factories and their stand-ins.
#include "Views/DocumentWindowRegions.h"

#include <QPainter>

#include "App/Model/Window/DocumentWindowSlices.h"
#include "App/Model/Window/WindowParts.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Views/Canvas/CanvasArea.h"
#include "Views/CommandPalette.h"
#include "Views/DocumentWindowLayout.h"
#include "Views/ExportOverlay.h"
#include "Views/Inspector/InspectorHost.h"
#include "Views/Timeline/MediaBin.h"
#include "Views/Timeline/TimelinePanel.h"
#include "Views/ToolbarView.h"
#include "Views/Transport/ActionBar.h"
#include "Views/Transport/TransportBar.h"
#include "Views/WelcomeView.h"

namespace zoetra {

namespace {

DocumentWindowRegions::Factory standIn(const char* name, QSize hint) {
  return [name, hint](DocumentWindowSlices&, QWidget* parent) -> QWidget* {
    return new RegionStandIn(QString::fromLatin1(name), hint, parent);
  };
}

}  // namespace

RegionStandIn::RegionStandIn(const QString& name, QSize hint, QWidget* parent)
    : QWidget(parent), name_(name), hint_(hint) {
  setObjectName(name);
  G::followTheme(*this);
}

void RegionStandIn::paintEvent(QPaintEvent*) {
  const ZoetraPalette& palette = G::palette();
  QPainter painter(this);
  painter.fillRect(rect(), palette.panel());
  G::strokeInside(painter, QRectF(rect()), 0, palette.borderSubtle());
  painter.setFont(G::font(11, G::FontWeight::medium));
  painter.setPen(palette.textMuted());
  painter.drawText(rect(), Qt::AlignCenter, name_);
}

DocumentWindowRegions DocumentWindowRegions::standIns() {
  namespace L = DocumentWindowLayout;
  DocumentWindowRegions regions;
  regions.toolbar = standIn("Toolbar", {960, int(L::toolbarHeight)});
  regions.mediaBin = standIn("Media bin", {int(L::mediaBinWidth), 400});
  regions.canvasArea = standIn("Canvas", {640, 360});
  regions.exportOverlay = [](DocumentWindowSlices&, QWidget* parent) {
    auto* overlay = new QWidget(parent);
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    return overlay;
  };
  regions.welcome = standIn("Welcome", {420, 240});
  regions.transportBar = standIn("Transport", {600, int(L::transportBarHeight)});
  regions.timelinePanel = standIn("Timeline", {600, 236});
  regions.actionBar = standIn("Actions", {600, int(L::actionBarHeight)});
  regions.inspector = standIn("Inspector", {320, 400});
  regions.commandPalette = standIn("Command palette", {560, 360});
  return regions;
}

DocumentWindowRegions& DocumentWindowRegions::shared() {
  static DocumentWindowRegions regions = [] {
    DocumentWindowRegions built = standIns();
    built.canvasArea = [](DocumentWindowSlices& model, QWidget* parent) -> QWidget* {
      return new CanvasArea(model, model, model, model, parent);
    };
    built.exportOverlay = [](DocumentWindowSlices& model, QWidget* parent) -> QWidget* {
      return new ExportOverlay(model, model.panels(), model.stickerNotice(), model.exportJobs(),
                               model.exportOperations(), parent);
    };
    built.welcome = [](DocumentWindowSlices&, QWidget* parent) -> QWidget* {
      return new WelcomeView(false, parent);
    };
    built.toolbar = [](DocumentWindowSlices& model, QWidget* parent) -> QWidget* {
      return new ToolbarView(model, model.panels(), model.mediaFiles(), model, model, model, parent);
    };
    built.commandPalette = [](DocumentWindowSlices& model, QWidget* parent) -> QWidget* {
      return new CommandPalette(WindowParts(model), parent);
    };
    built.inspector = [](DocumentWindowSlices& model, QWidget* parent) -> QWidget* {
      return new InspectorHost(model, model, model, model, parent);
    };
    built.mediaBin = [](DocumentWindowSlices& model, QWidget* parent) -> QWidget* {
      return new MediaBin(model, model, parent);
    };
    built.timelinePanel = [](DocumentWindowSlices& model, QWidget* parent) -> QWidget* {
      return new TimelinePanel(model, model, parent);
    };
    built.transportBar = [](DocumentWindowSlices& model, QWidget* parent) -> QWidget* {
      return new TransportBar(model.transport(), parent);
    };
    built.actionBar = [](DocumentWindowSlices& model, QWidget* parent) -> QWidget* {
      return new ActionBar(model.transport(), model.exportJobs(), model.exportOperations(), model, parent);
    };
    return built;
  }();
  return regions;
}

}  // namespace zoetra

#include "moc_DocumentWindowRegions.cpp"
