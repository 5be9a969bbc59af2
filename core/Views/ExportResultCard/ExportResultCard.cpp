// The finished export's card: preview, facts, and copy, show, open and dismiss.
#include "Views/ExportResultCard/ExportResultCard.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "App/Model/Exports/ExportJobs.h"
#include "App/Model/Exports/ExportOperations.h"
#include "Base/AbbreviateHome.h"
#include "Base/ByteCountText.h"
#include "Base/Workspace.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Export/ExportClipboard.h"
#include "Integration/ZoetraEvent.h"
#include "Views/ExportResultCard/ExportPreviewTile.h"
#include "Views/Inspector/GIcon.h"
#include "Views/Inspector/InspectorText.h"

namespace zoetra {

namespace {

// Builds the card for one finished export and turns its buttons into calls on the document's
// operations. The free helpers derive a path, a shown name and a folder test from the URL, and the
// title, facts and event format are built on them. Each user action first notes an event and then
// does its work. The outcome comes back as the jobs' export note, whose change signal makes the
// card set its text again and resize. The jobs pointer turns null when the jobs die, and it is
// tested before the operations are used.
const QString dragHint = QStringLiteral("Drag the preview into any app to share it.");
const QString copiedNote = QStringLiteral("Copied to the clipboard.");
const QString noFileManagerNote = QStringLiteral("No file manager on this computer could show the file.");
const QString noApplicationNote = QStringLiteral("No application on this computer is set to open this file.");

// A URL with another scheme, or with none, still yields its path part, so the name and suffix can
// be read from it.
QString pathOf(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : url.path(); }

// A PNG sequence is written into a folder; a URL that says so by its trailing slash counts even
// before the folder exists.
bool isFolder(const QUrl& url) { return url.path().endsWith(u'/') || QFileInfo(pathOf(url)).isDir(); }

// The last path component, also for a folder URL. QFileInfo gives an empty file name for a path
// ending in a slash, so the slashes go first: "/out/clip frames/" becomes "/out/clip frames" and
// then "clip frames". The size test leaves a bare "/" alone.
QString shownName(const QUrl& url) {
  QString path = pathOf(url);
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  return QFileInfo(path).fileName();
}

InspectorText* text(const QFont& font, InspectorText::Colour colour, int lines,
                    Qt::TextElideMode elide = Qt::ElideRight) {
  auto* line = new InspectorText(font, std::move(colour));
  line->setLineLimit(lines, elide);
  return line;
}

}  // namespace

// The child widgets are made without a parent, and the layouts installed under `root` adopt them.
// The URL is stored before the body runs, which pathText() and noteText() rely on.
ExportResultCard::ExportResultCard(ExportJobs& jobs, ExportOperations& operations, const QUrl& url,
                                   const ExportReceipt& receipt, QWidget* parent)
    : QWidget(parent),
      jobs_(&jobs),
      operations_(&operations),
      url_(url),
      receipt_(receipt),
      tile_(new ExportPreviewTile(url, ExportPreviewTile::aspectOf(receipt.width, receipt.height))),
      fileName_(text(G::font(12, G::FontWeight::medium), &ZoetraPalette::textPrimary, 1, Qt::ElideMiddle)),
      note_(text(G::font(11, G::FontWeight::regular), &ZoetraPalette::textMuted, 2)),
      dismiss_(new GIconButton(QStringLiteral("xmark"), QStringLiteral("Dismiss"), GButtonRole::ghost,
                               GButtonSize::small, false, [this] { dismissCard(); })),
      reveal_(new GButton(QStringLiteral("Show in File Manager"), QStringLiteral("folder.open"),
                          GButtonRole::secondary, GButtonSize::small, false, [this] { revealFile(); })),
      open_(new GButton(QStringLiteral("Open"), QStringLiteral("arrow.up.right.square"),
                        GButtonRole::secondary, GButtonSize::small, false, [this] { openFile(); })),
      shadow_(new GFloatingShadow(*this, shadowStyle, cornerRadius)) {
  // A drag is only noted here; the tile carries it out.
  tile_->setOnDrag([this] { note(QStringLiteral("drag")); });

  auto* header = new QHBoxLayout;
  header->setSpacing(4);
  header->addWidget(new GIcon(QStringLiteral("checkmark.circle.fill"), 14, &ZoetraPalette::success), 0,
                    Qt::AlignVCenter);
  auto* heading = text(G::font(14, G::FontWeight::semibold), &ZoetraPalette::textPrimary, 1);
  heading->setText(title(url));
  header->addWidget(heading, 1, Qt::AlignVCenter);
  header->addSpacing(8);
  header->addWidget(dismiss_, 0, Qt::AlignVCenter);

  fileName_->setText(shownName(url));
  GTooltip::attach(*fileName_, pathText(), true);
  auto* factsLine = text(G::font(11, G::FontWeight::regular, true), &ZoetraPalette::textSecondary, 1);
  factsLine->setText(facts(receipt));

  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  column->addLayout(header);
  column->addWidget(fileName_);
  column->addWidget(factsLine);
  column->addWidget(note_);
  // Takes up the spare height, so the lines stay at the top beside a taller preview.
  column->addStretch(1);

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addWidget(tile_, 0, Qt::AlignTop);
  top->addLayout(column, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  // A folder gets no Copy button: copy_ keeps its null default, so callers of copyButton() must
  // test it.
  if (!isFolder(url)) {
    copy_ = new GButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), GButtonRole::secondary,
                        GButtonSize::small, false, [this] { copyFile(); });
    buttons->addWidget(copy_);
  }
  buttons->addWidget(reveal_);
  buttons->addWidget(open_);
  buttons->addStretch(1);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(margin, margin, margin, margin);
  root->setSpacing(12);
  root->addLayout(top);
  root->addLayout(buttons);

