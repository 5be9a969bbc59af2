// The connection from the preferences' change step to the usage sink.
#include "App/Shell/PreferenceEvents.h"

#include "App/Shell/ZoetraPreferences.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

void notePreferenceChanges(ZoetraPreferences& preferences, ZoetraEventSink& sink) {
  QObject::connect(&preferences, &ZoetraPreferences::settingChanged, &preferences,
                   [&sink](const QString& setting, const QString& value) {
                     sink.note(ZoetraEvent::settingChanged(setting, value, QStringLiteral("preferences")));
                   });
}

}  // namespace zoetra
