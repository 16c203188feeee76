/*
 * Checks how request bodies are written as JSON text, how members are read back from answers, and
 * how times pass between ISO text and local QDateTime values. Bodies are compared as whole
 * strings, so member order, number format and escaping all count, while the readers are given
 * hand-written JSON with duplicates, nulls and wrong types. The expected offsets rest on the
 * process running in the Warsaw time zone. Time zone, numeric locale and LOCPATH belong to the
 * whole process, so a test that changes one puts a value back for those that follow.
 */
#include "BdoServerFixture.h"
#include "uBdoJson.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace WASTRIX_TEST_UNIT {

namespace {

QString Text(const TBdoJsonObject& object) { return JsonText(object); }

// The process's time zone for the life of the object.
class TTimeZone {
public:
  // setenv alone may leave the C library with the zone it has already read; tzset makes it read TZ
  // again.
  explicit TTimeZone(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Sets Warsaw by name and not the value found at construction, because the other tests here
  // expect Warsaw's offsets.
  ~TTimeZone() {
    ::setenv("TZ", "Europe/Warsaw", 1);
    ::tzset();
  }
};

// Without a time spec QDateTime means local time, so the offset follows from the process's zone:
// in Warsaw 1 July 2024 12:00 is at +02:00 and 5 March 14:30 at +01:00.
QDateTime Local(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

} // namespace

TEST(BdoJson, TheWriterEscapesEverythingOutsidePrintableAscii) {
  TBdoJsonObject object;
  object.AddString("Tekst", QStringLiteral("a\"b\\c/d\te\u007f\u00e9\u017b\U0001F600\n"));
  // AddString writes a null string as "", while JsonAddText in the next test writes it as null.
  object.AddString("Pusty", QString());
  object.AddString("Za\u017c\u00f3\u0142\u0107", QStringLiteral("x")); // names too, when not ASCII
  EXPECT_EQ(
      Text(object),
      QStringLiteral(R"({"Tekst":"a\"b\\c/d\u0009e)") + QChar(0x7F) +
          QStringLiteral(R"(\u00E9\u017B\uD83D\uDE00\u000A","Pusty":"","Za\u017C\u00F3\u0142\u0107":"x"})"));
  EXPECT_EQ(JsonText(TBdoJsonObject()), QStringLiteral("{}"));
  // What we write, ordered JSON reads back unchanged.
  const TBdoJson back = TBdoJson::parse(Text(object).toStdString());
  EXPECT_EQ(JsonStr(back, "tekst"), QStringLiteral("a\"b\\c/d\te\u007f\u00e9\u017b\U0001F600\n"));
}

TEST(BdoJson, WritersOfRequestBodies) {
  TBdoJsonObject object;
  // Text keeps its outer blanks here. Callers that want "zmiana" from " zmiana " have to trim
  // before this point.
  JsonAddText(object, "Text", QStringLiteral(" x "));
  JsonAddText(object, "Empty", QString());
  // An id loses its blanks and braces and goes to lower case. What is left of " {} " after that is
  // empty, so the next line gives null.
  JsonAddId(object, "Id", QStringLiteral(" {0A1B2C3D-4E5F-6789-ABCD-EF0123456789} "));
  JsonAddId(object, "NoId", QStringLiteral(" {} "));
  JsonAddBool(object, "Yes", true);
  JsonAddMass(object, "Mass", 1.5);
  // Masses have exactly four decimals. This value lies halfway between two steps and comes out as
  // 1234.5678, not 1234.5679; the tiny negative one after it becomes 0.0000 with no minus sign.
  JsonAddMass(object, "Tie", 1234.56785);
  JsonAddMass(object, "Tiny", -0.00001);
  JsonAddMass(object, "Big", 12345678.9);
  JsonAddDateTime(object, "Time", Local(2024, 3, 5, 14, 30));
  JsonAddDateTime(object, "NoTime", QDateTime());
  // The last argument turns a zero into null. It touches zero alone: -42 with the same flag is
  // still written as -42.
  JsonAddInt(object, "Zero", 0, false);
  JsonAddInt(object, "NullZero", 0, true);
  JsonAddInt(object, "Number", -42, true);
  // AddNumber does not pad, so 12.5 stays 12.5 where JsonAddMass would write 12.5000.
  object.AddNumber("Pcb", 12.5);
  TBdoJsonArray codes;
  codes.AddString(QStringLiteral("PLANNED"));
  codes.AddInt(7);
  codes.AddObject(JsonPagination(3));
  object.AddArray("List", codes);
  object.AddArray("None", TBdoJsonArray());
  EXPECT_EQ(
      Text(object),
      QStringLiteral(R"({"Text":" x ","Empty":null,"Id":"0a1b2c3d-4e5f-6789-abcd-ef0123456789","NoId":null,)"
                     R"("Yes":true,"Mass":1.5000,"Tie":1234.5678,"Tiny":0.0000,"Big":12345678.9000,)"
                     R"("Time":"2024-03-05T14:30:00.000+01:00","NoTime":null,"Zero":0,"NullZero":null,)"
                     R"("Number":-42,"Pcb":12.5,"List":["PLANNED",7,{"Page":{"Index":3,"Size":50},)"
                     R"("Order":{"IsAscending":false}}],"None":[]})"));

  struct Case {
    TBdoTransportKinds Kinds;
    const char* Expected;
  };
  const Case cases[] = {
      // None ticked: the register keeps none, so none is sent.
      {{}, "{}"},
      {{btkRoad},
       R"({"IsRoadTransport":true,"IsRailTransport":false,"IsWaterTransport":false,"IsAirTransport":false,)"
       R"("IsOtherTransport":false,"OtherTransportDescription":null})"},
      {{btkRail, btkOther},
       R"({"IsRoadTransport":false,"IsRailTransport":true,"IsWaterTransport":false,"IsAirTransport":false,)"
       R"("IsOtherTransport":true,"OtherTransportDescription":"Barka rzeczna"})"},
      {{btkWater, btkAir},
       R"({"IsRoadTransport":false,"IsRailTransport":false,"IsWaterTransport":true,"IsAirTransport":true,)"
       R"("IsOtherTransport":false,"OtherTransportDescription":null})"},
  };
  // The description is passed in each case but comes out only where btkOther is in the set, as in
  // the rail case; the others must show null.
  for (const Case& c : cases) {
    TBdoJsonObject kinds;
    JsonAddTransportKinds(kinds, c.Kinds, QStringLiteral("Barka rzeczna"));
    EXPECT_EQ(Text(kinds), QString::fromLatin1(c.Expected));
  }
  TBdoJsonObject noDescription;
  JsonAddTransportKinds(noDescription, {btkOther}, QString());
  EXPECT_TRUE(Text(noDescription).endsWith(QStringLiteral(R"("OtherTransportDescription":null})")));
}

TEST(BdoJson, NumbersKeepTheDecimalPointUnderAPolishLocale) {
  // The Polish numeric category, built into a private folder.
  TTempDir dir;
  // The source defines the numeric category alone, so the decimal comma is what changes and no
  // other Polish setting gets in the way.
  TestKit::WriteFile(dir.File(QStringLiteral("source")), "LC_NUMERIC\ncopy \"pl_PL\"\nEND LC_NUMERIC\n");
  QProcess localedef;
  localedef.start(QStringLiteral("localedef"),
                  {QStringLiteral("-c"), QStringLiteral("-i"), dir.File(QStringLiteral("source")),
                   QStringLiteral("-f"), QStringLiteral("UTF-8"), dir.File(QStringLiteral("pl_PL.UTF-8"))});
  // This tells only that localedef ended, not that it succeeded. A failed build shows at setlocale
  // below, which prints the tool's error output.
  ASSERT_TRUE(localedef.waitForFinished(60000));
  // Copied into a string because the buffer setlocale returns may be overwritten by the next call
  // to it.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  ::setenv("LOCPATH", dir.Path().toLocal8Bit().constData(), 1);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "pl_PL.UTF-8"), nullptr)
      << "localedef: " << localedef.readAllStandardError().toStdString();
  // Without a comma in force the rest would pass and prove nothing.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");

  TBdoJsonObject object;
  JsonAddMass(object, "Mass", 1.5);
  object.AddNumber("Pcb", 12.25);
  const QString text = Text(object);
  // "3,75" must read as 0 even now, when the locale itself would accept the comma; the dot is the
  // only decimal mark taken.
  TBdoJson read = TBdoJson::parse(R"({"Number": 2.5, "Text": "3.75", "Comma": "3,75"})");
  const double number = JsonFloat(read, "Number"), fromText = JsonFloat(read, "Text"),
               comma = JsonFloat(read, "Comma");

  // All the values were worked out under the comma; the old locale returns before they are
  // compared and printed.
  std::setlocale(LC_NUMERIC, previous.c_str());
  ::unsetenv("LOCPATH");
  EXPECT_EQ(text, QStringLiteral(R"({"Mass":1.5000,"Pcb":12.25})"));
  EXPECT_EQ(number, 2.5);
  EXPECT_EQ(fromText, 3.75);
  EXPECT_EQ(comma, 0.0);
}

TEST(BdoJson, ReadersFindMembersIgnoringCaseWithNullAsAbsent) {
  // Names that differ only in case test which one wins. The first in document order does: "name"
  // gives "Pierwszy", and the null under "Missing" ends the search, so the later "missing" with
  // "x" is not used.
  const TBdoJson object = TBdoJson::parse(R"({
    "Name": "Pierwszy", "NAME": "Drugi", "Missing": null, "missing": "x",
    "Count": 12, "Float": 12.75, "Negative": -3.9, "Big": 12345678901, "Text": " 42 ", "Bad": "4x",
    "Yes": true, "No": false, "YesText": "true", "One": 1,
    "Object": {"Inner": "w"}, "List": [1, 2], "Mass": "1.5"
  })");
  EXPECT_EQ(JsonStr(object, "name"), QStringLiteral("Pierwszy"));
  EXPECT_EQ(JsonFind(object, "MISSING"), nullptr);
  EXPECT_EQ(JsonFind(object, "Nameless"), nullptr);
  EXPECT_EQ(JsonFind(nullptr, "Name"), nullptr);
  EXPECT_EQ(JsonFind(TBdoJson::array({1}), "Name"), nullptr);
  EXPECT_EQ(JsonStr(object, "count"), QStringLiteral("12"));
  EXPECT_EQ(JsonStr(object, "Float"), QStringLiteral("12.75"));
  EXPECT_EQ(JsonStr(object, "Yes"), QStringLiteral("true"));
  EXPECT_EQ(JsonStr(object, "Object"), QString());
  EXPECT_EQ(JsonStr(object, "List"), QString());

