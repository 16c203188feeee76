/*
 * Checks how a prefix and a card number join into a printout's name, and how that name turns into
 * a file name.
 */
#include "uBdoPrintouts.h"
#include "uBdoWindowFixture.h"

namespace WASTRIX_TEST_UNIT {

namespace {

class BdoPrintouts : public TBdoWindowFixture {};

} // namespace

TEST_F(BdoPrintouts, PrintoutNamesCarryTheCardsCodeOnce) {
  // The code is dropped from the prefix only when the number repeats it as a whole: KPO before
  // KPOK/7/2026 stays, though the letters match. An empty number leaves the joining space, "KEO ".
  const struct {
    QString Prefix;
    QString Number;
    QString Name;
  } cases[] = {
      {QStringLiteral("KPO"), QStringLiteral("KPO/00001/2026"), QStringLiteral("KPO/00001/2026")},
      {QStringLiteral("Potwierdzenie KPO"), QStringLiteral("KPO/00001/2026"),
       QStringLiteral("Potwierdzenie KPO/00001/2026")},
      {QStringLiteral("KPO"), QStringLiteral("planowana"), QStringLiteral("KPO planowana")},
      {QStringLiteral("KPO"), QStringLiteral("KPOK/7/2026"), QStringLiteral("KPO KPOK/7/2026")},
      {QStringLiteral("KEOK"), QStringLiteral("KEOK/3/2026"), QStringLiteral("KEOK/3/2026")},
      {QStringLiteral("KEO"), QString(), QStringLiteral("KEO ")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BdoPrintoutName(c.Prefix, c.Number), c.Name) << c.Number.toStdString();
  // Slashes in the card number become underscores in the file name.
  EXPECT_EQ(PrintoutFileName(BdoPrintoutName(QStringLiteral("KPO"), QStringLiteral("KPO/00001/2026"))),
            u"KPO_00001_2026");
}

} // namespace WASTRIX_TEST_UNIT
