// ExportFailure: the sentence a person reads and the content-free code an event carries for any
// error that ends an export.
#pragma once

#include <QString>
#include <exception>

namespace zoetra::ExportFailure {

// A full disk ("The disk is full."), else the error's own sentence (userText): an engine error's
// message or its kind's sentence, a render device failure's sentence, a standard error's text.
// Never throws; a null pointer or an exception of no standard type gets a general sentence.
QString describe(const std::exception_ptr& error);

// "engine_<kind>", "render_device", "disk_full", else the last dotted piece of the error's domain
// (or "error") and its code: "posix_13", "c_-5". Never a path or message text. Never throws.
QString failureCode(const std::exception_ptr& error);

// A full disk: "file" 640, or ENOSPC or EDQUOT from the system or from the movie writer.
bool isDiskFull(const std::exception_ptr& error);

}  // namespace zoetra::ExportFailure
