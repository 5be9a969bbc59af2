// RenderDevice, the process's one CPU render context, and RenderDevice::Failure, why it could not be made.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace zoetra {

class RenderDevice {
 public:
  // Why the render device could not be made. Settled once per process and handed to every later
  // asker, who shows or reports description() instead of drawing; the offline renderer throws it.
  // Immutable; safe to copy and to hand between threads.
  class Failure : public std::exception {
   public:
    // Declared order is the failure code's position: pipeline 0, noDevice 1, noLibrary 2.
    enum class Kind : int { pipeline, noDevice, noLibrary };

    // The compositor's machinery could not start; `detail` names what (or the error's own text).
    static Failure pipeline(const QString& detail) { return Failure(Kind::pipeline, detail); }
    // Kept for callers that switch over every case; the CPU device always has a device.
    static Failure noDevice() { return Failure(Kind::noDevice, QString()); }
    // The kernel manifest is missing, unreadable or lacks an entry the compositor needs.
    static Failure noLibrary() { return Failure(Kind::noLibrary, QString()); }

    Kind kind() const { return kind_; }
    // The pipeline case's detail; empty for the other cases.
    const QString& detail() const { return detail_; }
    // The case's declared position, for failure codes.
    int position() const { return static_cast<int>(kind_); }
    // The case's declared name ("pipeline", "noDevice", "noLibrary").
    const char* name() const;

    // The sentence every user shows.
    QString description() const;
    // description() as UTF-8.
    const char* what() const noexcept override { return what_.constData(); }

    friend bool operator==(const Failure& a, const Failure& b) {
      return a.kind_ == b.kind_ && a.detail_ == b.detail_;
    }

   private:
    Failure(Kind kind, const QString& detail);

    Kind kind_;
    QString detail_;
    QByteArray what_;
  };
};

}  // namespace zoetra
