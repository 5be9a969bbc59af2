// The card that asks one survey's questions, one at a time.
#include "Beaconry/ZoetraSurveyCard.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "Beaconry/FeedbackSessionModel.h"
#include "Beaconry/UsageKeyedTask.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GPanel.h"
#include "DesignSystem/Components/GTextInput.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Typography/ZoetraTypography.h"
#include "Views/Inspector/InspectorText.h"

namespace zoetra {

namespace {

using Kind = beaconry::SurveyQuestion::Kind;
using Response = beaconry::SurveyResponse;

// A usage-keyed task fetches the surveys, choose() keeps the first one with questions, and
// rebuild() makes a fresh panel for the question at index_. Answering reports the response and
// moves to the next question or ends the survey; dismissing reports and ends it at once. The
// current survey and index_ decide what is shown, and asking() guards their use. Controls are
// discarded with each rebuild, so half-entered answers live in text_ and chosen_, from which new
// controls are filled.
QString fromUtf8(const std::string& utf8) { return QString::fromStdString(utf8); }

GButton* smallButton(const QString& title, GButtonRole role, GButtonBase::Action action) {
  return new GButton(title, {}, role, GButtonSize::small, false, std::move(action));
}

}  // namespace

ZoetraSurveyCard::ZoetraSurveyCard(FeedbackSessionModel& model, QWidget* parent)
    : QWidget(parent), model_(model), panel_(nullptr) {
  setObjectName(QStringLiteral("surveyCard"));
  // Its controls and the spacer before "Not now" take whatever width the place offers.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  new UsageKeyedTask(*this, model_, {}, [this](bool usage, UsageKeyedTask::StillWanted stillWanted) {
    if (!usage) {
      // Turning usage sharing off ends the survey without reporting a dismissal. The typed text
      // and the ticks are not touched.
      survey_.reset();
      return rebuild();
    }
    model_.fetchSurveys([this, stillWanted = std::move(stillWanted)](std::vector<beaconry::Survey> surveys) {
      // A late answer is checked before it can replace the current survey.
      if (stillWanted()) choose(std::move(surveys));
    });
  });
  // Gives the card its collapsed state until a survey arrives.
  rebuild();
}

// True only when index_ points at an existing question. The other methods index the questions only
// after this check or right after choosing a survey that has some.
bool ZoetraSurveyCard::asking() const {
  return survey_ && index_ >= 0 && static_cast<std::size_t>(index_) < survey_->questions.size();
}

void ZoetraSurveyCard::choose(std::vector<beaconry::Survey> surveys) {
  // Surveys without questions are passed over: if the first has none and the second has three, the
  // second is asked.
  const auto first =
      std::ranges::find_if(surveys, [](const beaconry::Survey& s) { return !s.questions.empty(); });
  if (first == surveys.end()) {
    survey_.reset();
    return rebuild();
  }
  // What was typed or ticked before a dismissal is still there when the survey comes back.
  survey_ = std::move(*first);
  // A survey that comes back starts again at its first question, even if it was dismissed at a
  // later one.
  index_ = 0;
  rebuild();
  UsageKeyedTask::reportQuietly([this] { model_.surveyShown(*survey_); });
}

void ZoetraSurveyCard::answer(const Response& response) {
  if (!asking()) return;
  // A reference into survey_, so the report that uses it must come before the survey is reset
  // below.
  const std::string& question = survey_->questions[static_cast<std::size_t>(index_)].id;
  UsageKeyedTask::reportQuietly([&] { model_.surveyResponded(*survey_, question, response); });
  // Both are emptied before rebuild(), which would otherwise fill the next question's field or
  // boxes with the previous answer.
  text_.clear();
  chosen_.clear();
  // With two questions, answering at index 0 gives 1 < 2 and moves on to index 1; answering there
  // gives 2 < 2, which is false, so the survey ends.
  if (static_cast<std::size_t>(index_) + 1 < survey_->questions.size()) {
    ++index_;
  } else {
    survey_.reset();
  }
  rebuild();
}

// Unlike answer(), this leaves text_ and chosen_ alone, and it drops the remaining questions
// together with the current one.
void ZoetraSurveyCard::dismiss() {
  if (!asking()) return;
  UsageKeyedTask::reportQuietly(
      [this] { model_.surveyDismissed(*survey_, survey_->questions[static_cast<std::size_t>(index_)].id); });
  survey_.reset();
  rebuild();
}

void ZoetraSurveyCard::rebuild() {
  if (panel_) {
    // A button of the old question may be the one whose click got here.
    panel_->hide();
    panel_->deleteLater();
    panel_ = nullptr;
  }
  // These point at children of the old panel and would dangle once it is deleted. They must be
  // reset before makeQuestion(), which sets only those the new question needs.
  prompt_ = nullptr;
  countLine_ = nullptr;
  answerField_ = nullptr;
  optionButtons_.clear();
  optionBoxes_.clear();
  sendButton_ = nullptr;
  dismissButton_ = nullptr;
  UsageKeyedTask::collapse(*this, !asking());
  if (!asking()) return;

  panel_ = new GPanel(makeQuestion(survey_->questions[static_cast<std::size_t>(index_)]));
  layout()->addWidget(panel_);
  panel_->show();
  // Sets the send button's first state, which may be enabled at once when an earlier text or tick
  // was kept.
  refreshSend();
}