  EXPECT_EQ(JsonInt(object, "Count"), 12);
  // Fractions are cut towards zero: 12.75 gives 12 and -3.9 gives -3. A number too big for an int,
  // such as 12345678901, gives 0 and not a wrapped value, and so does text that is only partly a
  // number.
  EXPECT_EQ(JsonInt(object, "Float"), 12);
  EXPECT_EQ(JsonInt(object, "Negative"), -3);
  EXPECT_EQ(JsonInt(object, "Big"), 0);
  EXPECT_EQ(JsonInt(object, "Text"), 42);
  EXPECT_EQ(JsonInt(object, "Bad"), 0);
  EXPECT_EQ(JsonInt(object, "Yes"), 0);
  EXPECT_EQ(JsonInt(object, "Missing"), 0);
  EXPECT_EQ(JsonFloat(object, "Float"), 12.75);
  EXPECT_EQ(JsonFloat(object, "Count"), 12.0);
  EXPECT_EQ(JsonFloat(object, "Mass"), 1.5);
  EXPECT_EQ(JsonFloat(object, "Bad"), 0.0);
  EXPECT_TRUE(JsonBool(object, "yes"));
  EXPECT_FALSE(JsonBool(object, "No"));
  // Only a JSON true counts as true; the text "true" and the number 1 do not.
  EXPECT_FALSE(JsonBool(object, "YesText"));
  EXPECT_FALSE(JsonBool(object, "One"));
  ASSERT_NE(JsonObjectValue(object, "object"), nullptr);
  EXPECT_EQ(JsonStr(*JsonObjectValue(object, "object"), "inner"), QStringLiteral("w"));
  EXPECT_EQ(JsonObjectValue(object, "List"), nullptr);
  ASSERT_NE(JsonArrayValue(object, "list"), nullptr);
  EXPECT_EQ(JsonArrayValue(object, "list")->size(), 2u);
  EXPECT_EQ(JsonArrayValue(object, "Object"), nullptr);

