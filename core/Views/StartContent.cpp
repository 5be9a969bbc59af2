// The start screen: its layout, actions, drop and entrance.
#include "Views/StartContent.h"

#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QSequentialAnimationGroup>
#include <cmath>

#include "App/Document/DocumentRouter.h"
#include "DesignSystem/Brand/ZoetraWordmark.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GEffects.h"
#include "DesignSystem/Components/GNotice.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Motion/MotionAnimation.h"
#include "DesignSystem/Theme/ZoetraDesign.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Integration/ZoetraEventSink.h"
#include "Integration/ZoetraIntegration.h"
#include "Media/MediaAsset.h"
#include "Media/StickerLibrary.h"
#include "Views/Drops/DropTarget.h"
#include "Views/WelcomeView.h"

namespace zoetra {

namespace {

// Lays out the start screen by hand, runs its entrance and sends what the user picks or drops to
// the callbacks in StartServices. The constructor fills empty services, builds the children and
// gives the fading ones an opacity of 0; the first show event then starts the entrance. Each
// animation step writes its progress into entrance_, and showEntrance turns that into opacities
// and calls layOut for the positions. Hovering, resizing and layout requests reach layOut too,
// which works out every position afresh from the current state. A drop goes through receiveDrop to
// openDropped, coroutines that can outlive the widget.
constexpr qreal kGap = 16;
// The widest the survey card gets, whatever it asks for.
constexpr qreal kSurveyWidth = 520;
// Seconds between one card's start and the next: the four begin 0.07, 0.14, 0.21 and 0.28 s after
// the entrance delay, and kStatusDelay puts the status line one step later.
constexpr qreal kCardStagger = 0.07;
constexpr qreal kStatusDelay = 0.35;
const QString kSubtitle = QStringLiteral("Make a GIF from a video, an image, your screen or your camera.");
const QString kStatus = QStringLiteral("Or drop a video, image or project here.");

// The transparent block the host draws the wordmark over: one heading for accessibility.
class WordmarkSpace : public QWidget, public GAccessibleControl {
 public:
  explicit WordmarkSpace(QWidget* parent) : QWidget(parent) {
    // Lets clicks through to what lies below, as this block covers the full width of the top.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QAccessible::Role accessibleRole() const override { return QAccessible::Heading; }
  QString accessibleName() const override { return QStringLiteral("Zoetra"); }
  bool accessibleHidesChildren() const override { return true; }
};

// One line of secondary text, centred.
class Subtitle : public QWidget, public GAccessibleControl {
 public:
  explicit Subtitle(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    G::followTheme(*this);
  }
  static QFont font() { return G::font(13, G::FontWeight::regular); }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    // toSize rounds to the nearest whole number, so an advance of 371.4 would become 371 and cut
    // the text short; the extra pixel makes up for it.
    return QSizeF(metrics.horizontalAdvance(kSubtitle), metrics.height()).toSize() + QSize(1, 0);
  }
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleName() const override { return kSubtitle; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    // The colour is read on each paint, so a repaint is enough to show a changed palette.
    painter.setPen(G::palette().textSecondary());
    painter.drawText(rect(), Qt::AlignCenter, kSubtitle);
  }
};

// Hides the widget at once, before the first frame of the entrance. The widget owns the effect, so
// the returned pointer is good only until the widget's effect is replaced or removed.
QGraphicsOpacityEffect* fadeOf(QWidget* widget) {
  auto* effect = new QGraphicsOpacityEffect(widget);
  effect->setOpacity(0);
  widget->setGraphicsEffect(effect);
  return effect;
}

// Rounds instead of truncating, so that a product just under a whole number loses no millisecond:
// 0.35 gives 350.
int milliseconds(double seconds) { return static_cast<int>(std::lround(seconds * 1000)); }

// A wait that runs on the animation clock. QPauseAnimation would not: while only pauses run, Qt
// times them with a plain timer, which a stepping animation driver never advances.
class Wait : public QAbstractAnimation {
 public:
  Wait(int milliseconds, QObject* parent) : QAbstractAnimation(parent), duration_(milliseconds) {}
  int duration() const override { return duration_; }

 protected:
  // Nothing changes while waiting; the duration alone holds back the next animation in the
  // sequence.
  void updateCurrentTime(int) override {}

