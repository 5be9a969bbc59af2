// Test kit of the toolbar and its popovers: a ready document framing a loaded 1920 × 1080 still,
// cropped as a test asks, and the toolbar in a window of its own with room for its popovers.
#pragma once

#include <QTest>
#include <memory>

#include "DesignSystem/Components/GDropdown.h"
#include "DesignSystem/Components/GToolbarItem.h"
#include "Document/EditSliceKit.h"
#include "DocumentWindowKit.h"
#include "Views/ToolbarView.h"

namespace zoetra::testing {

// Clip c1 on the first track t1 shows asset a1, a 1920 × 1080 still cropped to `crop`, loaded
// unless `loaded` is false; the canvas is `canvas`. Nothing applied or noted yet.
struct FramingDocument {
  EditWindow doc{{}};
  DocumentWindowSlices& model = *doc.model;

  explicit FramingDocument(QSize canvas = {480, 270},
                           ProjectSnapshot::Crop crop = ProjectSnapshot::Crop::full(), bool loaded = true) {
    const MediaAsset asset = addStill(model);
    testing::apply(model,
                   {{"op", "batch"},
                    {"ops",
                     {{{"op", "track.add"}, {"id", "t1"}, {"name", "Image 1"}},
                      {{"op", "clip.add"},
                       {"track", "t1"},
                       {"clip",
                        {{"id", "c1"},
                         {"asset", "a1"},
                         {"source_out", 2 * Flicks::perSecond},
                         {"crop", {{"x", crop.x}, {"y", crop.y}, {"w", crop.w}, {"h", crop.h}}}}}},
                      {{"op", "canvas.set"}, {"width", canvas.width()}, {"height", canvas.height()}}}}});
    if (loaded) testing::registerMedia(model, asset, "a1");
    forget();
  }

  // Forgets what was applied, noted and made undoable so far.
  void forget() {
    doc.kit.applied.clear();
    doc.kit.sink.clearDelivered();
    stepsBefore = doc.undo().count();
  }
  // The still loaded as `width` × `height` pixels instead: sizes no crop fraction gives exactly.
  void loadStill(int width, int height) {
    MediaAsset asset = *model.asset();
    asset.width = width;
    asset.height = height;
    testing::registerMedia(model, asset, "a1");
  }
  QSize canvas() const { return {int(model.snapshot()->canvas.width), int(model.snapshot()->canvas.height)}; }
  // The delivered events named `name`, as the kit writes them.
  std::vector<std::string> events(const std::string& name) const {
    std::vector<std::string> found;
    for (const std::string& line : doc.kit.events())
      if (line == name || line.rfind(name + " ", 0) == 0) found.push_back(line);
    return found;
  }
  // The undo steps since forget().
  int undoSteps() { return doc.undo().count() - stepsBefore; }
  int stepsBefore = 0;
};

// A crop of the 1920 × 1080 still that leaves a picture of `width` × `height` pixels.
inline ProjectSnapshot::Crop pictureOf(double width, double height) {
  return {0, 0, width / 1920.0, height / 1080.0};
}

// The toolbar across the top of a 1280 × 720 window, shown.
struct ToolbarHost {
  QWidget window;
  ToolbarView* toolbar;

  explicit ToolbarHost(DocumentWindowSlices& model)
      : toolbar(new ToolbarView(model, model.panels(), model.mediaFiles(), model, model, model, &window)) {
    window.resize(1280, 720);
    toolbar->setGeometry(0, 0, 1280, ToolbarView::barHeight);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  GToolbarItem& item(ToolbarView::Item which) const { return toolbar->item(which); }
  void click(ToolbarView::Item which) const { DocumentWindowKit::click(item(which)); }

  // Clicks `which` and waits for the popover content of type P to show in the window.
  template <class P>
  P* open(ToolbarView::Item which) {
    click(which);
    EXPECT_TRUE(waitFor([&] { return shown<P>() != nullptr; }));
    return shown<P>();
  }
  template <class P>
  P* shown() const {
    P* content = window.findChild<P*>();
    return content && content->isVisible() ? content : nullptr;
  }
};

}  // namespace zoetra::testing
