// The opening, failed and missing-media screens.
#include "Views/DocumentPhaseScreens.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "Base/AbbreviateHome.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Typography/ZoetraTypography.h"

namespace zoetra {

namespace {

// Builds the window's screens for opening, a failed open and missing media. Each maker wraps one
// content widget in a PhaseScreen, which adopts it, paints the backdrop and centres it again on
// every resize. Callbacks go straight to the banner or drop zone, so the screens hold no document
// state.
constexpr int failedBannerWidth = 520;

// The loading caption follows the theme's textSecondary.
class Caption : public QLabel {
 public:
  Caption(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setFont(ZoetraTheme::Typography::font(ZoetraFontFamily::monaSans, 12,
                                          ZoetraTheme::Typography::Weight::regular));
    setAlignment(Qt::AlignCenter);
    G::followTheme(*this);
  }

 protected:
  // The colour is read from the theme at each paint, so none chosen at construction can go stale.
  // It must be set before the base call, because QLabel draws its text with the palette's
  // WindowText.
  void paintEvent(QPaintEvent* event) override {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, G::palette().textSecondary());
    setPalette(colours);
    QLabel::paintEvent(event);
  }
};

}  // namespace

PhaseScreen::PhaseScreen(QWidget* content, int width, QWidget* parent)
    : QWidget(parent), content_(content), width_(width) {
  // Becoming a child ties the content's lifetime to the screen, so the makers can create it
  // without a parent. It must not be null: resizing dereferences it unchecked.
  content_->setParent(this);
  G::followTheme(*this);
}

void PhaseScreen::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), G::palette().canvasBackdrop()); }

void PhaseScreen::resizeEvent(QResizeEvent*) {
  // The width is set here, not as the content's minimum: a minimum wider than the width it is
  // centred for would push it right of the middle.
  const int width = std::min(width_ > 0 ? width_ : content_->sizeHint().width(), this->width());
  // The height is asked for the width already clamped above, so wrapped text on a narrow screen
  // gets the extra lines it needs, up to the screen's height.
  const int height = std::min(
      content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height(),
      this->height());
  // A 520 wide banner on an 800 wide screen starts at x = 140; on a 400 wide screen it shrinks to
  // 400 and starts at 0.
  content_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

PhaseScreen* makeLoadingScreen(const QString& name, QWidget* parent) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(new GSpinner(column), 0, Qt::AlignHCenter);
  layout->addWidget(new Caption(QStringLiteral("Opening ") + name + QStringLiteral("\u2026"), column));
  // Width 0 selects the column's size hint, so a longer name widens the caption until the screen's
  // own width stops it.
  return new PhaseScreen(column, 0, parent);
}

PhaseScreen* makeFailedScreen(const QString& message, std::function<void()> openAnother, QWidget* parent) {
  auto* banner = new GBanner(QStringLiteral("Couldn't open that"), message, GBadgeTone::error,
                             QStringLiteral("Open Another\u2026"), std::move(openAnother));
  // The banner is as wide as it may be, however short its message, its height following the
  // wrapped message.
  return new PhaseScreen(banner, failedBannerWidth, parent);
}

PhaseScreen* makeMissingMediaScreen(const QString& name, const QString& lastPath,
                                    std::function<void()> locate, QWidget* parent) {
  auto* zone = new GDropZone(
      QStringLiteral("\u201c") + name + QStringLiteral("\u201d is missing"),
      QStringLiteral("It was last at ") + abbreviateHome(lastPath) +
          QStringLiteral(". Locate it to keep working; your settings and frame edits are safe."),
      QStringLiteral("questionmark.folder"), false, QStringLiteral("Locate\u2026"), std::move(locate));
  return new PhaseScreen(zone, 0, parent);
}

}  // namespace zoetra

#include "moc_DocumentPhaseScreens.cpp"