  // Escape closes the card as Dismiss does, wherever the focus is in its window; the document's
  // key map leaves Escape to it while it shows.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &ExportResultCard::dismissCard);

  G::followTheme(*this);
  // Connected before the first showNote(), which must come last: it measures the finished layout
  // to fix the card's size.
  connect(&jobs, &ExportJobs::exportNoteChanged, this, &ExportResultCard::showNote);
  showNote();
}

// The folder test comes before the suffix, so a directory named "take.png" is still a sequence and
// not an animated PNG. The suffix is lowercased first: "Clip.GIF" gives "gif" and so "GIF
// created".
QString ExportResultCard::title(const QUrl& url) {
  if (isFolder(url)) return QStringLiteral("PNG sequence exported");
  const QString extension = QFileInfo(pathOf(url)).suffix().toLower();
  if (extension == u"gif") return QStringLiteral("GIF created");
  if (extension == u"mp4") return QStringLiteral("MP4 created");
  if (extension == u"mov") return QStringLiteral("Movie created");
  if (extension == u"png") return QStringLiteral("Animated PNG created");
  if (extension == u"webp") return QStringLiteral("WebP created");
  return QStringLiteral("Exported");
}

QString ExportResultCard::facts(const ExportReceipt& receipt) {
  // The count is unsigned and the formatter is given a signed one. Capping it first keeps a count
  // above INT64_MAX from turning negative in the cast.
  const auto bytes = static_cast<std::int64_t>(std::min<std::uint64_t>(receipt.bytes, INT64_MAX));
  return fileByteCountText(bytes) + QStringLiteral(" · ") + QString::number(receipt.frames) +
         (receipt.frames == 1 ? QStringLiteral(" frame") : QStringLiteral(" frames")) +
         QStringLiteral(" · ") + QString::number(receipt.width) + u'×' + QString::number(receipt.height);
}

// Works on the shown name, so a trailing slash does not matter: "/out/clip frames/" has no suffix
// and gives "folder". Unlike in title(), the suffix keeps its case.
QString ExportResultCard::format(const QUrl& url) {
  const QString extension = QFileInfo(shownName(url)).suffix();
  return extension.isEmpty() ? QStringLiteral("folder") : extension;
}

void ExportResultCard::note(const QString& action) const {
  // With the jobs gone the action goes unnoted, and the caller carries on.
  if (jobs_) operations_->note(ZoetraEvent::exportResultAction(action, format(url_)));
}

// Only a missing note falls back to the hint; a note that is present is shown as it stands.
QString ExportResultCard::noteText() const {
  const std::optional<QString> shown = jobs_ ? jobs_->exportNote() : std::nullopt;
  return shown ? *shown : dragHint;
}

QString ExportResultCard::pathText() const { return abbreviateHome(pathOf(url_)); }

QWidget* ExportResultCard::shadow() const { return shadow_->widget(); }

// The width is fixed, so the height is whatever the layout needs at 460, margins included. It
// depends on the note's current text, so it has to be asked for again after each change of note.
QSize ExportResultCard::sizeHint() const { return {cardWidth, layout()->heightForWidth(cardWidth)}; }

QString ExportResultCard::accessibleName() const {
  return title(url_) + QStringLiteral(": ") + shownName(url_);
}

// Runs once from the constructor and then on each change of the export note. Colour and text are
// set before the size is taken, because sizeHint() measures the new text.
void ExportResultCard::showNote() {
  const bool hasNote = jobs_ && jobs_->exportNote();
  note_->setColour(hasNote ? &ZoetraPalette::textSecondary : &ZoetraPalette::textMuted);
  note_->setText(noteText());
  // A note of two lines makes the card taller; the window keeps only its place.
  setFixedSize(sizeHint());
  // Places the children now instead of waiting for the posted layout event, so the new size is not
  // painted with the old positions.
  layout()->activate();
}

// Shared by the Dismiss button and Escape. The event is noted first, and nothing here touches the
// card once dismissResult() has been called.
void ExportResultCard::dismissCard() {
  note(QStringLiteral("dismiss"));
  if (jobs_) operations_->dismissResult();
}

void ExportResultCard::copyFile() {
  note(QStringLiteral("copy"));
  // A failed copy leaves the note as it was. The copy itself does not need the jobs; only the
  // message does.
  if (ExportClipboard::copy(url_) && jobs_) operations_->showResultNote(copiedNote);
}

// Success shows no message: the text handed over is used only if the desktop reports a failure.
void ExportResultCard::revealFile() {
  note(QStringLiteral("reveal"));
  Workspace::reveal(url_, failureNote(noFileManagerNote));
}

void ExportResultCard::openFile() {
  note(QStringLiteral("open"));
  Workspace::open(url_, failureNote(noApplicationNote));
}

Workspace::Failed ExportResultCard::failureNote(const QString& text) const {
  // The desktop may answer after the card has gone; the note belongs to the document.
  return [jobs = jobs_, operations = operations_, text] {
    if (jobs) operations->showResultNote(text);
  };
}

void ExportResultCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Uses the same corner radius as the shadow made in the constructor; the two must match for the
  // outline to meet its shadow.
  G::paintFloatingCard(painter, QRectF(rect()), cornerRadius);
}

}  // namespace zoetra

#include "moc_ExportResultCard.cpp"
