// Reports every change of a preference to the usage sink.
#pragma once

namespace zoetra {

class ZoetraEventSink;
class ZoetraPreferences;

// From now on each assignment of a preference, also of an unchanged value, notes "setting.changed"
// {setting, value, from "preferences"} on `sink` after the key is written. Both must outlive the
// connection's use; the preferences own it.
void notePreferenceChanges(ZoetraPreferences& preferences, ZoetraEventSink& sink);

}  // namespace zoetra
