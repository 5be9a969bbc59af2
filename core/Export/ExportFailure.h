// ExportFailure: the sentence a person reads and the content-free code an event carries for any
// error that ends an export.
#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace zoetra::ExportFailure {

// The system's error number behind `error`: a std::system_error of the system's categories, an
// FFmpeg error that stands for one (AVERROR(errno)), or either nested in another error
// (std::nested_exception, as the GIF encoder's file failures carry it). Never throws.
std::optional<int> systemErrorNumber(const std::exception_ptr& error);

// A full disk ("The disk is full."), else the error's own sentence (userText): an engine error's
// message or its kind's sentence, a render device failure's sentence, a standard error's text.
// Never throws; a null pointer or an exception of no standard type gets a general sentence.
QString describe(const std::exception_ptr& error);

// Whether describe(error, destination) has a sentence of its own for the system error `number`;
// writers keep their own sentence for any other cause.
bool saysCause(int number);

// The same for an export to `destination` (the file, or a PNG sequence's folder), whichever writer
// failed: a cause the system names is said as the person can act on it: the disk is full, the
// folder (named) can't be written to, the file (named) is in use. Never throws.
QString describe(const std::exception_ptr& error, const QString& destination);

// "engine_<kind>", "render_device", "disk_full", else the last dotted piece of the error's domain
// (or "error") and its code: "posix_13", "c_-5". Never a path or message text. Never throws.
QString failureCode(const std::exception_ptr& error);

// A full disk: "file" 640, or ENOSPC or EDQUOT from the system or from the movie writer, also as
// the cause nested in an engine error.
bool isDiskFull(const std::exception_ptr& error);

}  // namespace zoetra::ExportFailure
