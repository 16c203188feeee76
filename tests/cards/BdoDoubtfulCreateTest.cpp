#include "uBdoDoubtfulCreate.h"
#include "uBdoWindowFixture.h"

namespace WASTRIX_TEST_UNIT {

namespace {

class BdoDoubtfulCreate : public TBdoWindowFixture {};

} // namespace

TEST_F(BdoDoubtfulCreate, TheResendQuestionSaysWhatTheUserCanDoFromTheEditor) {
  const QString question = BdoResendQuestion(QStringLiteral("Karta mogła zostać zapisana w BDO mimo błędu."));
  EXPECT_TRUE(question.startsWith(u"Karta mogła zostać zapisana w BDO mimo błędu. "));
  EXPECT_TRUE(question.contains(u"„Wyślij ponownie” wysyła jeszcze raz"));
  EXPECT_TRUE(question.contains(u"zostawia to okno otwarte ze wszystkim, co wpisano"));
  EXPECT_FALSE(question.contains(u"Sprawdź listę")) << "the list cannot be reached from the editor";
}

} // namespace WASTRIX_TEST_UNIT
