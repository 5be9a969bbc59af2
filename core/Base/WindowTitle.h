// WindowTitle: a document window's title as the window manager shows it, with the edited mark, and
// as everything else reads it (automation, screen readers): the document's name alone.
#pragma once

#include <QString>
#include <QWindow>

namespace zoetra::WindowTitle {

// Shows `name` in the window manager's title, after the edited mark when `edited`, and keeps the
// name for titleOf. Main thread.
void show(QWindow& window, const QString& name, bool edited);
// The window's title without an edited mark that show put there; any other window's own title.
QString titleOf(const QWindow& window);

}  // namespace zoetra::WindowTitle
