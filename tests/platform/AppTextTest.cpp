/*
 * Pins down the text and number helpers by tables of inputs and exact results: trimming, casing,
 * Polish comparison, rounding, display patterns, machine numbers, log lines and plural forms. Most
 * tests are independent calls with no state between them. The exception is the process locale,
 * which one test changes and has to put back for those after it.
 */
#include "uAppFormat.h"
#include "uAppText.h"
#include "uPolishPlural.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

namespace WASTRIX_TEST_UNIT {

TEST(AppText, TrimmingRemovesControlCharactersAndBlanks) {
  EXPECT_EQ(TrimText(u"\t\r\n  abc \x01"), QStringLiteral("abc"));
  // A no-break space is not trimmed, although it looks like a blank: only ordinary blanks and
  // control characters go.
  EXPECT_EQ(TrimText(QStringLiteral("\u00A0abc\u00A0")), QStringLiteral("\u00A0abc\u00A0"));
  EXPECT_EQ(TrimLeftText(u"  a b  "), QStringLiteral("a b  "));
  EXPECT_EQ(TrimRightText(u"  a b  "), QStringLiteral("  a b"));
  EXPECT_EQ(TrimText(u"   "), QString());
}

TEST(AppText, CasingTouchesOnlyAtoZ) {
  // Polish letters keep their case here, unlike in PolishUpper, so the result does not depend on a
  // language.
  EXPECT_EQ(UpperAZ(u"ab-źż 12x"), QStringLiteral("AB-źż 12X"));
  EXPECT_EQ(LowerAZ(u"AB-ŹŻ{D}"), QStringLiteral("ab-ŹŻ{d}"));
}

TEST(AppText, PolishAccentsAndComparison) {
  // The é stays because it is not a Polish letter; only the accents of the Polish alphabet are
  // removed.
  EXPECT_EQ(RemovePolishAccents(u"Źdźbło ĄĆĘŁŃÓŚŹŻ é"), QStringLiteral("Zdzblo ACELNOSZZ é"));
  struct Case {
    const char16_t* A;
    const char16_t* B;
    bool IgnoreCase, IgnoreAccents;
    int Expected;
  };
  // Ł is a letter of its own after L, so "Lz" comes before "Ła" although z comes after a. Ignoring
  // accents reaches further than RemovePolishAccents does: café equals cafe here.
  const Case cases[] = {
      {u"ŁÓDŹ", u"łódź", false, false, 1}, {u"ŁÓDŹ", u"łódź", true, false, 0},
      {u"łódź", u"lodz", true, false, 1},  {u"ŁÓDŹ", u"lodz", true, true, 0},
      {u"L", u"Ł", false, false, -1},      {u"Ł", u"M", false, false, -1},
      {u"Lz", u"Ła", true, false, -1},     {u"café", u"cafe", true, true, 0},
      {u"a", u"b", false, false, -1},      {u"", u"", false, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComparePolish(c.A, c.B, c.IgnoreCase, c.IgnoreAccents), c.Expected)
        << QString::fromUtf16(c.A).toStdString() << " vs " << QString::fromUtf16(c.B).toStdString();
  EXPECT_EQ(PolishUpper(QStringLiteral("zażółć")), QStringLiteral("ZAŻÓŁĆ"));
  EXPECT_EQ(PolishLower(QStringLiteral("ŹDŹBŁO")), QStringLiteral("źdźbło"));
}

TEST(AppFormat, PinnedPolishSettingsAndHalfEvenRounding) {
  struct Case {
    double Value;
    int Decimals;
    bool Grouping;
    const char16_t* Text;
  };
  // A tie goes to the even digit: 0.00015 and 0.00025 both give 0,0002 at four places. A negative
  // value that rounds to zero loses its minus. Rounding comes before grouping, so 999.9995 carries
  // over to 1000,000 and gains a separator.
  const Case cases[] = {
      {1.23456, 4, false, u"1,2346"},
      {0.00005, 4, false, u"0,0000"},
      {0.00015, 4, false, u"0,0002"},
      {0.00025, 4, false, u"0,0002"},
      {-0.00001, 4, false, u"0,0000"},
      {-1.5, 0, false, u"-2"},
      {2.5, 0, false, u"2"},
      {1234567.891, 3, true, u"1\u00A0234\u00A0567,891"},
      {999.9995, 3, true, u"1\u00A0000,000"},
      {0, 2, false, u"0,00"},
      {-1234.5, 2, true, u"-1\u00A0234,50"},
      // Written in full longer than 64 characters.
      {-1e-70, 2, false, u"0,00"},
      {5e-324, 6, false, u"0,000000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatFixed(c.Value, c.Decimals, c.Grouping), QString::fromUtf16(c.Text)) << c.Value;
  EXPECT_DOUBLE_EQ(RoundHalfEven(0.00015, 4), 0.0002);
  // The double nearest to 2.675 lies slightly below it, so rounding its binary value would give
  // 2.67. The shortest decimal text is what counts: 2.675 is a tie between 2.67 and 2.68, and 8 is
  // even.
  EXPECT_DOUBLE_EQ(RoundHalfEven(2.675, 2), 2.68); // written as a tie, rounded to even
  // The extremes of a double write more digits than most values: the smallest
  // subnormal rounds to 0, the largest keeps every digit.
  EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::denorm_min(), 6), 0.0);
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::denorm_min(), 6), QStringLiteral("0,000000"));
  EXPECT_EQ(FormatFixed(-std::numeric_limits<double>::denorm_min(), 2), QStringLiteral("0,00"));
  EXPECT_EQ(RoundHalfEven(1e70, 4), 1e70);
  EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::max(), 2), std::numeric_limits<double>::max());
  EXPECT_EQ(FormatFixed(1e22, 1), QStringLiteral("10000000000000000000000,0"));
  // The 71 characters are a 1 followed by 70 zeros, with no decimal separator when no decimals are
  // asked for.
  EXPECT_EQ(FormatFixed(1e70, 0, false).size(), 71);
  EXPECT_EQ(AppFormatSettings().ShortDateFormat, QStringLiteral("dd.MM.yyyy"));
  // A number typed by the user may carry the same no-break spaces that FormatFixed puts between
  // groups, so a displayed value can be read back.
  EXPECT_EQ(*ParseUserNumber(u"1\u00A0234,5"), 1234.5);
  EXPECT_FALSE(ParseUserNumber(u"12a").has_value());
}

