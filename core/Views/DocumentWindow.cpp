// The project window, its host and the application's installation of both.
#include "Views/DocumentWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <nlohmann/json.hpp>

#include "App/Document/DocumentController.h"
#include "App/Document/ErrorPresenter.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/ZoetraDefaults.h"
#include "DesignSystem/Components/GConfirm.h"
#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GNotice.h"
#include "Playback/PreviewController.h"
#include "Views/Splash/ZoetraSplash.h"
#include "Views/TiledWindowMinimum.h"
#include "Views/ZoetraWindowConfigurator.h"

namespace zoetra {

namespace {

// Frame saves wait for a move or resize to settle.
constexpr int frameSaveDelayMs = 500;

// The last project window placed, which the next one cascades from while it is open.
QPointer<DocumentWindow>& lastPlaced() {
  static QPointer<DocumentWindow> window;
  return window;
}

class Host : public DocumentWindowHost {
 public:
  explicit Host(ZoetraProjectDocument& document)
      : widget_(new DocumentWindow(document, ZoetraDefaults::store())) {
    // The window handle exists from now on, so the model can hold it before the window shows.
    widget_->winId();
  }
  ~Host() override { delete widget_.data(); }

  QWindow* window() const override { return widget_ ? widget_->windowHandle() : nullptr; }
  void show() override {
    if (!widget_) return;
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
  }
  void close() override {
    if (widget_) widget_->closeForDocument();
  }
  DocumentWindow* widget() const { return widget_; }