 private:
  int duration_;
};

// A wait, then the animation; the wait is an animation too, so whatever drives animations drives it.
QAbstractAnimation* delayed(double seconds, ZoetraMotion::Animation animation, QObject* owner,
                            std::function<void(double)> apply) {
  auto* sequence = new QSequentialAnimationGroup(owner);
  sequence->addAnimation(new Wait(milliseconds(seconds), sequence));
  auto* motion = new MotionAnimation(animation, sequence);
  // With `owner` as the connection's context, `apply` is no longer called once the owner is gone,
  // so it may capture the owner's `this`.
  QObject::connect(motion, &MotionAnimation::progressChanged, owner, std::move(apply));
  sequence->addAnimation(motion);
  return sequence;
}

// Fills only the fields left empty, so a caller can replace one service and keep the rest. The
// methods below call choose, open and noteCommand without a check and rely on this having run.
StartServices completed(StartServices services) {
  if (!services.choose) services.choose = DocumentRouter::choose;
  if (!services.open) services.open = [](const QUrl& url) { DocumentRouter::shared().open(url); };
  if (!services.noteCommand) services.noteCommand = ZoetraEventSink::command;
  if (!services.library) services.library = &StickerLibrary::shared();
  // The start window's record cards open the same New Recording window as an empty document's
  // record buttons, through the one opener the recording windows install.
  if (!services.showRecording)
    services.showRecording = [](const QString& source) {
      // Looked up at each press, so an opener installed after the start screen was built still
      // counts. Any source but "camera" means area.
      if (const std::function<void(WelcomeRecording)>& record = welcomeRecorder())
        record(source == QStringLiteral("camera") ? WelcomeRecording::camera : WelcomeRecording::area);
    };
  return services;
}

}  // namespace

StartContent::StartContent(QSizeF size, double entranceDelay, std::function<void()> close,
                           StartServices services, QWidget* parent)
    : QWidget(parent),
      services_(completed(std::move(services))),
      close_(std::move(close)),
      entranceDelay_(entranceDelay),
      wordmarkSpace_(wordmarkSpace([]() -> std::optional<QRectF> {
        // Only the view box is needed here, for its proportions.
        const std::optional<ZoetraWordmark> wordmark = ZoetraWordmark::load(ZoetraWordmark::Variant::light);
        return wordmark ? std::optional(wordmark->viewBox()) : std::nullopt;
      }())) {
  // The widget is still hidden, so Qt holds its resize event back until the show; a layOut at this
  // point would meet children that do not exist yet.
  setFixedSize(size.toSize());
  new DropTarget(*this, {.hover = [this](bool targeted) { setDropTargeted(targeted); },
                         .open = {},
                         .take =
                             [this](ImageDrop::Providers providers, ImageDrop::Promises promises) {
                               services_.noteCommand(QStringLiteral("start.drop"), QStringLiteral("drop"));
                               // The task is let go on purpose: a QCoro task starts at once and
                               // runs on without its handle.
                               receiveDrop(std::move(providers), std::move(promises));
                             }});
  G::followTheme(*this);

  wordmark_ = new WordmarkSpace(this);
  subtitle_ = new Subtitle(this);
  // A card's index is the same in cards_, cardFades_ and entrance_.cards. The last starts out with
  // four slots and layOut reckons the row with four cards, so another action means changing both.
  for (const StartAction action : StartActions::all) {
    cards_.push_back(new StartCard(
        action, [this, action] { perform(action); }, this));
    // The card only reports its hover progress; the lift is a change of position, which layOut
    // makes.
    connect(cards_.back(), &StartCard::hoverProgressChanged, this, &StartContent::layOut);
  }
  statusLine_ = new GStatusLine(kStatus, GBadgeTone::neutral, this);
  if (const ZoetraIntegration::ViewBuilder& survey = ZoetraIntegration::surveyCard()) {
    // The builder may return null, and layOut then leaves out the card along with its gap.
    survey_ = survey();
    if (survey_) survey_->setParent(this);
  }
  // The hint tooltip sits on a view around the button, where the button's built-in one gives way.
  closeHolder_ = new QWidget(this);
  closeButton_ = new GIconButton(
      QStringLiteral("xmark"), QStringLiteral("Close"), GButtonRole::ghost, GButtonSize::small, false,
      [this] { closeStart(); }, closeHolder_);
  const QString closeTip = QStringLiteral("Close (Esc)");
  GTooltip::attach(*closeHolder_, closeTip, true);
  closeButton_->setAccessibilityHint(closeTip);
  projectButton_ = new GButton(
      QStringLiteral("Open Project\u2026"), QStringLiteral("folder.open"), GButtonRole::secondary,
      GButtonSize::medium, false, [this] { openProject(); }, this);
  const QString projectTip = QStringLiteral("Open a Zoetra project you saved");
  GTooltip::attach(*projectButton_, projectTip, true);
  projectButton_->setAccessibilityHint(projectTip);

  topBarFade_[0] = fadeOf(closeButton_);
  topBarFade_[1] = fadeOf(projectButton_);
  subtitleFade_ = fadeOf(subtitle_);
  for (StartCard* card : cards_) cardFades_.push_back(fadeOf(card));
  statusFade_ = fadeOf(statusLine_);

  glow_ = new GDropGlowOverlay(*this);
  glow_->setTint(G::palette().accent());
  // The overlay is handed a colour, not the palette, so each palette change has to hand it over
  // again.
  connect(&ZoetraThemeManager::shared(), &ZoetraThemeManager::paletteChanged, this,
          [this] { glow_->setTint(G::palette().accent()); });
  GNotice::install(*this);
  new ScreenNameReporter(this, QStringLiteral("start"));
  // Comes last, as layOut uses all the children made above.
  layOut();
}

StartContent::~StartContent() = default;

// A view box of 200 by 50 gives 280 * 50 / 200 = 70, so 118 with the top space.
qreal StartContent::wordmarkSpace(const std::optional<QRectF>& viewBox) {
  constexpr qreal top = ZoetraDesign::Layout::startLogoTop;
  if (!viewBox) return 84 + top;
  // Written as a negation so that a NaN width is caught along with zero and negative ones, before
  // the division.
  if (!(viewBox->width() > 0)) return top;
  return std::round(ZoetraDesign::Layout::startLogoWidth * viewBox->height() / viewBox->width()) + top;
}

// Stacks the rows from top to bottom, with `y` as the running top edge. It keeps nothing between
// calls, so it can run on every animation step without positions drifting.
void StartContent::layOut() {
  const qreal w = width(), h = height();
  const QSizeF card = ZoetraDesign::Layout::startCard;
  const qreal rowWidth = 4 * card.width() + 3 * kGap;
  const QSize subtitle = subtitle_->sizeHint();
  const int statusWidth = statusLine_->sizeHint().width();
  const int statusHeight = statusLine_->heightForWidth(statusWidth);
  QSize survey;
  if (survey_) {
    // A card that wants the width gets all the row offers; any other its own, up to that.
    const bool greedy = survey_->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
    const int surveyWidth = greedy ? static_cast<int>(kSurveyWidth)
                                   : std::min(static_cast<int>(kSurveyWidth), survey_->sizeHint().width());
    survey = QSize(surveyWidth, survey_->hasHeightForWidth() ? survey_->heightForWidth(surveyWidth)
                                                             : survey_->sizeHint().height());
  }
  // All heights that do not stretch. Two equal spacers, above the cards and below the status line,
  // share what is left: with h 600 and fixed 400 each gets 100. With h 420 the share would be 10,
  // so kGap wins and the content runs 12 past the bottom.
  const qreal fixed = wordmarkSpace_ + kGap + subtitle.height() + card.height() + kGap + statusHeight +
                      (survey.height() > 0 ? survey.height() + kGap : 0);
  const qreal spacer = std::max(kGap, (h - fixed) / 2);

  qreal y = 0;
  wordmark_->setGeometry(QRectF(0, y, w, wordmarkSpace_).toRect());
  y += wordmarkSpace_ + kGap;
  subtitle_->setGeometry(QRectF((w - subtitle.width()) / 2, y, subtitle.width(), subtitle.height()).toRect());
  y += subtitle.height() + spacer;
  // Under reduce motion the cards keep their places and only fade.
  const bool reduce = ZoetraMotion::reduceMotion();
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    // At progress 0 the card sits the full startCardRise below its place, at 0.25 three quarters
    // of it. A spring at 1.05 makes the rise negative, so the card briefly overshoots upwards.
    const qreal rise = reduce ? 0 : ZoetraDesign::Layout::startCardRise * (1 - entrance_.cards[i]);
    const qreal lift = reduce ? 0 : 2 * cards_[i]->hoverProgress();
    // Rise and lift stay out of `y`, so a moving card does not push the rows below it. Only the
    // position is set: the row is even as long as each card has the size startCard.
    cards_[i]->move(QPointF((w - rowWidth) / 2 + i * (card.width() + kGap), y + rise - lift).toPoint());
  }
  y += card.height() + kGap;
  statusLine_->setGeometry(QRectF((w - statusWidth) / 2, y, statusWidth, statusHeight).toRect());
  y += statusHeight + spacer;
  if (survey_)
    survey_->setGeometry(QRectF((w - survey.width()) / 2, y, survey.width(), survey.height()).toRect());

