/*
 * Exercises INI reading, name matching, writing and byte decoding on text held in memory. Parse
 * builds a TIniDocument that Find, Has and Value then query, while Ensure, Set and ToText go the
 * other way. SetIniValue is checked apart, since it edits the text itself and leaves the lines
 * around the value as they were.
 */
#include "uIniText.h"

#include <gtest/gtest.h>

namespace WASTRIX_TEST_UNIT {

TEST(IniText, LenientReading) {
  const QString text = QStringLiteral("orphan=1\r\n"
                                      "[ General ]\r\n"
                                      "; comment\r\n"
                                      "  Default =  Baza  \r\n"
                                      "\r\n"
                                      "[Connection:A]\n"
                                      "Password=a=b=c\n"
                                      "flag\n"
                                      "[connection:a]\n"
                                      "Password=ignored\n"
                                      "[B]\r"
                                      "k=v");
  const TIniDocument doc = TIniDocument::Parse(text);
  // orphan=1 stands before the first header and makes no section, and [connection:a] adds none to
  // [Connection:A], which leaves General, Connection:A and B.
  ASSERT_EQ(doc.Sections.size(), 3);
  EXPECT_EQ(doc.Sections[0].Name, QStringLiteral("General"));
  EXPECT_EQ(doc.Find(u"general")->Value(u"DEFAULT"), QStringLiteral("Baza"));
  const TIniSection* a = doc.Find(u"CONNECTION:A");
  ASSERT_TRUE(a);
  // The value starts after the first equals sign, and the first Password wins over the later one.
  EXPECT_EQ(a->Value(u"password"), QStringLiteral("a=b=c"));
  EXPECT_TRUE(a->Has(u"flag"));
  EXPECT_EQ(a->Value(u"flag", QStringLiteral("x")), QString());
  EXPECT_EQ(doc.Find(u"B")->Value(u"k"), QStringLiteral("v"));
}

TEST(IniText, NameKeysAreEqualExactlyForNamesThatMatchIgnoringCase) {
  // ß and SS must stay apart, as Qt compares by simple folding, while U+10400 and U+10428 are one
  // letter in two cases, stored as surrogate pairs. The last name is half a pair.
  const char16_t* const names[] = {u"Baza", u"BAZA", u"baza ",      u"Łódź",       u"łÓDŹ",  u"Lodz",
                                   u"ß",    u"SS",   u"\U00010400", u"\U00010428", u"\xd801"};
  for (const char16_t* a : names)
    for (const char16_t* b : names)
      EXPECT_EQ(TIniDocument::NameKey(a) == TIniDocument::NameKey(b),
                QStringView(a).compare(QStringView(b), Qt::CaseInsensitive) == 0)
          << QString::fromUtf16(a).toStdString() << " " << QString::fromUtf16(b).toStdString();
}

TEST(IniText, WritingAndBomDecoding) {
  TIniDocument doc;
  doc.Ensure(QStringLiteral("General")).Set(QStringLiteral("Default"), QStringLiteral("Ł"));
  doc.Ensure(QStringLiteral("general")).Set(QStringLiteral("x"), QStringLiteral("1"));
  EXPECT_EQ(doc.ToText(), QStringLiteral("[General]\r\nDefault=Ł\r\nx=1\r\n\r\n"));

  const QString sample = QStringLiteral("[Ł]\r\nk=ż");
  EXPECT_EQ(DecodeTextWithBom(QByteArray("\xEF\xBB\xBF") + sample.toUtf8()), sample);
  QByteArray le("\xFF\xFE"), be("\xFE\xFF");
  // Ł is U+0141, so it goes out as 41 01 in the little-endian copy and 01 41 in the big-endian
  // one.
  for (QChar c : sample) {
    le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
  }
  EXPECT_EQ(DecodeTextWithBom(le), sample);
  EXPECT_EQ(DecodeTextWithBom(be), sample);
  EXPECT_EQ(DecodeTextWithBom(sample.toUtf8()), sample);
  EXPECT_TRUE(HasControlCharacter(u"a\nb"));
  EXPECT_FALSE(HasControlCharacter(u"a b"));
}

TEST(IniText, SettingAValueKeepsEveryOtherLine) {
  // A new key goes after the last entry of the first matching section, ahead of a trailing
  // comment; an existing one is replaced where it stands, with the text's own line ends kept.
  const struct {
    const char* Before;
    const char* After;
  } cases[] = {
      {"", "[S]\r\nK=v\r\n\r\n"},
      {"; tylko komentarz", "; tylko komentarz\r\n\r\n[S]\r\nK=v\r\n\r\n"},
      {"k=przed\n[s]\n;c\n k = stara \n\n[T]\n", "k=przed\n[s]\n;c\nK=v\n\n[T]\n"},
      {"[S]\nA=1\n; koniec\n[S]\nK=powtórzona\n", "[S]\nA=1\nK=v\n; koniec\n[S]\nK=powtórzona\n"},
      {"[T]\r\nK=inna\r\n", "[T]\r\nK=inna\r\n\r\n[S]\r\nK=v\r\n\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SetIniValue(QString::fromUtf8(c.Before), u"S", QStringLiteral("K"), QStringLiteral("v")),
              QString::fromUtf8(c.After))
        << c.Before;
}

} // namespace WASTRIX_TEST_UNIT
