// JsonText: JSON text read into a value without exceptions, the parser compiled in this one place.
#pragma once

#include <QByteArrayView>
#include <nlohmann/json_fwd.hpp>

namespace zoetra {

// The value `text` holds, or a discarded value (is_discarded()) when it is not exactly one JSON
// text. Never throws for malformed input. Reading JSON through here instead of the library's parse()
// keeps its lexer and parser, two seconds of compiling, out of every source that reads a file.
nlohmann::json parseJsonOrDiscarded(QByteArrayView text);

}  // namespace zoetra
