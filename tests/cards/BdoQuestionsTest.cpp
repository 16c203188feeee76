/*
 * Checks a confirmation answered by a preset value, which records the question, and one answered
 * in a dialog by a script.
 */
#include "uBdoQuestions.h"
#include "uBdoWindowFixture.h"
#include "uModalKit.h"

namespace WASTRIX_TEST_UNIT {

namespace {

class BdoQuestions : public TBdoWindowFixture {};

} // namespace

TEST_F(BdoQuestions, AFixedAnswerIsKeptAndTheAskedQuestionIsTheRegistersOwn) {
  QStringList asked;
  EXPECT_TRUE(BdoFixedConfirm(true, &asked)(QStringLiteral("Usunąć kartę?"), QStringLiteral("Usuń")));
  EXPECT_EQ(asked, QStringList{QStringLiteral("Usunąć kartę?")});
  // The script is set up before the call, since the answer must be waiting when the dialog opens.
  TestKit::TModalScript script;
  script.Answer(dbNo);
  EXPECT_FALSE(BdoAskConfirm()(QStringLiteral("Zatwierdzić kartę?"), QStringLiteral("Zatwierdź")));
  // Stops here on a wrong count, so Dialogs()[0] below exists.
  ASSERT_EQ(script.Dialogs().size(), 1);
  EXPECT_EQ(script.Dialogs()[0].Title, u"BDO");
  EXPECT_EQ(script.Dialogs()[0].Message, u"Zatwierdzić kartę?");
  EXPECT_TRUE(script.Dialogs()[0].Buttons.contains(QStringLiteral("Zatwierdź")));
}

} // namespace WASTRIX_TEST_UNIT