  const QSize close = closeButton_->sizeHint(), project = projectButton_->sizeHint();
  const qreal row = std::max(close.height(), project.height());
  closeButton_->setGeometry(
      QRectF(kGap, kGap + (row - close.height()) / 2, close.width(), close.height()).toRect());
  // Kept kGap from the right edge and centred in the height of the taller button: in a row of 32,
  // a button of 28 starts at 16 + 2 = 18.
  projectButton_->setGeometry(QRectF(w - kGap - project.width(), kGap + (row - project.height()) / 2,
                                     project.width(), project.height())
                                  .toRect());
}

// Qt sends a LayoutRequest to the parent when a child's size hint changes. This widget has no
// QLayout to answer it, so it does so itself.
bool StartContent::event(QEvent* event) {
  // The survey card grows and shrinks as it fetches, answers and is dismissed; the rest is fixed.
  if (event->type() == QEvent::LayoutRequest) layOut();
  return QWidget::event(event);
}

void StartContent::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

void StartContent::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The flag is never reset, so hiding and showing the window again does not replay the entrance.
  if (!entranceStarted_) startEntrance();
}

// Runs all parts in one parallel group, each behind its own wait, so that a single finished signal
// marks the end of the whole entrance.
void StartContent::startEntrance() {
  entranceStarted_ = true;
  const bool reduce = ZoetraMotion::reduceMotion();
  const ZoetraMotion::Animation fade = ZoetraMotion::Animation::linear(reduce ? 0.1 : 0.2);
  auto* group = new QParallelAnimationGroup(this);
  auto* showing = new Wait(milliseconds(entranceDelay_), group);
  // Set when the entrance delay has passed, which is when the first parts begin to fade in, not
  // when the entrance is over.
  connect(showing, &QAbstractAnimation::finished, this, [this] { shown_ = true; });
  group->addAnimation(showing);
  group->addAnimation(delayed(entranceDelay_, fade, this, [this](double p) {
    entrance_.topBar = entrance_.subtitle = p;
    showEntrance();
  }));
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    // With an entrance delay of 0.5 s the first card starts at 0.57 s and the fourth at 0.78 s.
    // Under reduce motion all four start at 0.5 s.
    const double delay = reduce ? 0 : kCardStagger * static_cast<double>(i + 1);
    const ZoetraMotion::Animation motion =
        reduce ? ZoetraMotion::Animation::linear(0.1)
               : ZoetraMotion::Animation::springWith(ZoetraMotion::Spring::item);
    // `i` is captured by value, as the callback runs long after the loop has ended.
    group->addAnimation(delayed(entranceDelay_ + delay, motion, this, [this, i](double p) {
      entrance_.cards[i] = p;
      showEntrance();
    }));
  }
  // This delay holds under reduce motion too; only the fade itself gets shorter.
  group->addAnimation(delayed(entranceDelay_ + kStatusDelay, fade, this, [this](double p) {
    entrance_.statusLine = p;
    showEntrance();
  }));
  // Effects go once the entrance is over: a widget under an effect is drawn at twice its offset
  // when the window is grabbed, as snapshots do.
  connect(group, &QAbstractAnimation::finished, this, [this] {
    std::vector<QWidget*> faded{closeButton_, projectButton_, subtitle_, statusLine_};
    faded.insert(faded.end(), cards_.begin(), cards_.end());
    for (QWidget* widget : faded) widget->setGraphicsEffect(nullptr);
    // Removing an effect deletes it, so these pointers must go as well. showEntrance skips null
    // effects and loops over cardFades_, so it still works with them cleared.
    topBarFade_[0] = topBarFade_[1] = subtitleFade_ = statusFade_ = nullptr;
    cardFades_.clear();
  });
  entranceAnimation_ = group;
  // The group owns the waits and motions added to it, so they are deleted together with it.
  group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Brings the widgets in line with entrance_; each animation callback calls it after writing its
