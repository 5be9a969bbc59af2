// The Edit menu's clipboard items and the About dialog.
#include <QAction>
#include <QApplication>

#include "App/Model/Window/WindowParts.h"
#include "Base/ZoetraVersion.h"
#include "DesignSystem/Components/GDialog.h"
#include "Views/DocumentKeyboard.h"
#include "Views/TextEditTarget.h"
#include "Views/ZoetraCommands.h"

namespace zoetra {

void ZoetraCommands::buildEditItems() {
  using Command = TextEditTarget::Command;
  struct Entry {
    const char* id;
    const char* title;
    const char* keys;
    Command command;
    // The key of the document's own command, where the timeline has one: Delete removes what is
    // selected, Ctrl+A selects every clip. The timeline keeps no clipboard of clips.
    std::optional<DocumentKeyboard::Key> documentKey;
  };
  const Entry entries[] = {
      {"edit.cut", "Cut", "Ctrl+X", Command::cut, std::nullopt},
      {"edit.copy", "Copy", "Ctrl+C", Command::copy, std::nullopt},
      {"edit.paste", "Paste", "Ctrl+V", Command::paste, std::nullopt},
      {"edit.delete", "Delete", "Del", Command::erase, DocumentKeyboard::Key{Qt::Key_Delete, Qt::NoModifier}},
      {"edit.selectAll", "Select All", "Ctrl+A", Command::selectAll,
       DocumentKeyboard::Key{Qt::Key_A, Qt::ControlModifier}},
  };
  for (const Entry& entry : entries) {
    const Command command = entry.command;
    const std::optional<DocumentKeyboard::Key> key = entry.documentKey;
    add(entry.id, entry.title, entry.keys, Rule::never, {}, [this, command, key] {
      if (const std::optional<TextEditTarget> text = TextEditTarget::focused()) {
        text->perform(command);
      } else if (key) {
        DocumentKeyboard::performOn(focusedParts(), *key);
      }
    });
    items_.back().enabledWhen = [command, key](const WindowParts& window) {
      if (const std::optional<TextEditTarget> text = TextEditTarget::focused()) return text->can(command);
      return key && DocumentKeyboard::commandOn(window, *key).has_value();
    };
  }
}

void ZoetraCommands::showAbout(QWidget& window) {
  const QString name = QStringLiteral("about");
  for (GDialogPresenter* shown : window.findChildren<GDialogPresenter*>(name, Qt::FindDirectChildrenOnly)) {
    if (shown->isPresented()) return;
  }
  auto* about = new GDialogPresenter(
      window, QStringLiteral("Zoetra"),
      QStringLiteral("Version %1\n\nAnimated GIFs and short animations from videos, images, GIFs and "
                     "recordings of the screen or a camera.")
          .arg(zoetraVersion()),
      {GDialogAction(QStringLiteral("OK"), GDialogAction::Kind::primary)});
  about->setObjectName(name);
  about->setWriter([about](bool presented) {
    about->setPresented(presented);
    if (!presented) about->deleteLater();
  });
  about->setPresented(true);
}

}  // namespace zoetra
