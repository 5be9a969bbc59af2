// The promotion panel of the service's other apps and pages.
#include "Beaconry/ZoetraMorePanel.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "Beaconry/FeedbackSessionModel.h"
#include "Beaconry/UsageKeyedTask.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GInspector.h"
#include "Promos/PromoRules.h"

namespace zoetra {

namespace {

// A usage-keyed task drives the panel: it fetches while usage sharing is on and clears the panel
// when it is off. Either result goes through setPanel(), which stores it and rebuilds the section
// from nothing. The same filter, offered(), decides which items get a button and which ids are
// reported as shown, so the two agree. A click is reported before its link opens.
QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Whether the item is for `platform` (the name the SDK gives this system; an item naming no platform
// is for all) and its link may be opened.
bool offered(const beaconry::PromoItem& item, const std::string& platform) {
  const bool forUs =
      item.platforms.empty() || std::ranges::find(item.platforms, platform) != item.platforms.end();
  return forUs && beaconry::PromoRules::allowedDestination(item.url);
}

}  // namespace

ZoetraMorePanel::ZoetraMorePanel(FeedbackSessionModel& model, QWidget* parent)
    : QWidget(parent), model_(model), layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("morePanel"));
  layout_->setContentsMargins(0, 0, 0, 0);
  task_ = new UsageKeyedTask(
      *this, model_,
      [this] {
        // Reports a panel that is already here; one that arrives later is reported by setPanel().
        if (panel_) reportShown();
      },
      [this](bool usage, UsageKeyedTask::StillWanted stillWanted) {
        if (!usage) return setPanel(std::nullopt);
        model_.fetchPromos(
            [this, stillWanted = std::move(stillWanted)](std::optional<beaconry::PromoPanel> got) {
              // Asked before any member is touched, so an answer that is no longer wanted changes
              // nothing.
              if (stillWanted()) setPanel(std::move(got));
            });
      });
  UsageKeyedTask::collapse(*this, true);
}

void ZoetraMorePanel::setPanel(std::optional<beaconry::PromoPanel> panel) {
  // Read before the move overwrites panel_. Only the step from no panel to a panel counts as an
  // arrival; replacing one panel with another is not reported here.
  const bool arrived = !panel_ && panel;
  panel_ = std::move(panel);
  rebuild();
  if (arrived && task_->onScreen()) reportShown();
}

void ZoetraMorePanel::rebuild() {
  if (section_) {
    // A button of the old section may be the one whose click got here.
    section_->hide();
    section_->deleteLater();
    section_ = nullptr;
  }
  // Runs before the early return so that the widget also collapses when the panel has gone.
  UsageKeyedTask::collapse(*this, !panel_);
  if (!panel_) return;

  section_ = new GInspectorSection(text(panel_->title), QStringLiteral("sparkle"));
  if (!panel_->description.empty())
    section_->addContent(new GStatusLine(text(panel_->description), GBadgeTone::neutral));
  for (const beaconry::PromoItem& item : panel_->items) {
    if (!offered(item, model_.context().platform)) continue;
    const QString title = item.cta ? text(*item.cta) : QStringLiteral("Open");
    // The lambda holds its own copy of the item, so the button does not depend on panel_ keeping
    // the same list.
    auto* button = new GButton(title, QStringLiteral("arrow.up.right.square"), GButtonRole::secondary,
                               GButtonSize::small, false, [this, item] { open(item); });
    button->setAccessibleName(title + QLatin1Char(' ') + text(item.title));
    section_->addContent(new GInspectorRow(text(item.title), button));
    if (!item.description.empty())
      section_->addContent(new GStatusLine(text(item.description), GBadgeTone::neutral));
  }
  layout_->addWidget(section_);
  section_->show();
}

// Needs panel_ to be set; both callers check that first. The list of ids can be empty when no item
// passes the filter, and the report is still made.
void ZoetraMorePanel::reportShown() {
  std::vector<std::string> ids;
  for (const beaconry::PromoItem& item : panel_->items) {
    if (offered(item, model_.context().platform)) ids.push_back(item.id);
  }
  UsageKeyedTask::reportQuietly([&] { model_.promoShown(*panel_, ids); });
}

void ZoetraMorePanel::open(const beaconry::PromoItem& item) {
  // An address without a scheme, such as "example.com/a", is dropped here with neither a report
  // nor an opened page.
  const QUrl address(text(item.url), QUrl::StrictMode);
  if (!address.isValid() || address.scheme().isEmpty() || !panel_) return;
  UsageKeyedTask::reportQuietly([&] { model_.promoClicked(*panel_, item); });
  QDesktopServices::openUrl(address);
}

}  // namespace zoetra
