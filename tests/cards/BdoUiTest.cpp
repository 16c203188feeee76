#include "uAppCodeForm.h"
#include "uBdoUi.h"
#include "uBdoWindowFixture.h"

namespace WASTRIX_TEST_UNIT {

namespace {

class BdoUi : public TBdoWindowFixture {};

} // namespace

TEST_F(BdoUi, AnErrorLeftByAnEarlierCallGoesWithTheNextSuccess) {
  TAppCodeForm form(nullptr, QStringLiteral("Karty"), QString());
  EXPECT_FALSE(RunBdoCall(
      &form, [] { throw EBdoError(QStringLiteral("Nie udało się otworzyć wydruku.")); }, QString()));
  EXPECT_TRUE(form.StatusIsError());
  EXPECT_TRUE(RunBdoCall(
      &form, [] {}, QString()));
  EXPECT_TRUE(form.StatusText().isEmpty());
  EXPECT_FALSE(form.StatusIsError());

  // A message the call itself puts there stays.
  EXPECT_FALSE(RunBdoCall(
      &form, [] { throw EBdoError(QStringLiteral("Błąd pierwszy.")); }, QString()));
  EXPECT_TRUE(RunBdoCall(
      &form, [&] { form.SetStatus(QStringLiteral("Lista skrócona."), false); }, QString()));
  EXPECT_EQ(form.StatusText(), u"Lista skrócona.");
}

// An incomplete count line says so before the count, so a line cut in a
// narrow pane still shows it, and it is a warning, not a plain result; the
// result of a command stays first.

} // namespace WASTRIX_TEST_UNIT
