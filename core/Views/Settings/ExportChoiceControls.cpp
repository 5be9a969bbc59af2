// The exports folder and default preset controls on the panel builder.
#include "Views/Settings/ExportChoiceControls.h"

#include <QUrl>

#include "App/Shell/ZoetraPreferences.h"
#include "Base/AbbreviateHome.h"
#include "Base/FilePanels.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Views/Inspector/InspectorText.h"
#include "Views/Inspector/PanelBuilder.h"

namespace zoetra::ExportChoiceControls {

// Puts the two stored export choices on a panel. Both functions read the current value while the
// panel is being described, and their callbacks write a new one straight to the preferences.
// Neither asks for a rebuild, so the owning panel has to describe them again when a preference
// changes. The callbacks hold a QPointer of their own, because they run later, when the
// preferences may be gone.
void folder(PanelBuilder& builder, const QPointer<ZoetraPreferences>& preferences, bool offersAsk) {
  if (!preferences) return;
  const std::optional<QString>& chosen = preferences->exportsFolder();
  const PanelBuilder::Control stack = builder.hstack(QStringLiteral("saveTo.stack"), 8, [&] {
    const QString shown = chosen ? abbreviateHome(*chosen) : QStringLiteral("Ask each time");
    // The first function makes the widget and the second fills it in. The path belongs in the
    // second, so that a folder chosen later replaces the text of a widget that already exists.
    builder.custom<InspectorText>(
        QStringLiteral("saveTo.text"), QStringLiteral("text"),
        [] {
          auto* text = new InspectorText(G::font(13, G::FontWeight::regular), &ZoetraPalette::textPrimary);
          // A long path loses its middle, so its start and the folder's own name both stay
          // readable.
          text->setLineLimit(1, Qt::ElideMiddle);
          return text;
        },
        [&](InspectorText& text) { text.setText(shown); });
    // An empty widget that takes the spare width and pushes the buttons to the trailing edge.
    builder.custom<QWidget>(QStringLiteral("saveTo.gap"), QStringLiteral("gap"), [] { return new QWidget; })
        .stretch(1);
    builder.button(QStringLiteral("saveTo.choose"), {QStringLiteral("Choose\u2026")}, [preferences] {
      const FolderPanelFunction& panel = sharedFolderPanel();
      if (!panel) return;
      const std::optional<QUrl> picked = panel({});
      // Nothing is stored when no folder was picked or when the URL has no local path. The
      // preferences are tested after the panel returns, since they could go away while it is open.
      if (picked && picked->isLocalFile() && preferences)
        preferences->setExportsFolder(picked->toLocalFile());
    });
    if (offersAsk && chosen) {
      builder.button(QStringLiteral("saveTo.ask"), {QStringLiteral("Ask Each Time")}, [preferences] {
        if (preferences) preferences->setExportsFolder(std::nullopt);
      });
    }
  });
  // Across the row, so the buttons line up at its trailing edge whatever the path's length.
  stack.widget()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void preset(PanelBuilder& builder, const QPointer<ZoetraPreferences>& preferences,
            const std::vector<ExportPreset>& presets) {
  if (!preferences) return;
  const auto option = [](const QVariant& value, const QString& title) {
    GSelectOption made;
    made.value = value;
    made.title = title;
    return made;
  };
  // A null value stands for "no preset". It pairs with the isNull() test in the callback, which
  // turns it back into an empty preference.
  QList<GSelectOption> choices{option(QVariant(), QStringLiteral("No preset"))};
  for (const ExportPreset& each : presets) choices.append(option(each.id, each.name));
  const std::optional<QString>& chosen = preferences->defaultPresetID();
  builder.select(
      QStringLiteral("preset.select"), QStringLiteral("Default preset"),
      chosen ? QVariant(*chosen) : QVariant(), choices, [preferences](const QVariant& value) {
        if (!preferences) return;
        preferences->setDefaultPresetID(value.isNull() ? std::nullopt : std::optional(value.toString()));
      });
}

}  // namespace zoetra::ExportChoiceControls
