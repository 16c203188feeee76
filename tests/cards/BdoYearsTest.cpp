/*
 * Checks the year list, the year combo and the texts for money and mass. The combo is filled
 * several times in a row, so each fill must also replace the items and selection of the one
 * before.
 */
#include "uBdo.h"
#include "uBdoWindowFixture.h"
#include "uBdoYears.h"

#include <QComboBox>

namespace WASTRIX_TEST_UNIT {

namespace {

class BdoYears : public TBdoWindowFixture {};

} // namespace

TEST_F(BdoYears, YearsAndMoney) {
  EXPECT_EQ(BdoYearItems(2026, true),
            (QStringList{QStringLiteral("Wszystkie lata"), QStringLiteral("2027"), QStringLiteral("2026"),
                         QStringLiteral("2025"), QStringLiteral("2024"), QStringLiteral("2023"),
                         QStringLiteral("2022"), QStringLiteral("2021"), QStringLiteral("2020")}));
  // The list would start at 2019, below its last year 2020, so only the entry for all years
  // remains.
  EXPECT_EQ(BdoYearItems(2018, true), QStringList{QStringLiteral("Wszystkie lata")});
  EXPECT_TRUE(BdoYearItems(2018, false).isEmpty());
  QComboBox combo;
  int changes = 0;
  // Counts signals across all four fills; none may be sent.
  QObject::connect(&combo, &QComboBox::currentIndexChanged, [&] { ++changes; });
  FillBdoYearCombo(&combo, 2026, true, 2026);
  EXPECT_EQ(combo.currentIndex(), 2);
  EXPECT_EQ(SelectedBdoYear(&combo), 2026);
  FillBdoYearCombo(&combo, 2026, false, 2025);
  EXPECT_EQ(combo.currentText(), u"2025");
  FillBdoYearCombo(&combo, 2026, true, 0);
  EXPECT_EQ(SelectedBdoYear(&combo), 0);
  // An unknown year falls back to the first item.
  FillBdoYearCombo(&combo, 2026, false, 1999);
  EXPECT_EQ(SelectedBdoYear(&combo), 2027);
  EXPECT_EQ(changes, 0);

  // An exact tie in the third decimal, which ends in the even digit 2.
  EXPECT_EQ(FormatBdoMoney(1234567.125, true), QStringLiteral("1\u00A0234\u00A0567,12 zł"));
  EXPECT_EQ(FormatBdoMoney(-0.5, false), u"-0,50");
  EXPECT_EQ(FormatBdoMass(1.23456, true), u"1,2346 Mg");
}

} // namespace WASTRIX_TEST_UNIT