TEST(AppFormat, MachineNumbersIgnoreTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because the next setlocale call may overwrite the text behind the pointer.
  const std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "pl_PL.UTF-8"); // may be missing; C is the fallback
  EXPECT_EQ(MachineNumber(1.5, 4), QStringLiteral("1.5000"));
  EXPECT_EQ(MachineNumber(-0.00001, 4), QStringLiteral("0.0000"));
  EXPECT_EQ(MachineNumber(0.1), QStringLiteral("0.1"));
  // The value is above the 32-bit range, so a path through int would change it.
  EXPECT_EQ(MachineNumber(12345678901LL), QStringLiteral("12345678901"));
  EXPECT_EQ(*ParseMachineNumber(u"2.25"), 2.25);
  // The comma is refused even where the process locale uses it as the decimal separator, so a file
  // reads the same on each computer.
  EXPECT_FALSE(ParseMachineNumber(u"2,25").has_value());
  EXPECT_EQ(*ParseMachineInteger(u"-42"), -42);
  // The locale belongs to the whole process, so the tests after this one would otherwise run under
  // the changed one.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(AppFormat, DisplayPatterns) {
  struct Case {
    double Value;
    const char* Pattern;
    const char16_t* Text;
  };
  // A leading comma turns grouping on, and # drops zeros at the end: 1234 under ",0.####" loses
  // its separator too. The part after a semicolon formats negative values and brings its own sign,
  // so -5 under "0.0;(0.0)" becomes (5,0) without a minus. A value rounded to zero, such as
  // -0.001, shows none either.
  const Case cases[] = {
      {1234.5, ",0.00", u"1\u00A0234,50"},
      {1234.5, "0.0000", u"1234,5000"},
      {1234.5678, ",0.####", u"1\u00A0234,5678"},
      {1234.5, ",0.####", u"1\u00A0234,5"},
      {1234.0, ",0.####", u"1\u00A0234"},
      {1234567.4, ",0", u"1\u00A0234\u00A0567"},
      {-12.3, ",0.000;-,0.000", u"-12,300"},
      {-12.3, ",0.", u"-12"},
      {0, ",0.00", u"0,00"},
      {-0.001, ",0.00", u"0,00"},
      {5, "0.00 zł", u"5,00 zł"},
      {-5, "0.0;(0.0)", u"(5,0)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatFloatPattern(c.Value, QString::fromUtf8(c.Pattern)), QString::fromUtf16(c.Text))
        << c.Pattern << " " << c.Value;
}

TEST(AppText, ASentenceEndsWithOneFullStop) {
  EXPECT_EQ(Sentence(QStringLiteral("Dodano firmę Alfa")), u"Dodano firmę Alfa.");
  // The text already ends in the stop of an abbreviation, which serves as the end of the sentence
  // as well.
  EXPECT_EQ(Sentence(QStringLiteral("Dodano firmę Beta sp. z o.o.")), u"Dodano firmę Beta sp. z o.o.");
  EXPECT_EQ(Sentence(QString()), u".");
}

// What a log line holds of a text, and what is shown and logged of a text
// from outside.
TEST(AppText, OneLineAndOutsideTexts) {
  // This character lies beyond U+FFFF and takes two QChars, which the cutting checks below depend
  // on.
  const QString emoji = QStringLiteral("\U0001F600");
  const struct {
    QString Text;
    QString OneLine;
    QString Outside;
  } cases[] = {
      {QStringLiteral("Zażółć gęślą jaźń"), QStringLiteral("Zażółć gęślą jaźń"),
       QStringLiteral("Zażółć gęślą jaźń")},
      {QStringLiteral("a\r\nb"), QStringLiteral("a\\r\\nb"), QStringLiteral("a b")},
      {QStringLiteral("\tłącze\\serwer\x1B[31m"), QStringLiteral("\\tłącze\\serwer\\x1B[31m"),
       QStringLiteral("łącze\\serwer [31m")},
      {QStringLiteral("a\u2028b\u2029c\u0085d"), QStringLiteral("a\\u2028b\\u2029c\\x85d"),
       QStringLiteral("a b c d")},
      {QStringLiteral("\u202Etxt.exe\u202C\u2066\u2069\u061C\u200E\u200F"),
       QStringLiteral("\\u202Etxt.exe\\u202C\\u2066\\u2069\\u061C\\u200E\\u200F"), QStringLiteral("txt.exe")},
      {QStringLiteral("x\x7F\x01y"), QStringLiteral("x\\x7F\\x01y"), QStringLiteral("x y")},
      {QStringLiteral("  ") + emoji + QStringLiteral(" \r\n"),
       QStringLiteral("  ") + emoji + QStringLiteral(" \\r\\n"), emoji},
      {QString(), QString(), QString()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OneLineText(c.Text), c.OneLine) << c.Text.toStdString();
    EXPECT_EQ(OutsideText(c.Text), c.Outside) << c.Text.toStdString();
  }
  // Cut after its length, never inside a character, blanks taken first.
  EXPECT_EQ(OutsideText(QString(1000000, u'x')), QString(500, u'x'));
  // The five blanks in front do not use up the limit of 10, so ten letters remain.
  EXPECT_EQ(OutsideText(QStringLiteral("\r\n   ") + QString(600, u'x'), 10), QString(10, u'x'));
  // Nine letters and the two halves of the emoji make 11 units. A cut at 10 would leave half a
  // character, so the emoji goes as a whole and nine letters remain.
  EXPECT_EQ(OutsideText(QString(9, u'x') + emoji, 10), QString(9, u'x'));
  // Eight letters and the emoji fill the limit of 10 exactly, so the emoji stays and only the y is
  // cut.
  EXPECT_EQ(OutsideText(QString(8, u'x') + emoji + QStringLiteral("y"), 10), QString(8, u'x') + emoji);
  EXPECT_EQ(OutsideText(QString(10, u'x') + QStringLiteral("\r\n"), 10), QString(10, u'x'));
}

// Every count from 0 to 1,000 against the rule as a table of its endings.
TEST(AppText, ACountTakesThePolishFormOfItsNoun) {
  // Only 1 itself takes the singular, so 1001 has the form of 5. A negative count follows its
  // absolute value: -3 goes like 3.
  const struct {
    qint64 Count;
    const char16_t* Text;
  } cases[] = {{0, u"0 pozycji"},       {1, u"1 pozycję"},   {2, u"2 pozycje"},     {4, u"4 pozycje"},
               {5, u"5 pozycji"},       {11, u"11 pozycji"}, {12, u"12 pozycji"},   {14, u"14 pozycji"},
               {21, u"21 pozycji"},     {22, u"22 pozycje"}, {104, u"104 pozycje"}, {112, u"112 pozycji"},
               {1001, u"1001 pozycji"}, {-3, u"-3 pozycje"}};
  for (const auto& c : cases)
    EXPECT_EQ(PolishCount(c.Count, u"pozycję", u"pozycje", u"pozycji"), QString::fromUtf16(c.Text))
        << c.Count;
  for (qint64 n = 0; n <= 1000; ++n) {
    // For 112 the units are 2 but the tens digit is 1, so it takes the "many" form; 104 has units
    // 4 and tens 0 and takes "few".
    const qint64 units = n % 10, tens = n % 100 / 10;
    const char* expected = n == 1 ? "one" : (units >= 2 && units <= 4 && tens != 1) ? "few" : "many";
    EXPECT_EQ(PolishPlural(n, u"one", u"few", u"many"), QString::fromLatin1(expected)) << n;
  }
}

} // namespace WASTRIX_TEST_UNIT
