// The sticker picker: its parts, the state they show, and the adds, removals and drops.
#include "Views/Overlays/StickerPicker.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "App/Model/Window/DocumentSlice.h"
#include "Base/FilePanels.h"
#include "Base/PlatformError.h"
#include "Base/Workspace.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GConfirm.h"
#include "DesignSystem/Components/GContextMenu.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GFeedback.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GScrollView.h"
#include "DesignSystem/Components/GSelect.h"
#include "DesignSystem/Components/GTextInput.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Integration/SearchUseNotifier.h"
#include "Integration/ZoetraEventSink.h"
#include "Views/Drops/DropTarget.h"
#include "Views/Overlays/StickerCell.h"
#include "Views/Overlays/StickerGrid.h"
#include "Views/Overlays/StickerThumbnails.h"

namespace zoetra {

namespace {

const QString kNoImagesInFolder =
    QStringLiteral("That folder has no PNG, GIF, APNG, WebP, JPEG or HEIC images.");

// The accent frame over the whole picker while a drag hovers; never takes the pointer.
class DropHighlight : public QWidget {
 public:
  explicit DropHighlight(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    G::followTheme(*this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(G::palette().accent(), StickerPicker::highlightWidth);
    painter.setPen(pen);
    const qreal half = StickerPicker::highlightWidth / 2;
    painter.drawPath(G::continuousRect(QRectF(rect()).adjusted(half, half, -half, -half),
                                       StickerPicker::highlightRadius - half));
  }
};

void noteLibrary(ZoetraEventSink* sink, const QString& action, std::int64_t count) {
  if (sink) sink->note(ZoetraEvent::stickerLibrary(action, count));
}

QString plural(int count) { return count == 1 ? QStringLiteral("sticker") : QStringLiteral("stickers"); }

}  // namespace

StickerPicker::StickerPicker(DocumentSlice& document, std::function<void()> dismiss, QWidget* parent)
    : StickerPicker(document, std::move(dismiss), StickerLibrary::shared(), ZoetraEventSink::shared(),
                    parent) {}

StickerPicker::StickerPicker(DocumentSlice& document, std::function<void()> dismiss, StickerLibrary& library,
                             ZoetraEventSink& sink, QWidget* parent)
    : QWidget(parent),
      document_(document),
      dismiss_(std::move(dismiss)),
      library_(&library),
      sink_(sink),
      searchUse_(std::make_unique<SearchUseNotifier>(QStringLiteral("stickers"), QString(), sink)) {
  setFixedSize(width, height);
  new DropTarget(*this, {.hover = [this](bool targeted) { setDropTargeted(targeted); },
                         .open = {},
                         .take =
                             [this](ImageDrop::Providers providers, ImageDrop::Promises promises) {
                               if (library_)
                                 receiveDrop(this, library_, &sink_, std::move(providers),
                                             std::move(promises));
                             }});
  G::followTheme(*this);
  build();
  connect(&library, &StickerLibrary::stickersChanged, this, &StickerPicker::sync);
  sync();
}

StickerPicker::~StickerPicker() = default;

void StickerPicker::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(inset, inset, inset, inset);
  column->setSpacing(rowSpacing);

  auto* header = new QHBoxLayout;
  header->setSpacing(headerSpacing);
  search_ = new GSearchField(QStringLiteral("Search stickers"), QString());
  // Text dragged over the field is a drop on the picker, not text to type.
  search_->entry().setAcceptDrops(false);
  connect(search_, &GSearchField::textWritten, this, &StickerPicker::setQuery);
  search_->entry().installEventFilter(this);
  addImagesButton_ = new GButton(QStringLiteral("Add Images…"), QStringLiteral("photo.badge.plus"),
                                 GButtonRole::secondary, GButtonSize::small, false, [this] { addImages(); });
  GTooltip::attach(*addImagesButton_, QStringLiteral("Add one or more images to your sticker library"), true);
  addFolderButton_ = new GButton(QStringLiteral("Add Folder…"), QStringLiteral("folder.badge.plus"),
                                 GButtonRole::secondary, GButtonSize::small, false, [this] { addFolder(); });
  header->addWidget(search_, 1, Qt::AlignVCenter);
  header->addWidget(addImagesButton_, 0, Qt::AlignVCenter);
  header->addWidget(addFolderButton_, 0, Qt::AlignVCenter);
  column->addLayout(header);

