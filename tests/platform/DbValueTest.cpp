/*
 * Checks how values and SQL text cross between the program and a database: which named parameters
 * a statement holds, how C++ and QVariant values are sorted into a few types, and which
 * conversions back are exact enough to be allowed. Refused conversions are compared by their full
 * Polish message, so rewording one fails here too. The last test turns to connection options,
 * where the provider's name decides which lines count. The tests share no state.
 */
#include "uDbBackend.h"
#include "uDbTestKit.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace WASTRIX_TEST_UNIT {

using TestKit::RaisedMessage;

TEST(TDbSqlText, FindsNamedParametersOutsideLiteralsIdentifiersAndComments) {
  struct Case {
    const char16_t* Sql;
    QStringList Names;
  };
  // Names are compared without regard to case and the first spelling is kept, so :id, :ID and :Id
  // give the single name "id". A double or triple colon starts no parameter, and an unclosed
  // literal runs to the end of the text.
  const Case cases[] = {
      {u"SELECT * FROM t WHERE a = :a AND b = :B_2", {"a", "B_2"}},
      {u"UPDATE t SET x = :id WHERE y = :ID OR z = :Id", {"id"}},
      {u"SELECT ':no', \":no\", [:no], `:no` FROM t WHERE a = :yes", {"yes"}},
      {u"SELECT 'it''s :no' || :yes -- :no\n, /* :no */ :also", {"yes", "also"}},
      {u"SELECT geography::Point(:lat, :lon, 4326), a:::b", {"lat", "lon"}},
      {u"SELECT :zażółć, : alone", {"zażółć"}},
      {u"SELECT 'unclosed :no", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TDbSqlText(QString::fromUtf16(c.Sql)).ParamNames(), c.Names)
        << QString::fromUtf16(c.Sql).toStdString();

  // The callback gets the zero-based index of the distinct name, not of the occurrence: :x is 0,
  // :y is 1 and :X is 0 again, hence ?1, ?2, ?1.
  const TDbSqlText text(QStringLiteral("a = :x OR b = :y OR c = :X"));
  EXPECT_EQ(text.Rewritten([](int p) { return QStringLiteral("?%1").arg(p + 1); }),
            QStringLiteral("a = ?1 OR b = ?2 OR c = ?1"));
}

TEST(TDbValue, IntegersAreNormalisedByWidthAndSign) {
  EXPECT_EQ(TDbValue(std::int8_t(-5)).Type(), TDbValueType::Int32);
  EXPECT_EQ(TDbValue(std::uint16_t(65535)).Type(), TDbValueType::Int32);
  EXPECT_EQ(TDbValue(std::int32_t(-1)).Type(), TDbValueType::Int32);
  // 4000000000 is above 2147483647, the Int32 maximum, so unsigned 32-bit input has to widen to
  // keep its value.
  EXPECT_EQ(TDbValue(std::uint32_t(4000000000u)).Type(), TDbValueType::Int64);
  EXPECT_EQ(TDbValue(std::uint32_t(4000000000u)).AsInt64(), 4000000000LL);
  EXPECT_EQ(TDbValue(std::int64_t(1) << 40).Type(), TDbValueType::Int64);
  EXPECT_EQ(TDbValue(std::uint64_t(7)).AsInt64(), 7);
  // 2^63 is one more than a signed 64-bit integer holds; it must raise instead of wrapping to a
  // negative number.
  EXPECT_EQ(RaisedMessage([] { TDbValue(std::uint64_t(1) << 63); }),
            "Liczba 9223372036854775808 przekracza zakres liczb całkowitych bazy danych.");
  EXPECT_EQ(TDbValue(true).Type(), TDbValueType::Bool);
  EXPECT_TRUE(TDbValue(QDateTime()).IsNull());
  EXPECT_EQ(TDbValue("zażółć").AsText(), QStringLiteral("zażółć"));
}

TEST(TDbValue, ReadingConvertsOnlyWhereExact) {
  // Null reads as zero, empty text or an invalid date without raising, so a caller who must tell
  // null from zero has to ask IsNull.
  EXPECT_EQ(TDbValue().AsInt32(), 0);
  EXPECT_EQ(TDbValue().AsText(), QString());
  EXPECT_FALSE(TDbValue().AsDateTime().isValid());
  EXPECT_EQ(TDbValue(QStringLiteral("42")).AsInt32(), 42);
  EXPECT_EQ(TDbValue(3.0).AsInt64(), 3);
  EXPECT_EQ(TDbValue(qint64(1)).AsBool(), true);
  EXPECT_EQ(TDbValue(1.5).AsText(), QStringLiteral("1.5"));
  EXPECT_EQ(TDbValue(false).AsText(), QStringLiteral("0"));
  EXPECT_EQ(RaisedMessage([] { TDbValue(2.5).AsInt64(); }),
            "Wartości \"2.5\" z bazy danych nie można odczytać jako liczbę całkowitą.");
  // 2^40 fits Int64 but not Int32, so the narrower reading raises instead of cutting off the high
  // bits.
  EXPECT_EQ(RaisedMessage([] { TDbValue(qint64(1) << 40).AsInt32(); }),
            "Wartości \"1099511627776\" z bazy danych nie można odczytać jako liczbę całkowitą "
            "32-bitową.");
  EXPECT_EQ(RaisedMessage([] { TDbValue(QStringLiteral("5.03.2024")).AsDateTime(); }),
            "Wartości \"5.03.2024\" z bazy danych nie można odczytać jako datę i czas.");

  const QDateTime moment(QDate(2024, 3, 5), QTime(7, 8, 9, 10));
  // Milliseconds are padded to three digits, 10 becoming ".010", and the same text reads back to
  // the same moment.
  EXPECT_EQ(TDbValue(moment).AsText(), QStringLiteral("2024-03-05 07:08:09.010"));
  EXPECT_EQ(TDbValue(QStringLiteral("2024-03-05 07:08:09.010")).AsDateTime(), moment);
  EXPECT_EQ(TDbValue(QStringLiteral("2024-03-05 07:08:09")).AsDateTime(),
            QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
  // In turn: a day that does not exist, a T separator, missing seconds, a one-digit fraction and
  // hour 24.
  for (const char* bad : {"2024-02-30 00:00:00", "2024-03-05T07:08:09", "2024-03-05 07:08",
                          "2024-03-05 07:08:09.1", "2024-03-05 24:00:00"})
    EXPECT_FALSE(ParseDbDateTime(QString::fromLatin1(bad)).isValid()) << bad;
}

TEST(TDbValue, VariantsBecomeTypedValues) {
  using T = TDbValueType;
  struct Case {
    QVariant Variant;
    TDbValueType Type;
    const char* Text;
  };
  // The integer type follows the width of the source and not the value, so a qlonglong of -1 stays
  // Int64. A QString variant without a value counts as Null, and a bare date gets midnight as its
  // time.
  const Case cases[] = {
      {QVariant(), T::Null, ""},
      {QVariant(QMetaType::fromType<QString>()), T::Null, ""},
      {QVariant::fromValue<qint8>(-3), T::Int32, "-3"},
      {QVariant::fromValue<quint8>(200), T::Int32, "200"},
      {QVariant::fromValue<short>(-300), T::Int32, "-300"},
      {QVariant::fromValue<ushort>(65535), T::Int32, "65535"},
      {QVariant::fromValue<uint>(4000000000u), T::Int64, "4000000000"},
      {QVariant::fromValue<qlonglong>(-1), T::Int64, "-1"},
      {QVariant(true), T::Bool, "1"},
      {QVariant(2.5f), T::Double, "2.5"},
      {QVariant(QStringLiteral("x")), T::Text, "x"},
      {QVariant(QDate(2024, 1, 2)), T::DateTime, "2024-01-02 00:00:00.000"},
      {QVariant(QByteArray("ab")), T::Bytes, "ab"},
  };
  for (const Case& c : cases) {
    const TDbValue value = TDbValue::FromVariant(c.Variant);
    EXPECT_EQ(value.Type(), c.Type) << c.Variant.typeName();
    EXPECT_EQ(value.AsText().toStdString(), c.Text) << c.Variant.typeName();
  }
  EXPECT_EQ(RaisedMessage([] { TDbValue::FromVariant(QVariant(QStringList{"a"})); }),
            "Wartości typu QStringList nie można przekazać do bazy danych.");
}

TEST(TDbConnectSettings, OptionsOfTheProviderOrBare) {
  TDbConnectSettings settings;
  settings.Provider = QStringLiteral("SQLite");
  // The blank line is dropped, which leaves four options. The prefix and the name match in any
  // case, and the space before "=" is ignored while the one after it stays in the value.
  settings.Options = DbOptionLines(u"LockingMode=lmExclusive\r\n\r\nsqlite.lockingmode = lmNormal\n"
                                   u"SQL Server.Provider=prCompact\r\nFlag");
  EXPECT_EQ(settings.Options.size(), 4);
  EXPECT_EQ(settings.Option(u"LockingMode"), QStringLiteral(" lmNormal"));
  // Starts as true so that the next call has to clear it: the Provider line belongs to another
  // provider and must not be found.
  bool found = true;
  EXPECT_EQ(settings.Option(u"Provider", &found), QString());
  EXPECT_FALSE(found);
  // A name without "=" is present with an empty value, so only the flag tells it from a missing
  // option.
  EXPECT_EQ(settings.Option(u"Flag", &found), QString());
  EXPECT_TRUE(found);
}

} // namespace WASTRIX_TEST_UNIT
