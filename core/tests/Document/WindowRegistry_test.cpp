// Tests of the window registry: weak entries, registration order and the focused window's model.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>

#include "DocumentTestKit.h"

namespace zoetra {
namespace {

using testing::DocumentKit;

// Activation is asynchronous, so events are processed for up to 50 turns until the window has
// focus. The assertion returns only from this helper; a failure is recorded but the calling test
// goes on.
void focus(QWindow& window) {
  window.requestActivate();
  for (int turn = 0; turn < 50 && QGuiApplication::focusWindow() != &window; ++turn) {
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(QGuiApplication::focusWindow(), &window);
}

TEST(WindowRegistry, KeyModelFollowsTheFocusWindow) {
  DocumentKit kit;
  auto first = kit.model();
  auto second = kit.model();
  // Registered like the others but given no window, so it counts in the list and no focus change
  // can select it.
  auto unattached = kit.model();
  QWindow one, two, settings;
  for (QWindow* window : {&one, &two, &settings}) {
    window->resize(100, 100);
    window->show();
  }
  first->setWindow(&one);
  second->setWindow(&two);

  focus(two);
  EXPECT_EQ(kit.registry.keyModel(), second.get());
  focus(one);
  EXPECT_EQ(kit.registry.keyModel(), first.get());
  // A window without a model, and a model without a window.
  focus(settings);
  // Focus on a window that no model owns gives null, not the model that was key before.
  EXPECT_EQ(kit.registry.keyModel(), nullptr);
  EXPECT_EQ(kit.registry.all().size(), 3u);
}

TEST(WindowRegistry, FreedModelsAreDroppedAndOrderKept) {
  DocumentKit kit;
  auto first = kit.model();
  auto second = kit.model();
  auto third = kit.model();
  // The model is only freed; the test makes no call to unregister it, yet its entry must disappear
  // and the other two keep their order.
  second.reset();
  EXPECT_EQ(kit.registry.all(), (std::vector<DocumentWindowModel*>{first.get(), third.get()}));

  // The model was registered when the kit made it. A second registration adds another entry at the
  // end and does not move or replace the first.
  kit.registry.registerModel(first.get());
  EXPECT_EQ(kit.registry.all(), (std::vector<DocumentWindowModel*>{first.get(), third.get(), first.get()}));
}

}  // namespace
}  // namespace zoetra