// own value.
void StartContent::showEntrance() {
  const auto fade = [](QGraphicsOpacityEffect* effect, double p) {
    // A spring may pass 1, which means nothing for opacity: 1.08 is drawn as 1. entrance_ keeps
    // the unclamped value, from which layOut takes the overshoot.
    if (effect) effect->setOpacity(std::clamp(p, 0.0, 1.0));
  };
  for (QGraphicsOpacityEffect* effect : topBarFade_) fade(effect, entrance_.topBar);
  fade(subtitleFade_, entrance_.subtitle);
  for (std::size_t i = 0; i < cardFades_.size(); ++i) fade(cardFades_[i], entrance_.cards[i]);
  fade(statusFade_, entrance_.statusLine);
  layOut();
}

void StartContent::perform(StartAction action) {
  // Noted before anything opens, so a cancelled file panel counts as well. The video card gives
  // "start.video".
  services_.noteCommand(QStringLiteral("start.") + StartActions::rawValue(action),
                        QStringLiteral("start_card"));
  switch (action) {
    case StartAction::video:
    case StartAction::image: {
      const std::vector<ContentType> types =
          action == StartAction::video ? DocumentRouter::movieTypes() : MediaAsset::imageTypes();
      const std::vector<QUrl> chosen = services_.choose(types, false);
      // A cancelled panel returns an empty list, on which front() would be undefined.
      if (!chosen.empty()) services_.open(chosen.front());
      return;
    }
    case StartAction::screen:
    case StartAction::camera:
      if (services_.showRecording)
        services_.showRecording(action == StartAction::screen ? QStringLiteral("area")
                                                              : QStringLiteral("camera"));
      return;
  }
}