 private:
  QPointer<DocumentWindow> widget_;
};

// "Wednesday, 16 December 2026 at 11:02", in the person's own date and time format.
QString whenText(const QDateTime& when) {
  const QLocale locale;
  return locale.toString(when.date(), QLocale::LongFormat) + QStringLiteral(" at ") +
         locale.toString(when.time(), QLocale::ShortFormat);
}

// Work kept apart from the package the person saved it in: which of the two is newer, so that
// the person knows which one to keep.
QString keptFromText(const Document& document) {
  const QString package = document.keptFrom()->toLocalFile();
  const QString text =
      QStringLiteral(". Its changes couldn't be saved in \u201c%1\u201d, which ").arg(package);
  const std::optional<QDateTime> saved = Document::lastWritten(package);
  if (!saved) return text + QStringLiteral("can't be found now");
  if (document.recoveredFrom() && *saved > *document.recoveredFrom())
    return text +
           QStringLiteral("was saved since, on %1: that file is newer than this one").arg(whenText(*saved));
  return text + QStringLiteral("is older, as last saved on %1, and was left as it was").arg(whenText(*saved));
}

// Work an earlier process left behind reopens with a word: otherwise it looks like a project the
// person saved, and its close question would come as a surprise.
void tellRecovered(DocumentWindow& window, const Document& document) {
  QString message = QStringLiteral("Zoetra kept this project from an earlier run");
  if (document.recoveredFrom())
    message += QStringLiteral(", as it was on ") + whenText(*document.recoveredFrom());
  if (document.keptFrom()) message += keptFromText(document);
  message +=
      QStringLiteral(". Save it to keep it where you choose; until then it opens again at each launch.");
  auto presenter = std::make_shared<QPointer<GDialogPresenter>>();
  const auto done = [presenter] {
    if (*presenter) (*presenter)->deleteLater();
  };
  *presenter = new GDialogPresenter(
      window, QStringLiteral("\u201c") + document.displayName() + QStringLiteral("\u201d was recovered"),
      message, {GDialogAction(QStringLiteral("OK"), GDialogAction::Kind::primary, done)});
  (*presenter)->setWriter([done](bool presented) {
    if (!presented) QTimer::singleShot(0, done);
  });
  (*presenter)->setPresented(true);
}

// Asks in the document's own window whether an edited untitled project is kept.
void confirmClose(Document& document, std::function<void(DocumentController::CloseChoice)> reply) {
  auto* project = qobject_cast<ZoetraProjectDocument*>(&document);
  auto* host = project ? dynamic_cast<Host*>(project->windowHost()) : nullptr;
  DocumentWindow* window = host ? host->widget() : nullptr;
  if (!window) {
    reply(DocumentController::CloseChoice::cancel);
    return;
  }
  // A question on a window behind others goes unseen, and a quit that asks it seems to do nothing.
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
  using Choice = DocumentController::CloseChoice;
  auto answered = std::make_shared<bool>(false);
  auto presenter = std::make_shared<QPointer<GDialogPresenter>>();
  const auto answer = [reply, answered, presenter](Choice choice) {
    if (*answered) return;
    *answered = true;
    if (*presenter) (*presenter)->deleteLater();
    reply(choice);
  };
  // A project from an earlier run is not new; one this run made is, even once its autosave has
  // put it in a package of its own.
  QString title = QStringLiteral("Do you want to keep the new document \u201c");
  QString message = QStringLiteral("You can save it, or delete it with its changes now.");
  if (document.isFromEarlierRun()) {
    title = QStringLiteral("Do you want to keep the recovered project \u201c");
    if (document.recoveredFrom())
      message = QStringLiteral("Zoetra recovered it as it was on ") + whenText(*document.recoveredFrom()) +
                QStringLiteral(". You can save it, or delete it now.");
    else
      message = QStringLiteral("You can save it, or delete it now.");
  }
  *presenter =
      new GDialogPresenter(*window, title + document.displayName() + QStringLiteral("\u201d?"), message,
                           {GDialogAction(QStringLiteral("Save\u2026"), GDialogAction::Kind::primary,
                                          [answer] { answer(Choice::save); }),
                            GDialogAction(QStringLiteral("Delete"), GDialogAction::Kind::destructive,
                                          [answer] { answer(Choice::discard); }),
                            GDialogAction(QStringLiteral("Cancel"), GDialogAction::Kind::cancel,
                                          [answer] { answer(Choice::cancel); })});
  // Closing the question any other way keeps the window. The layer closes before it runs the
  // chosen button's action, so the cancel waits a turn for that action to answer first.
  (*presenter)->setWriter([answer, presenter](bool presented) {
    if (presented) return;
    if (*presenter) (*presenter)->setPresented(false);
    QTimer::singleShot(0, [answer] { answer(Choice::cancel); });
  });
  (*presenter)->setPresented(true);
}

// A new project window whose failed screen says `sentence`, as a media file that cannot be opened
// gets: its Open Another… offers the next file, and the next media file opened goes into it. False
// when no window could be made.
bool showFailedOpenWindow(const QString& sentence) {
  DocumentController& controller = DocumentController::shared();
  Document* made = nullptr;
  try {
    made = controller.makeUntitledDocument();
  } catch (...) {
    // The caller tells the failure another way.
    return false;
  }
  auto* document = qobject_cast<ZoetraProjectDocument*>(made);
  if (document == nullptr) {
    delete made;
    return false;
  }
  controller.addDocument(document);
  document->makeWindowControllers();
  document->model().setPhase(DocumentPhase::failed(sentence));
  document->showWindows();
  return true;
}

}  // namespace

DocumentWindow::DocumentWindow(ZoetraProjectDocument& document, std::shared_ptr<DefaultsStore> defaults,
                               const DocumentWindowRegions& regions)
    : DocumentWindowView(document.model(), regions), document_(&document), defaults_(std::move(defaults)) {
  setWindowTitle(document.windowTitle());
  // A reader names the window by its document; the edited mark beside the title is no part of it.
  const auto name = [this] {
    if (document_) setAccessibleName(document_->displayName());
  };
  name();
  connect(&document, &Document::displayNameChanged, this, name);
  resize(ZoetraProjectDocument::contentSize);
  saveTimer_.setSingleShot(true);
  saveTimer_.setInterval(frameSaveDelayMs);
  connect(&saveTimer_, &QTimer::timeout, this, &DocumentWindow::saveFrame);
  // The minimum comes after the saved frame: under it, a frame too narrow would be widened to the
  // minimum instead of reset to the default size by the configurator.
  setMinimumSize(0, 0);
  place();
  lastPlaced() = this;
  // The window's own questions (Revert to Saved) show over it.
  GConfirm::install(*this);
  if (document.isFromEarlierRun()) tellRecovered(*this, document);
  ZoetraWindowConfigurator::configure(*this, ZoetraWindowConfigurator::Kind::document);
  setTiledWindowMinimum(*this, ZoetraProjectDocument::minimumContentSize);
}

DocumentWindow::~DocumentWindow() {
  if (saveTimer_.isActive()) saveFrame();
}

std::optional<QRect> DocumentWindow::savedFrame(const DefaultsStore& defaults) {
  const std::optional<nlohmann::json> value = defaults.value(QLatin1String(frameKey));
  if (!value || !value->is_array() || value->size() != 4) return std::nullopt;
  std::array<double, 4> numbers{};
  for (std::size_t i = 0; i < 4; ++i) {
    const nlohmann::json& item = (*value)[i];
    if (!item.is_number()) return std::nullopt;
    numbers[i] = item.get<double>();
    if (!std::isfinite(numbers[i]) || std::abs(numbers[i]) > 1e6) return std::nullopt;
  }
  return onAScreen({int(numbers[0]), int(numbers[1]), int(numbers[2]), int(numbers[3])});
}

std::optional<QRect> DocumentWindow::onAScreen(const QRect& frame) {
  if (frame.width() <= 0 || frame.height() <= 0) return std::nullopt;
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->availableGeometry().intersects(frame)) return frame;
  }
  return std::nullopt;
}

