// PublishCounter: counts the change announcements of one object's own class while it lives.
#pragma once

#include <QObject>
#include <cstdint>

namespace zoetra {

// Main thread. Connected to every signal the object's most derived class itself declares (not
// those of its bases), through the meta-object, so a signal added to the class is counted too.
class PublishCounter : public QObject {
  Q_OBJECT

 public:
  explicit PublishCounter(QObject& object);

  std::int64_t count() const { return count_; }

 private slots:
  void announced() { ++count_; }

 private:
  std::int64_t count_ = 0;
};

}  // namespace zoetra