  TBdoJson value;
  EXPECT_FALSE(ParseJson(QByteArray(), value));
  EXPECT_FALSE(ParseJson("{\"a\":", value));
  // A bare value is JSON too, so a successful parse does not promise an object and the caller must
  // check the type.
  EXPECT_TRUE(ParseJson(" \"tekst\" ", value));
  EXPECT_TRUE(value.is_string());
}

TEST(BdoJson, ErrorTextsOfOddValues) {
  EXPECT_EQ(JsonErrorText(TBdoJson(5)), QString());
  EXPECT_EQ(JsonErrorText(TBdoJson::parse(R"({"detail": " Szczegół ", "title": "Tytuł"})")),
            QStringLiteral("Szczegół"));
  // With none of the known message members present, the texts are gathered from all levels,
  // trimmed and joined by one blank, while null and true add nothing.
  EXPECT_EQ(JsonErrorText(TBdoJson::parse(R"({"a": ["x", {"b": " y "}], "c": null, "d": true})")),
            QStringLiteral("x y"));
  EXPECT_EQ(ErrorMessageFromBody(QStringLiteral(" 17 ")), QString());
  EXPECT_EQ(ErrorMessageFromBody(QStringLiteral(R"({"message": "  ", "ErrorMessage": "Drugi"})")),
            QStringLiteral("Drugi"));
  // A plain text is cut after 500 characters, never inside a character.
  const QString smile = QStringLiteral("\U0001F600");
  // The smile takes two UTF-16 units, the 500th and 501st. A cut at 500 would split the pair, so
  // the whole character goes and 499 letters remain.
  const QString cut = ErrorMessageFromBody(QString(499, QLatin1Char('a')) + smile + QStringLiteral("b"));
  EXPECT_EQ(cut, QString(499, QLatin1Char('a')));
  // Nesting past any sensible depth gives up instead of exhausting the stack.
  const int depth = 200000;
  const QString nested =
      QString(depth, QLatin1Char('[')) + QStringLiteral("\"x\"") + QString(depth, QLatin1Char(']'));
  EXPECT_EQ(ErrorMessageFromBody(nested), QString());
  EXPECT_EQ(ErrorMessageFromBody(QStringLiteral("[[[\"x\"]]]")), QStringLiteral("x"));
}

TEST(BdoJson, AnswersNestedPastTheLimitAreNotJson) {
  // For depth 2 and the object pieces this gives {"a":{"a":0}}, so depth counts the open brackets
  // around the zero.
  const auto nested = [](int depth, const char* open, const char* close) {
    QByteArray text;
    for (int i = 0; i < depth; ++i)
      text += open;
    text += "0";
    for (int i = 0; i < depth; ++i)
      text += close;
    return text;
  };
  TBdoJson value;
  EXPECT_TRUE(ParseJson(nested(MaxJsonDepth, "[", "]"), value));
  EXPECT_TRUE(ParseJson(nested(MaxJsonDepth, "{\"a\":", "}"), value));
  EXPECT_FALSE(ParseJson(nested(MaxJsonDepth + 1, "[", "]"), value));
  EXPECT_FALSE(ParseJson(nested(MaxJsonDepth + 1, "{\"a\":", "}"), value));
  // After a refusal the value is marked discarded; it does not keep the document parsed by the
  // earlier calls.
  EXPECT_TRUE(value.is_discarded());
  // Brackets inside strings, escaped quotes included, are text.
  const QByteArray text = "[\"\\\"" + QByteArray(MaxJsonDepth * 2, '[') + "\"]";
  // If the escaped quote were taken for the end of the string, the brackets after it would count
  // as twice the allowed depth and the text would be refused.
  ASSERT_TRUE(ParseJson(text, value));
  EXPECT_EQ(value.size(), 1u);
}

TEST(BdoJson, IsoTimesRoundTripInWarsawAcrossBothOffsets) {
  EXPECT_EQ(FormatIsoDateTime(Local(2024, 3, 5, 14, 30)), QStringLiteral("2024-03-05T14:30:00.000+01:00"));
  EXPECT_EQ(FormatIsoDateTime(Local(2024, 7, 1, 8, 5, 9, 7)),
            QStringLiteral("2024-07-01T08:05:09.007+02:00"));
  EXPECT_EQ(FormatIsoDateTime(QDateTime(QDate(2024, 7, 1), QTime(6, 5), Qt::UTC)),
            QStringLiteral("2024-07-01T08:05:00.000+02:00"));
  EXPECT_EQ(FormatIsoDateTime(QDateTime()), QString());
  // The set brackets both clock changes: 01:59:59.999 and 03:00 on 31 March are one millisecond
  // apart, and 02:30 on 27 October occurs twice, told apart by its offset alone.
  const char* const texts[] = {
      "2024-01-15T10:20:30.456+01:00", "2024-07-15T23:59:59.999+02:00", "2024-03-31T01:59:59.999+01:00",
      "2024-03-31T03:00:00.000+02:00", "2024-10-27T02:30:00.000+02:00", "2024-10-27T02:30:00.000+01:00",
      "2024-12-31T23:59:59.000+01:00", "2025-01-01T00:00:00.000+01:00",
  };
  for (const char* text : texts) {
    const QDateTime parsed = ParseIsoDateTime(QString::fromLatin1(text));
    ASSERT_TRUE(parsed.isValid()) << text;
    EXPECT_EQ(FormatIsoDateTime(parsed), QString::fromLatin1(text));
    EXPECT_EQ(ParseIsoDateTime(FormatIsoDateTime(parsed)), parsed) << text;
  }
  // The two 02:30 of the autumn change are an hour apart.
  EXPECT_EQ(ParseIsoDateTime(QStringLiteral("2024-10-27T02:30:00.000+02:00"))
                .secsTo(ParseIsoDateTime(QStringLiteral("2024-10-27T02:30:00.000+01:00"))),
            3600);
}

TEST(BdoJson, AZeroOffsetIsWrittenAsZ) {
  // Named so that it lives to the end of the test; an unnamed temporary would put Warsaw back
  // before the next line.
  TTimeZone utc("UTC");
  const QDateTime noon = Local(2024, 7, 1, 12, 0);
  EXPECT_EQ(noon.offsetFromUtc(), 0);
  EXPECT_EQ(FormatIsoDateTime(noon), QStringLiteral("2024-07-01T12:00:00.000Z"));
  EXPECT_EQ(ParseIsoDateTime(QStringLiteral("2024-07-01T12:00:00.000Z")), noon);
}

TEST(BdoJson, ParseIsoDateTimeReadsDatesTimesFractionsAndZones) {
  struct Case {
    const char* Text;
    QDateTime Local;
  };
  // A text with no zone is local, and one with a zone is converted: 08:30 at -05:00 is 13:30 UTC,
  // so 14:30 in Warsaw. Digits past the milliseconds are cut, so .1234567 becomes 123 ms, and a
  // bare date with Z is midnight UTC, 01:00 in Warsaw.
  const Case cases[] = {
      {"2024-03-05", Local(2024, 3, 5, 0, 0)},
      {"  2024-03-05\t", Local(2024, 3, 5, 0, 0)},
      {"2024-03-05T14:30", Local(2024, 3, 5, 14, 30)},
      {"2024-03-05t14:30:15", Local(2024, 3, 5, 14, 30, 15)},
      {"2024-03-05 14:30:15.5", Local(2024, 3, 5, 14, 30, 15, 500)},
      {"2024-03-05T14:30:15.1234567", Local(2024, 3, 5, 14, 30, 15, 123)},
      {"2024-03-05T14:30:15.", Local(2024, 3, 5, 14, 30, 15)},
      {"2024-03-05T13:30:00Z", Local(2024, 3, 5, 14, 30)},
      {"2024-07-05T12:30:00.250z", Local(2024, 7, 5, 14, 30, 0, 250)},
      {"2024-03-05T14:30Z", Local(2024, 3, 5, 15, 30)},
      {"2024-03-05T08:30:00-05:00", Local(2024, 3, 5, 14, 30)},
      {"2024-03-05T19:00:00+0530", Local(2024, 3, 5, 14, 30)},
      {"2024-03-05T16:30:00+03", Local(2024, 3, 5, 14, 30)},
      {"2024-03-05T14:30:00.000+01:00", Local(2024, 3, 5, 14, 30)},
      {"2024-03-05Z", Local(2024, 3, 5, 1, 0)},
  };
  for (const Case& c : cases) {
    const QDateTime parsed = ParseIsoDateTime(QString::fromLatin1(c.Text));
    EXPECT_EQ(parsed, c.Local) << c.Text << " gave " << S(parsed.toString(Qt::ISODateWithMs));
    // Equality of QDateTime compares instants, so a result left in UTC would pass the line above;
    // this one requires it to be local.
    EXPECT_EQ(parsed.timeSpec(), Qt::LocalTime) << c.Text;
  }
  // One bad part spoils the whole text: "14:6x" does not fall back to the date or the hour, and 30
  // February is not moved into March.
  const char* const invalid[] = {
      "2024-03-0",
      "202a-03-05",
      "2024-0b-05",
      "2024-02-30",
      "2024-13-01",
      "0000-01-01",
      "2024-03-05T24:00",
      "2024-03-05T14:6x",
      "2024-03-05T14:30:00+ab:00",
      "2024-03-05T14:30:00 UTC",
      "",
      "   ",
  };
  for (const char* text : invalid)
    EXPECT_FALSE(ParseIsoDateTime(QString::fromLatin1(text)).isValid()) << text;

  const TBdoJson object = TBdoJson::parse(R"({"When": "2024-03-05T13:30:00Z", "Never": 5})");
  EXPECT_EQ(JsonDateTime(object, "when"), Local(2024, 3, 5, 14, 30));
  EXPECT_FALSE(JsonDateTime(object, "Never").isValid());
}

} // namespace WASTRIX_TEST_UNIT