void DocumentWindow::place() {
  // Kept work comes back where its own window stood, wherever the windows before it went.
  if (document_ && document_->recoveredFrame()) {
    if (const std::optional<QRect> own = onAScreen(*document_->recoveredFrame())) {
      setGeometry(*own);
      return;
    }
  }
  // Windows made in one go (recovered projects, many files at once) are all placed before the
  // first of them shows; one closed since is no longer there to cascade from.
  const QPointer<DocumentWindow>& last = lastPlaced();
  const bool lastStands =
      last && last != this && (last->isVisible() || !last->testAttribute(Qt::WA_WState_ExplicitShowHide));
  if (lastStands) {
    QPoint at = last->pos() + QPoint(cascadeStep, cascadeStep);
    // A window that would leave the screen starts again at its top-left corner.
    if (const QScreen* screen = last->screen()) {
      const QRect area = screen->availableGeometry();
      if (!area.contains(QRect(at, frameGeometry().size()))) at = area.topLeft();
    }
    move(at);
    return;
  }
  if (const std::optional<QRect> frame = savedFrame(*defaults_)) {
    setGeometry(*frame);
    return;
  }
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void DocumentWindow::saveFrame() {
  saveTimer_.stop();
  const QRect frame = geometry();
  defaults_->setValue(QLatin1String(frameKey),
                      nlohmann::json::array({frame.x(), frame.y(), frame.width(), frame.height()}));
}

void DocumentWindow::moveEvent(QMoveEvent* event) {
  DocumentWindowView::moveEvent(event);
  if (isVisible()) saveTimer_.start();
}

void DocumentWindow::resizeEvent(QResizeEvent* event) {
  DocumentWindowView::resizeEvent(event);
  if (isVisible()) saveTimer_.start();
}

void DocumentWindow::closeForDocument() {
  documentCloses_ = true;
  close();
}

void DocumentWindow::closeEvent(QCloseEvent* event) {
  if (documentCloses_ || !document_) {
    if (saveTimer_.isActive()) saveFrame();
    event->accept();
    return;
  }
  // The document decides, maybe after asking; it closes this window itself when it may close.
  event->ignore();
  QPointer<ZoetraProjectDocument> document = document_;
  document->canClose([document](bool may) {
    if (may && document) document->close();
  });
}

std::unique_ptr<DocumentWindowHost> makeDocumentWindow(ZoetraProjectDocument& document) {
  return std::make_unique<Host>(document);
}

void installDocumentWindows() {
  sharedDocumentWindowFactory() = makeDocumentWindow;
  DocumentController& controller = DocumentController::shared();
  controller.services = [] {
    DocumentServices services;
    services.preview = std::make_unique<PreviewController>();
    return services;
  };
  controller.confirmClose = confirmClose;
  presentErrorHandler() = [](const std::exception_ptr& error) {
    const bool seen = GNotice::shownSomewhere();
    // Beside other windows, a notice would sit on one of them (a project it has nothing to do
    // with), and a second failure's behind the first.
    if (seen && showFailedOpenWindow(errorSentence(error))) return;
    GNotice::shared().post(errorSentence(error), QString());
    // A failure that has no window of its own (a project that could not be read) would otherwise
    // go unseen, and a process without windows ends; the start window shows it and offers the next
    // file.
    if (!seen) ZoetraSplash::showStart();
  };
  ZoetraWindowConfigurator::install();
}

}  // namespace zoetra