void StartContent::openProject() {
  services_.noteCommand(QStringLiteral("start.project"), QStringLiteral("button"));
  // Several projects may be chosen; they open in the order given, and a cancelled panel opens
  // none.
  for (const QUrl& url : services_.choose({ContentType::zoetraProject}, true)) services_.open(url);
}

void StartContent::closeStart() {
  services_.noteCommand(QStringLiteral("start.close"), QStringLiteral("button"));
  // Called last, so no member is touched after the host's callback has run.
  if (close_) close_();
}

void StartContent::setDropTargeted(bool targeted) {
  // Passes on changes only, so repeated reports of the same state do not set the glow again.
  if (dropTargeted_ == targeted) return;
  dropTargeted_ = targeted;
  glow_->setActive(targeted);
}

// Members are read only before the first co_await; after it the widget may be gone, so the rest
// works on locals and on openDropped, which is static. The parameters are taken by value so that
// they live in the coroutine.
QCoro::Task<> StartContent::receiveDrop(ImageDrop::Providers providers, ImageDrop::Promises promises) {
  // Copied: the opening goes on when the start window closes meanwhile.
  QPointer<StickerLibrary> library(services_.library);
  std::function<void(const QUrl&)> open = services_.open;
  // Tasks made before they are awaited: GCC 12 destroys temporaries of a co_await twice.
  QCoro::Task<ImageDrop> loading = ImageDrop::load(std::move(providers), std::move(promises));
  ImageDrop drop = co_await std::move(loading);
  QCoro::Task<> opening = openDropped(std::move(drop), library, std::move(open));
  co_await std::move(opening);
}

QCoro::Task<> StartContent::openDropped(ImageDrop drop, QPointer<StickerLibrary> library,
                                        std::function<void(const QUrl&)> open) {
  if (std::vector<QUrl> images = drop.imageFiles(); !images.empty() && library) {
    QCoro::Task<StickerImportResult> importing = library->importImages(std::move(images), std::nullopt);
    // The result is not looked at: a failed import does not keep the dropped files from opening.
    co_await std::move(importing);
  }
  // The dropped files themselves open, not their library copies: a.png and b.mp4 both open, and
  // a.png is in the library besides.
  std::vector<QUrl> opening = drop.files;
  // Only for drops that carry image data without a file, since opening needs a URL. `library` is
  // tested again because it may have been destroyed during the wait above.
  if (opening.empty() && !drop.images.empty() && library) {
    ImageDrop::Image& first = drop.images.front();
    QCoro::Task<StickerImportResult> importing =
        library->importImageData(std::move(first.data), first.type, std::move(first.name), std::nullopt);
    const StickerImportResult imported = co_await std::move(importing);
    // An import that yields no sticker leaves the list empty, so nothing opens.
    if (!imported.stickers.empty()) opening.push_back(imported.stickers.front());
  }
  for (const QUrl& url : opening) open(url);
}

}  // namespace zoetra

#include "moc_StartContent.cpp"
