// Test of the restore-defaults question: it reaches the window's confirmation holder, and asks
// nothing without one.
#include "Views/ExportPresetRestore.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <QWidget>

#include "DesignSystem/Components/GConfirm.h"
#include "DesignSystem/Components/GDialog.h"

namespace zoetra {
namespace {

TEST(ExportPresetRestore, AsksTheHoldersPresenter) {
  ExportPresets::confirmRestore(nullptr, [](const std::exception&) { ADD_FAILURE(); });

  QWidget root;
  auto* layout = new QVBoxLayout(&root);
  auto* content = new QWidget;
  layout->addWidget(content);
  GDialogHost::install(root);
  GConfirm& confirm = GConfirm::install(*content);
  ExportPresets::confirmRestore(&confirm, {});
  ASSERT_TRUE(confirm.request().has_value());
  EXPECT_EQ(confirm.request()->title, QStringLiteral("Restore the default presets?"));
  EXPECT_EQ(confirm.request()->confirm, QStringLiteral("Restore Defaults"));
  EXPECT_TRUE(confirm.request()->action);
}

}  // namespace
}  // namespace zoetra
