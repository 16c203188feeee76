/*
 * Pins how dates become text, above all which values count as no date and so give an empty string.
 */
#include "uAppDateText.h"

#include <gtest/gtest.h>

namespace WASTRIX_TEST_UNIT {

TEST(DateText, ZeroAndMissingDatesAreEmpty) {
  EXPECT_EQ(DateText(QDateTime()), QString());
  EXPECT_EQ(DateTimeText(QDateTime()), QString());
  EXPECT_EQ(DateText(QDate()), QString());
  // Midnight of this day is the zero value and is treated like a missing date.
  const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
  EXPECT_EQ(DateText(zero), QString());
  EXPECT_EQ(DateTimeText(zero), QString());
  // One millisecond is enough to count as a time, though the text still shows 00:00.
  EXPECT_EQ(DateTimeText(zero.addMSecs(1)), QStringLiteral("30.12.1899 00:00"));
}

TEST(DateText, ZeroDayKeepsItsTimeOnlyInDateTimeText) {
  const QDateTime noonOfZeroDay(QDate(1899, 12, 30), QTime(12, 0));
  EXPECT_EQ(DateText(noonOfZeroDay), QString());
  EXPECT_EQ(DateTimeText(noonOfZeroDay), QStringLiteral("30.12.1899 12:00"));
  // Midnight alone does not make a value empty; the day must be the zero day too.
  const QDateTime dayOne(QDate(1899, 12, 31), QTime(0, 0));
  EXPECT_EQ(DateText(dayOne), QStringLiteral("31.12.1899"));
  EXPECT_EQ(DateTimeText(dayOne), QStringLiteral("31.12.1899 00:00"));
}

TEST(DateText, ShortFormatsAndGivenSettings) {
  const QDateTime t(QDate(2026, 3, 7), QTime(9, 5, 42));
  EXPECT_EQ(DateText(t), QStringLiteral("07.03.2026"));
  EXPECT_EQ(DateTimeText(t), QStringLiteral("07.03.2026 09:05"));
  TFormatSettings iso;
  // Passed settings replace both default patterns, so seconds appear.
  iso.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
  iso.ShortTimeFormat = QStringLiteral("HH:mm:ss");
  EXPECT_EQ(DateTimeText(t, iso), QStringLiteral("2026-03-07 09:05:42"));
}

} // namespace WASTRIX_TEST_UNIT