  folderSelect_ = new GSelect(QStringLiteral("Folder"), QVariant(), {});
  connect(folderSelect_, &GSelect::selectionWritten, this, [this](const QVariant& value) {
    chooseCategory(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
  });
  folderRow_ = new GInspectorRow(QStringLiteral("Folder"), folderSelect_);
  column->addWidget(folderRow_);

  messageLine_ = new GStatusLine(QString(), GBadgeTone::neutral);
  column->addWidget(messageLine_);

  body_ = new QStackedWidget;
  dropZone_ = new GDropZone(
      QStringLiteral("No stickers yet"),
      QStringLiteral(
          "Drop images here, or anywhere on the canvas, to add them. PNG, GIF, APNG, WebP, JPEG and "
          "HEIC images are copied into Zoetra's sticker library; folders become groups."),
      QStringLiteral("face.smiling"), false, QStringLiteral("Add Images…"), [this] { addImages(); });
  // The zone is a fixed 240 by default; here it takes all the height the header leaves.
  dropZone_->setMinimumHeight(GDropZone::zoneHeight);
  dropZone_->setMaximumHeight(QWIDGETSIZE_MAX);
  dropZone_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  body_->addWidget(dropZone_);

  noMatch_ = new QWidget;
  auto* noMatchColumn = new QVBoxLayout(noMatch_);
  noMatchColumn->setContentsMargins(0, 0, 0, 0);
  noMatchLine_ = new GStatusLine(QString(), GBadgeTone::neutral);
  noMatchColumn->addWidget(noMatchLine_);
  noMatchColumn->addStretch(1);
  body_->addWidget(noMatch_);

  const QPointer<StickerPicker> self(this);
  grid_ = new StickerGrid([this](const Sticker& sticker) { choose(sticker); },
                          [self](StickerCell& cell) {
                            const QPointer<StickerCell> tile(&cell);
                            GContextMenu::attach(cell, [self, tile] {
                              if (!self || !tile) return QList<GMenuItem>();
                              return self->menuItems(tile->sticker());
                            });
                          });
  connect(grid_, &StickerGrid::leftAbove, this,
          [this] { search_->entry().setFocus(Qt::BacktabFocusReason); });
  scroll_ = new GScrollView(grid_);
  body_->addWidget(scroll_);
  column->addWidget(body_, 1);

  highlight_ = new DropHighlight(this);
  highlight_->hide();
}

void StickerPicker::sync() {
  if (!library_) return;
  const QStringList categories = library_->categories();
  QList<GSelectOption> options{{QVariant(), QStringLiteral("All"), {}, {}, {}}};
  for (const QString& name : categories) options.append({name, name, {}, {}, {}});
  folderSelect_->setOptions(options);
  folderSelect_->setSelection(category_ ? QVariant(*category_) : QVariant());
  folderRow_->setVisible(categories.size() >= 2);

  messageLine_->setVisible(message_.has_value());
  if (message_) messageLine_->setText(*message_);

  search_->setText(query_);
  dropZone_->setHighlighted(dropTargeted_);
  switch (body()) {
    case Body::dropZone:
      body_->setCurrentWidget(dropZone_);
      break;
    case Body::noMatch:
      noMatchLine_->setText(QStringLiteral("No stickers match “") + query_ + QStringLiteral("”."));
      body_->setCurrentWidget(noMatch_);
      break;
    case Body::grid:
      body_->setCurrentWidget(scroll_);
      break;
  }
  grid_->setStickers(shown());
}

std::optional<QString> StickerPicker::activeCategory() const {
  // A filter whose folder went away with the row would hide every sticker behind a menu that is
  // no longer there to clear it.
  if (!library_ || library_->categories().size() < 2) return std::nullopt;
  return category_;
}

std::vector<StickerPicker::Sticker> StickerPicker::shown() const {
  if (!library_) return {};
  return library_->search(query_, activeCategory());
}

StickerPicker::Body StickerPicker::body() const {
  if (!library_ || library_->stickers().empty()) return Body::dropZone;
  return shown().empty() ? Body::noMatch : Body::grid;
}

void StickerPicker::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  searchUse_->queryChanged(query);
  sync();
}

void StickerPicker::chooseCategory(const std::optional<QString>& category) {
  category_ = category;
  sink_.note(ZoetraEvent::viewChanged(QStringLiteral("sticker_folder"),
                                      category ? QStringLiteral("folder") : QStringLiteral("all")));
  sync();
}

void StickerPicker::setMessage(const QString& message) {
  message_ = message;
  sync();
  emit messageChanged();
}

void StickerPicker::setDropTargeted(bool targeted) {
  if (dropTargeted_ == targeted) return;
  dropTargeted_ = targeted;
  highlight_->setVisible(targeted);
  highlight_->raise();
  dropZone_->setHighlighted(targeted);
}

// Adding ------------------------------------------------------------------------------------------

void StickerPicker::addImages() {
  if (library_) runAddImages(this, library_, &sink_);
}

QCoro::Task<> StickerPicker::runAddImages(QPointer<StickerPicker> self, QPointer<StickerLibrary> library,
                                          ZoetraEventSink* sink) {
  QCoro::Task<std::optional<StickerImportResult>> running = library->runAddImagesPanel(std::nullopt);
  const std::optional<StickerImportResult> result = co_await std::move(running);
  if (!result) co_return;
  noteLibrary(sink, QStringLiteral("add_images"), result->added);
  if (self) self->report(*result);
}

void StickerPicker::addFolder() {
  const FolderPanelFunction& panel = sharedFolderPanel();
  if (!library_ || !panel) return;
  FolderPanelRequest request;
  request.message = QStringLiteral("Choose a folder of sticker images");
  request.purpose = PanelPurpose::stickers;
  // The panel runs its own event loop, in which the popover may close and take the picker along.
  const QPointer<StickerPicker> self(this);
  const QPointer<StickerLibrary> library = library_;
  ZoetraEventSink* sink = &sink_;
  const std::optional<QUrl> folder = panel(request);
  if (!folder || folder->isEmpty() || !library) return;
  runAddFolder(self, library, sink, *folder);
}

QCoro::Task<> StickerPicker::runAddFolder(QPointer<StickerPicker> self, QPointer<StickerLibrary> library,
                                          ZoetraEventSink* sink, QUrl folder) {
  std::vector<QUrl> urls{folder};
  QCoro::Task<StickerImportResult> importing = library->importImages(std::move(urls), std::nullopt);
  const StickerImportResult result = co_await std::move(importing);
  noteLibrary(sink, QStringLiteral("add_folder"), result.added);
  if (!self) co_return;
  const QString name = QFileInfo(folder.toLocalFile()).fileName();
  if (result.added > 0) {
    // The library files a folder's images under its name as a folder name may be written.
    self->category_ = stickers::cleanName(name);
    self->setMessage(
        QStringLiteral("Added %1 %2 from “%3”.").arg(result.added).arg(plural(result.added), name));
  } else if (result.alreadyInLibrary > 0) {
    // Every image of the folder is already here: that is what to say, not that there were none.
    self->setMessage(result.summary());
  } else {
    self->setMessage(kNoImagesInFolder);
  }
}

void StickerPicker::report(const StickerImportResult& result) {
  if (result.added >= 1) {
    query_.clear();
    category_.reset();
  }
  setMessage(result.summary());
}

// Choosing, revealing, removing -----------------------------------------------------------------

void StickerPicker::choose(const Sticker& sticker) {
  document_.addSticker(sticker.url, QStringLiteral("picker"));
  if (dismiss_) dismiss_();
}

QList<GMenuItem> StickerPicker::menuItems(const Sticker& sticker) {
  const QPointer<StickerPicker> self(this);
  QList<GMenuItem> items{
      GMenuItem(QStringLiteral("Add to Canvas"), std::nullopt, GMenuItem::Role::normal, false,
                [self, sticker] {
                  if (self) self->choose(sticker);
                }),
      GMenuItem(QStringLiteral("Show in File Manager"), std::nullopt, GMenuItem::Role::normal, false,
                [self, sticker] {
                  if (self) self->reveal(sticker);
                }),
  };
  if (!sticker.bundled) {
    items.append(GMenuItem::divider());
    items.append(GMenuItem(QStringLiteral("Remove from Library…"), std::nullopt, GMenuItem::Role::destructive,
                           false, [self, sticker] {
                             if (self) self->askToRemove(sticker);
                           }));
  }
  return items;
}

void StickerPicker::reveal(const Sticker& sticker) {
  noteLibrary(&sink_, QStringLiteral("reveal"), 1);
  Workspace::reveal(sticker.url);
}

void StickerPicker::askToRemove(const Sticker& sticker) {
  GConfirm* confirm = GConfirm::nearest(*this);
  if (!confirm) return;
  const QPointer<StickerPicker> self(this);
  confirm->ask(
      QStringLiteral("Remove the sticker “") + sticker.name + QStringLiteral("”?"),
      QStringLiteral("It leaves your sticker library and moves to the Trash, where you can still get it "
                     "back."),
      QStringLiteral("Remove"), [self, sticker] {
        if (self) self->remove(sticker);
      });
}

void StickerPicker::remove(const Sticker& sticker) {
  if (!library_) return;
  try {
    library_->remove(sticker);
  } catch (const std::exception& error) {
    setMessage(QStringLiteral("Couldn't remove “") + sticker.name + QStringLiteral("”: ") + userText(error));
    return;
  }
  // The freed file name may take another image later; its tile must not show this one.
  StickerThumbnails::shared().evict(sticker.url);
  noteLibrary(&sink_, QStringLiteral("remove"), 1);
  setMessage(QStringLiteral("Moved “") + sticker.name + QStringLiteral("” to the Trash."));
}

// Drops -------------------------------------------------------------------------------------------

QCoro::Task<> StickerPicker::receiveDrop(QPointer<StickerPicker> self, QPointer<StickerLibrary> library,
                                         ZoetraEventSink* sink, ImageDrop::Providers providers,
                                         ImageDrop::Promises promises) {
  // Tasks made before they are awaited: GCC 12 destroys temporaries of a co_await twice.
  QCoro::Task<ImageDrop> loading = ImageDrop::load(std::move(providers), std::move(promises));
  ImageDrop drop = co_await std::move(loading);
  if (!library) co_return;
  QCoro::Task<StickerImportResult> importing = library->importImages(drop.files, std::nullopt);
  StickerImportResult total = co_await std::move(importing);
  for (ImageDrop::Image& image : drop.images) {
    if (!library) break;
    QCoro::Task<StickerImportResult> taking =
        library->importImageData(std::move(image.data), image.type, std::move(image.name), std::nullopt);
    const StickerImportResult one = co_await std::move(taking);
    total.stickers.insert(total.stickers.end(), one.stickers.begin(), one.stickers.end());
    total.added += one.added;
    total.alreadyInLibrary += one.alreadyInLibrary;
    total.skipped += one.skipped;
  }
  noteLibrary(sink, QStringLiteral("drop_on_picker"), total.added);
  if (self) self->report(total);
}

// Painting and life -------------------------------------------------------------------------------

bool StickerPicker::eventFilter(QObject* watched, QEvent* event) {
  // Down from the search goes to the first tile, as in the filter picker.
  if (watched == &search_->entry() && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Down && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        body() == Body::grid)
      return grid_->focusSticker(0);
  }
  return QWidget::eventFilter(watched, event);
}

void StickerPicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), G::palette().surfaceElevated());
}

void StickerPicker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  highlight_->setGeometry(rect());
}

void StickerPicker::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!library_ || event->spontaneous()) return;
  // Files changed on disk since the last scan show up; the library publishes only a new list.
  [](QPointer<StickerLibrary> library) -> QCoro::Task<> {
    if (library) co_await library->refresh();
  }(library_);
}

}  // namespace zoetra