QWidget* ZoetraSurveyCard::makeQuestion(const beaconry::SurveyQuestion& question) {
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(8);

  prompt_ = new InspectorText(
      ZoetraTheme::Typography::font(ZoetraFontFamily::monaSans, 12, ZoetraTheme::Typography::Weight::medium),
      [](const ZoetraPalette& palette) { return palette.textPrimary(); });
  prompt_->setText(fromUtf8(question.prompt));
  stack->addWidget(prompt_);

  // With three questions and index_ 1 the line reads "Question 2 of 3" before the anonymity note;
  // a single question shows the note alone.
  const std::size_t count = survey_->questions.size();
  const QString anonymous = QStringLiteral("Answers are anonymous.");
  countLine_ = new GStatusLine(
      count < 2
          ? anonymous
          : QStringLiteral("Question %1 of %2 \u00b7 ").arg(index_ + 1).arg(static_cast<qulonglong>(count)) +
                anonymous,
      GBadgeTone::neutral);
  stack->addWidget(countLine_);

  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  stack->addWidget(holder);

  // A question without an option list is treated as having an empty one: a choice question then
  // shows no options, but can still be dismissed.
  const std::vector<std::string> options = question.options.value_or(std::vector<std::string>{});
  switch (question.type) {
    case Kind::open:
      answerField_ = new GTextField(QStringLiteral("Survey answer"), text_, QStringLiteral("Your answer"));
      // Send follows the text as it is typed, not only once the field commits it.
      connect(&answerField_->entry(), &QLineEdit::textChanged, this, [this](const QString& typed) {
        text_ = typed;
        refreshSend();
      });
      row->addWidget(answerField_, 1);
      sendButton_ = smallButton(QStringLiteral("Send"), GButtonRole::primary,
                                [this] { answer(Response{Response::Text{text_.toStdString()}}); });
      row->addWidget(sendButton_);
      break;
    case Kind::rating: {
      // A scale of 10 gives eleven buttons, 0 to 10. Any other scale value gives five, 1 to 5.
      const int lowest = question.scale == 10 ? 0 : 1;
      const int highest = question.scale == 10 ? 10 : 5;
      for (int value = lowest; value <= highest; ++value) {
        GButton* button = smallButton(QString::number(value), GButtonRole::secondary,
                                      [this, value] { answer(Response{Response::Rating{value}}); });
        button->setAccessibleName(QStringLiteral("Rate %1").arg(value));
        optionButtons_.push_back(button);
        row->addWidget(button);
      }
      break;
    }
    case Kind::single:
      for (const std::string& option : options) {
        // The option is captured by value because the list is local to this method and gone by the
        // time the button is clicked. One click answers, so this kind has no send button.
        GButton* button = smallButton(fromUtf8(option), GButtonRole::secondary,
                                      [this, option] { answer(Response{Response::Choice{option}}); });
        optionButtons_.push_back(button);
        row->addWidget(button);
      }
      break;
    case Kind::multiple:
      for (const std::string& option : options) {
        // Starts ticked if the option is still in the kept set.
        auto* box = new GCheckbox(fromUtf8(option), chosen_.contains(option));
        // The set is updated before refreshSend(), which treats it as the truth and writes it back
        // to the boxes.
        connect(box, &GCheckbox::isOnChanged, this, [this, option](bool on) {
          if (on) {
            chosen_.insert(option);
          } else {
            chosen_.erase(option);
          }
          refreshSend();
        });
        optionBoxes_.push_back(box);
        row->addWidget(box);
      }
      // A set of UTF-8 texts is in code-point order, which is the order the answer goes in.
      sendButton_ = smallButton(QStringLiteral("Send"), GButtonRole::primary, [this] {
        answer(Response{Response::Choices{std::vector<std::string>(chosen_.begin(), chosen_.end())}});
      });
      row->addWidget(sendButton_);
      break;
  }
  // An open answer's field takes the width; otherwise the spacer does.
  row->addStretch(question.type == Kind::open ? 0 : 1);
  dismissButton_ = smallButton(QStringLiteral("Not now"), GButtonRole::ghost, [this] { dismiss(); });
  row->addWidget(dismissButton_);
  return content;
}

// Returns early for rating and single-choice questions, which have no send button. An open answer
// needs text other than white space, a multiple choice at least one tick.
void ZoetraSurveyCard::refreshSend() {
  if (!asking() || !sendButton_) return;
  const Kind kind = survey_->questions[static_cast<std::size_t>(index_)].type;
  sendButton_->setEnabled(kind == Kind::open ? !text_.trimmed().isEmpty() : !chosen_.empty());
  // A box shown twice for one option reads the same as its twin.
  for (GCheckbox* box : optionBoxes_) {
    const std::string option = box->title().toStdString();
    // Boxes are matched to options by their title. Only a box that differs from the set is
    // written, so when a change re-enters this method through the box's handler, boxes that
    // already agree are left alone and the calls come to an end.
    if (box->isOn() != chosen_.contains(option)) box->setOn(chosen_.contains(option));
  }
}

}  // namespace zoetra
