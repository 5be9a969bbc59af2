// The survey card over a fake model: which survey it asks, the controls of each kind of question,
// what each answer sends, moving on, dismissing, and when it fetches.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "Beaconry/ZoetraSurveyCard.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GPanel.h"
#include "DesignSystem/Components/GTextInput.h"
#include "DesignSystem/Components/GWidget.h"
#include "FakeFeedbackModel.h"
#include "SpokenName.h"
#include "ViewPictures.h"
#include "Views/Inspector/InspectorText.h"

namespace zoetra {
namespace {

using Kind = beaconry::SurveyQuestion::Kind;
using Reports = std::vector<std::string>;

// The prompt is derived from the id, so question "q1" reads "Prompt q1" on the card. The id is
// copied into the first field, not moved, because the prompt is built from it straight after.
// Scale and options stay unset unless a test gives them.
beaconry::SurveyQuestion question(std::string id, Kind type, std::optional<std::int64_t> scale = {},
                                  std::optional<std::vector<std::string>> options = {}) {
  return {id, type, "Prompt " + id, scale, std::move(options)};
}

// The name is the same for all, so tests tell surveys apart by id, which is also what the model's
// reports carry.
beaconry::Survey survey(std::string id, std::vector<beaconry::SurveyQuestion> questions) {
  return {std::move(id), "Name", std::move(questions), {}, std::nullopt};
}

// The model is declared before the view, so the view is destroyed first, while the model it was
// built on still exists.
struct Card {
  FakeFeedbackModel model;
  std::unique_ptr<ZoetraSurveyCard> view;

  // The offered surveys and the sharing choice are set before the view exists, because showing it
  // fetches at once when usage is on. Set later, they would miss that first fetch.
  explicit Card(std::vector<beaconry::Survey> offered, bool usage = true) {
    G::installWidgetLayer();
    model.surveys = std::move(offered);
    model.setSharing(usage, true);
    view = std::make_unique<ZoetraSurveyCard>(model);
    view->resize(520, 160);
    view->show();
  }

