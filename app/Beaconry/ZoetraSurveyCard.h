// ZoetraSurveyCard: the small card that asks the questions of one survey the service offers, one
// after another.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>
#include <set>
#include <string>

#include "Surveys/Surveys.h"

class QVBoxLayout;

namespace zoetra {

class FeedbackSessionModel;
class GButton;
class GCheckbox;
class GPanel;
class GStatusLine;
class GTextField;
class InspectorText;
class UsageKeyedTask;

// Fetches the surveys itself while on screen and usage sharing is on, asks the first that has
// questions, and reports the showing, each answer and a dismissal. Whether an answer is valid and
// which surveys come back are the session's business: the card moves on after every answer. Empty
// (no height) while there is nothing to ask. The model outlives the card. Main thread.
class ZoetraSurveyCard : public QWidget {
  Q_OBJECT

 public:
  explicit ZoetraSurveyCard(FeedbackSessionModel& model, QWidget* parent = nullptr);

  const std::optional<beaconry::Survey>& survey() const { return survey_; }
  int index() const { return index_; }
  // The typed answer of an open question and the ticked options of a multiple-choice one, kept
  // while the card is dismissed.
  const QString& text() const { return text_; }
  const std::set<std::string>& chosen() const { return chosen_; }

  // The current question's controls; none (or empty) where the question has no such control.
  InspectorText* prompt() const { return prompt_; }
  GStatusLine* countLine() const { return countLine_; }
  GTextField* answerField() const { return answerField_; }
  // Rating values or single-choice options, in order.
  const QList<GButton*>& optionButtons() const { return optionButtons_; }
  const QList<GCheckbox*>& optionBoxes() const { return optionBoxes_; }
  GButton* sendButton() const { return sendButton_; }
  GButton* dismissButton() const { return dismissButton_; }

 private:
  bool asking() const;
  void choose(std::vector<beaconry::Survey> surveys);
  void answer(const beaconry::SurveyResponse& response);
  void dismiss();
  void rebuild();
  QWidget* makeQuestion(const beaconry::SurveyQuestion& question);
  void refreshSend();

  FeedbackSessionModel& model_;
  std::optional<beaconry::Survey> survey_;
  int index_ = 0;
  QString text_;
  std::set<std::string> chosen_;

  GPanel* panel_;
  InspectorText* prompt_ = nullptr;
  GStatusLine* countLine_ = nullptr;
  GTextField* answerField_ = nullptr;
  QList<GButton*> optionButtons_;
  QList<GCheckbox*> optionBoxes_;
  GButton* sendButton_ = nullptr;
  GButton* dismissButton_ = nullptr;
};

}  // namespace zoetra
