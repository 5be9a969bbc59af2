// FeedbackWindow: the one "Send Feedback" window of the process; closing it only hides it.
#pragma once

#include <QWidget>
#include <functional>

namespace zoetra {

class FeedbackWindow final : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize kSize{520, 560};
  static constexpr QSize kMinimumSize{420, 360};

  // Builds the window's content (the feedback form); the window takes ownership. Without one the
  // window shows an empty page.
  using ContentFactory = std::function<QWidget*()>;
  static ContentFactory& contentFactory();

  // Top-level, titled, closable and resizable without a minimise button, centred on the primary
  // screen; made hidden.
  FeedbackWindow();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace zoetra