  // The assertion leaves this helper, not the calling test: a null control is reported as a
  // failure and the test carries on without the click.
  void click(QWidget* control) {
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(control, Qt::LeftButton);
  }
  // Replaces the whole text, so a second call does not add to the first.
  void type(const QString& text) { view->answerField()->entry().setText(text); }
  // Buttons come from rating and single questions, boxes from multiple ones. One list serves all
  // kinds, in the order the options are offered.
  QStringList optionTitles() const {
    QStringList titles;
    for (GButton* button : view->optionButtons()) titles << button->title();
    for (GCheckbox* box : view->optionBoxes()) titles << box->title();
    return titles;
  }
  // A hidden card is a collapsed one: it has no survey and no prompt, and its maximum height is 0.
  // The widget itself is not hidden, so isVisible() does not tell the two states apart.
  bool hidden() const { return !view->survey() && view->maximumHeight() == 0 && !view->prompt(); }
};

TEST(SurveyCard, AsksTheFirstSurveyWithQuestionsAndReportsItShown) {
  Card card(
      {survey("empty", {}),
       survey("s", {question("q1", Kind::open), question("q2", Kind::open), question("q3", Kind::open)}),
       survey("later", {question("x", Kind::open)})});
  ASSERT_TRUE(card.view->survey());
  EXPECT_EQ(card.view->survey()->id, "s");
  // Compares the whole list, so a report for the skipped survey "empty", or a second one for "s",
  // fails here too.
  EXPECT_EQ(card.model.reports, Reports{"surveyShown s"});
  EXPECT_EQ(card.view->prompt()->text(), "Prompt q1");
  EXPECT_EQ(card.view->countLine()->text(), "Question 1 of 3 \u00b7 Answers are anonymous.");
  EXPECT_EQ(card.view->dismissButton()->title(), "Not now");
  EXPECT_GT(card.view->maximumHeight(), 0);
}

TEST(SurveyCard, NothingToAskHidesTheCard) {
  struct Case {
    const char* what;
    std::vector<beaconry::Survey> offered;
  };
  const Case cases[] = {{"no surveys", {}},
                        {"only surveys without questions", {survey("a", {}), survey("b", {})}}};
  for (const Case& c : cases) {
    Card card(c.offered);
    // The fetch happens even though it brings nothing to ask; the card collapses on its result.
    EXPECT_EQ(card.model.surveyFetches, 1) << c.what;
    EXPECT_TRUE(card.hidden()) << c.what;
    EXPECT_TRUE(card.view->isVisible()) << c.what << ": an empty card still hears when it comes on screen";
    EXPECT_TRUE(card.model.reports.empty()) << c.what;
  }
}

TEST(SurveyCard, ARatingOffersZeroToTenOnlyForScaleTen) {
  struct Case {
    std::optional<std::int64_t> scale;
    QStringList values;
  };
  // Scales 7 and 5 and a missing scale share this list: a scale other than 10 is not used as the
  // number of buttons.
  const QStringList oneToFive{"1", "2", "3", "4", "5"};
  const Case cases[] = {
      {10, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {7, oneToFive},
      {5, oneToFive},
      {std::nullopt, oneToFive},
  };
  for (const Case& c : cases) {
    Card card({survey("s", {question("q", Kind::rating, c.scale)})});
    // A missing scale is printed as -1 in a failure message.
    EXPECT_EQ(card.optionTitles(), c.values) << c.scale.value_or(-1);
    // A rating has no send button because pressing a value is the answer.
    EXPECT_EQ(card.view->sendButton(), nullptr);
    for (GButton* button : card.view->optionButtons()) EXPECT_EQ(spoken(*button), "Rate " + button->title());
  }
  Card card({survey("s", {question("q", Kind::rating, 10)})});
  // With the list starting at 0, position 7 is the button titled "7"; on a list starting at 1 it
  // would be "8".
  card.click(card.view->optionButtons().at(7));
  EXPECT_EQ(card.model.reports.back(), "surveyResponded s q rating:7");
}

TEST(SurveyCard, AnOpenAnswerNeedsMoreThanBlanksAndIsSentAsTyped) {
  Card card({survey("s", {question("q", Kind::open)})});
  EXPECT_EQ(card.view->answerField()->entry().placeholderText(), "Your answer");
  EXPECT_EQ(spoken(card.view->answerField()->entry()), "Survey answer");
  EXPECT_FALSE(card.view->sendButton()->isEnabled());
  card.type(QStringLiteral("   \t "));
  EXPECT_FALSE(card.view->sendButton()->isEnabled());
  // Blanks count for nothing when deciding whether there is an answer, but are not trimmed from
  // it: the report below keeps both leading spaces, the trailing space and the line break.
  card.type(QStringLiteral("  fast enough \n"));
  EXPECT_TRUE(card.view->sendButton()->isEnabled());
  card.click(card.view->sendButton());
  EXPECT_EQ(card.model.reports.back(), "surveyResponded s q text:  fast enough \n");
}

TEST(SurveyCard, ChoicesSendThePressedOptionOrTheTickedOnesInCodePointOrder) {
  Card single({survey("s", {question("q", Kind::single, {}, std::vector<std::string>{"Yes", "No"})})});
  EXPECT_EQ(single.optionTitles(), (QStringList{"Yes", "No"}));
  single.click(single.view->optionButtons().at(1));
  EXPECT_EQ(single.model.reports.back(), "surveyResponded s q choice:No");

  // U+FF5E sorts before U+1F600 by code point, after it by UTF-16 unit.
  const std::vector<std::string> options{"\U0001F600", "b", "\uFF5E", "A"};
  // The options are offered in none of the orders that matter. By code point they are A (U+0041),
  // b (U+0062), U+FF5E, U+1F600; by UTF-16 unit the last two swap, since U+1F600 starts with the
  // unit D83D, below FF5E.
  Card multiple({survey("s", {question("q", Kind::multiple, {}, options)})});
  EXPECT_FALSE(multiple.view->sendButton()->isEnabled());
  for (GCheckbox* box : multiple.view->optionBoxes()) multiple.click(box);
  // Two more clicks untick "b" and tick it again, making it the last one ticked. It is still sent
  // second, so the order does not come from the ticking.
  multiple.click(multiple.view->optionBoxes().at(1));
  multiple.click(multiple.view->optionBoxes().at(1));
  EXPECT_TRUE(multiple.view->sendButton()->isEnabled());
  multiple.click(multiple.view->sendButton());
  EXPECT_EQ(multiple.model.reports.back(), "surveyResponded s q choices:A,b,\uFF5E,\U0001F600");
}

TEST(SurveyCard, AChoiceWithoutOptionsOffersNoneAndOnlyNotNowEndsIt) {
  for (Kind kind : {Kind::single, Kind::multiple}) {
    Card card({survey("s", {question("q", kind)})});
    EXPECT_TRUE(card.optionTitles().isEmpty());
    // Without options nothing can be ticked, so the send button of a multiple question never
    // becomes enabled.
    if (kind == Kind::multiple) {
      EXPECT_FALSE(card.view->sendButton()->isEnabled());
    }
    card.click(card.view->dismissButton());
    EXPECT_TRUE(card.hidden());
  }
}

TEST(SurveyCard, AnAnswerMovesOnEmptyAndTheLastOneHidesEvenWhenItsReportFails) {
  const std::vector<std::string> options{"a", "b"};
  // The first two questions have the same kind and options, so a tick carried over from q1 would
  // show on q2 and turn its report into "choices:a,b".
  Card card({survey("s", {question("q1", Kind::multiple, {}, options),
                          question("q2", Kind::multiple, {}, options), question("q3", Kind::open)})});
  // Set after the card is shown, so only the answers' reports fail. The fake still records them,
  // which lets the end of the test check their order.
  card.model.reportsFail = true;
  card.click(card.view->optionBoxes().at(0));
  card.click(card.view->sendButton());
  // The index counts from 0 while the line on the card counts from 1.
  EXPECT_EQ(card.view->index(), 1);
  EXPECT_EQ(card.view->countLine()->text(), "Question 2 of 3 \u00b7 Answers are anonymous.");
  EXPECT_TRUE(card.view->chosen().empty());
  for (GCheckbox* box : card.view->optionBoxes()) EXPECT_FALSE(box->isOn());
  card.click(card.view->optionBoxes().at(1));
  card.click(card.view->sendButton());
  EXPECT_EQ(card.view->prompt()->text(), "Prompt q3");
  EXPECT_TRUE(card.view->answerField()->entry().text().isEmpty());
  card.type(QStringLiteral("done"));
  card.click(card.view->sendButton());
  EXPECT_TRUE(card.hidden());
  EXPECT_EQ(card.model.reports,
            (Reports{"surveyShown s", "surveyResponded s q1 choices:a", "surveyResponded s q2 choices:b",
                     "surveyResponded s q3 text:done"}));
}

TEST(SurveyCard, NotNowHidesAndKeepsWhatWasTypedForTheNextShowing) {
  Card card({survey("s", {question("q1", Kind::open), question("q2", Kind::open)})});
  card.type(QStringLiteral("half"));
  card.click(card.view->dismissButton());
  EXPECT_TRUE(card.hidden());
  // The dismissal names the question the card stood at, not just the survey.
  EXPECT_EQ(card.model.reports.back(), "surveyDismissed s q1");
  EXPECT_EQ(card.view->index(), 0);
  EXPECT_EQ(card.view->text(), "half");

  // Hiding and showing again makes the card fetch anew. The fake offers the same survey, which is
  // reported as shown a second time and takes up the kept text.
  card.view->hide();
  card.view->show();
  EXPECT_EQ(card.model.surveyFetches, 2);
  EXPECT_EQ(card.model.reports.back(), "surveyShown s");
  EXPECT_EQ(card.view->answerField()->entry().text(), "half");
  EXPECT_TRUE(card.view->sendButton()->isEnabled());
}

TEST(SurveyCard, OneQuestionIsAnonymousWithoutACount) {
  Card card({survey("s", {question("q", Kind::open)})});
  EXPECT_EQ(card.view->countLine()->text(), "Answers are anonymous.");
}

TEST(SurveyCard, UsageOffNeverFetchesAndTurningItOnDoes) {
  Card card({survey("s", {question("q", Kind::open)})}, false);
  EXPECT_EQ(card.model.surveyFetches, 0);
  EXPECT_TRUE(card.hidden());
  card.model.setSharing(true, true);
  EXPECT_EQ(card.model.surveyFetches, 1);
  EXPECT_TRUE(card.view->survey());
  // Turning usage off takes away a survey already on screen, and does so without another fetch.
  card.model.setSharing(false, true);
  EXPECT_TRUE(card.hidden());
  EXPECT_EQ(card.model.surveyFetches, 1);
}

TEST(SurveyCard, OnlyTheNewestRunOfAViewStillOnScreenCounts) {
  Card card({});
  // Held from here on: the fetch made as the card was first shown has already been answered with
  // no surveys. Later fetches wait in heldSurveyFetches until the test calls them.
  card.model.holdFetches = true;
  card.model.setSharing(false, true);
  card.model.setSharing(true, true);
  ASSERT_EQ(card.model.heldSurveyFetches.size(), 1u);
  card.view->hide();
  card.view->show();
  ASSERT_EQ(card.model.heldSurveyFetches.size(), 2u);
  // Answered newest first: the older answer arrives last and must not replace "new".
  card.model.heldSurveyFetches[1]({survey("new", {question("q", Kind::open)})});
  card.model.heldSurveyFetches[0]({survey("old", {question("q", Kind::open)})});
  ASSERT_TRUE(card.view->survey());
  EXPECT_EQ(card.view->survey()->id, "new");

  card.view->hide();
  card.view->show();
  // The card goes off screen before the last held fetch is answered, so that answer must change
  // nothing.
  card.view->hide();
  card.model.heldSurveyFetches.back()({survey("gone", {question("q", Kind::open)})});
  EXPECT_EQ(card.view->survey()->id, "new") << "a card hidden meanwhile drops the answer";
}

TEST(SurveyCard, Pictures) {
  G::installWidgetLayer();
  const std::vector<std::string> options{"Exports", "Timeline", "Captions"};
  // An empty touch means the picture is taken of the question as it first appears.
  struct Case {
    QString name;
    beaconry::SurveyQuestion question;
    std::function<void(ZoetraSurveyCard&)> touch;
  };
  // The multiple case ticks the option at position 1, "Timeline"; the accent check at the end of
  // this test expects exactly that position.
  const Case cases[] = {
      {"open", question("q", Kind::open),
       [](ZoetraSurveyCard& card) { card.answerField()->entry().setText("Faster previews"); }},
      {"rating", question("q", Kind::rating, 10), {}},
      {"single", question("q", Kind::single, {}, options), {}},
      {"multiple", question("q", Kind::multiple, {}, options),
       [](ZoetraSurveyCard& card) { card.optionBoxes().at(1)->setOn(true); }},
  };
  for (const Case& c : cases) {
    FakeFeedbackModel model;
    // A copy, because the cases are const and the prompt is replaced by a sentence of realistic
    // length. Two more questions follow it so that the count line shows as well.
    beaconry::SurveyQuestion asked = c.question;
    asked.prompt = "How likely are you to recommend Zoetra to a friend who makes GIFs?";
    model.surveys = {survey("s", {asked, question("q2", Kind::open), question("q3", Kind::open)})};
    SCOPED_TRACE(c.name.toStdString());
    const auto make = [&] {
      // The card is also the timer's context object, so the touch is dropped if the card is
      // destroyed before the timer fires.
      auto* card = new ZoetraSurveyCard(model);
      // Shown with its backdrop: the touch comes once the card has fetched.
      QTimer::singleShot(0, card, [card, touch = c.touch] {
        // Without a survey the controls that the touch reaches for do not exist.
        if (touch && card->survey()) touch(*card);
      });
      return card;
    };
    savePictures(
        "survey-card-" + c.name, 552, make,
        [&](const QImage& picture, const QWidget& shown, const QWidget& backdrop) {
          const auto& card = static_cast<const ZoetraSurveyCard&>(shown);
          const auto* panel = card.findChild<GPanel*>();
          ASSERT_NE(panel, nullptr);
          ASSERT_NE(card.prompt(), nullptr);
          // The card's surface shows in its margin on every side.
          const QRect surface = testkit::areaIn(*panel, backdrop);
          const int middle = surface.height() / 2;
          // Negative offsets count back from the right and bottom edges. On a surface 500 wide, -7
          // is x 493, the mirror of 6 on the left.
          expectColourAt(picture, surface,
                         {{6, middle}, {-7, middle}, {surface.width() / 2, 5}, {surface.width() / 2, -6}},
                         G::palette().panel());
          // These three belong to every kind of question; the controls added below depend on the
          // kind and may be null or an empty list.
          std::vector<const QWidget*> written{card.prompt(), card.countLine(), card.dismissButton()};
          if (card.sendButton()) written.push_back(card.sendButton());
          if (card.answerField()) written.push_back(card.answerField());
          for (const GButton* button : card.optionButtons()) written.push_back(button);
          for (const GCheckbox* box : card.optionBoxes()) written.push_back(box);
          for (const QWidget* widget : written)
            EXPECT_TRUE(testkit::writtenIn(picture, testkit::areaIn(*widget, backdrop)))
                << widget->metaObject()->className() << " " << widget->accessibleName().toStdString();
          // Only the ticked option's box is filled with the accent.
          for (int index = 0; index < card.optionBoxes().size(); ++index)
            EXPECT_EQ(
                bool(testkit::showsColour(picture, testkit::areaIn(*card.optionBoxes().at(index), backdrop),
                                          G::palette().accent())),
                index == 1)
                << index;
        });
  }
}

}  // namespace
}  // namespace zoetra
