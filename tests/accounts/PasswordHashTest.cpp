/*
 * Checks how passwords become stored text and are tested against it. The stored form has four
 * fields joined by dollar signs: scheme, iteration count, Base64 salt and Base64 key; a bare MD5
 * text of 32 hex digits is still accepted as an older form. FormatPasswordHash builds the text
 * from a given salt and count, HashPassword chooses both itself, ParsePasswordHash splits it, and
 * VerifyPassword derives again with the values found in it. PasswordNeedsRehash tells which stored
 * texts should be replaced after a successful login.
 */
#include "uTestKit.h"
#include "uUser.h"

#include <gtest/gtest.h>

namespace WASTRIX_TEST_UNIT {

namespace {

// Eight bytes is the shortest salt accepted; the tests below show seven being refused both when
// formatting and when parsing.
QByteArray Salt8() { return QByteArray("12345678"); }

} // namespace

// Pins the exact text for fixed inputs, so hashes already stored keep verifying. The non-ASCII
// letter in the password makes the result depend on how text is turned into bytes too.
TEST(PasswordHash, FixedSaltKnownAnswer) {
  // PBKDF2-HMAC-SHA256("Tajne hasło 1", "saltsaltsaltsalt", 1000, 32), computed
  // with an independent implementation.
  const QString hash =
      FormatPasswordHash(QStringLiteral("Tajne hasło 1"), QByteArray("saltsaltsaltsalt"), 1000);
  EXPECT_EQ(hash, QStringLiteral("pbkdf2-sha256$1000$c2FsdHNhbHRzYWx0c2FsdA==$"
                                 "vcozOqfxrZDyLg21Dch8feE+Rxpv/Goh/a9DCXKLfro="));
}

TEST(PasswordHash, NewHashesHaveTheStoredForm) {
  // Has to exist before the hashes are made, because the iteration count is written into each text
  // at that moment and the prefix check expects 600000.
  TRealIterations real;
  const QString a = HashPassword(QStringLiteral("zażółć"));
  const QString b = HashPassword(QStringLiteral("zażółć"));
  // 13 characters of scheme, 6 of count, 24 of salt, 44 of key and 3 dollar signs make 90.
  EXPECT_EQ(a.size(), 90);
  EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2-sha256$600000$")));
  // Each call draws a new salt, so equal passwords give different texts; both verify because the
  // salt is read back from the text.
  EXPECT_NE(a, b);
  EXPECT_TRUE(VerifyPassword(QStringLiteral("zażółć"), a));
  EXPECT_TRUE(VerifyPassword(QStringLiteral("zażółć"), b));
  EXPECT_FALSE(VerifyPassword(QStringLiteral("zazolc"), a));
  EXPECT_FALSE(PasswordNeedsRehash(a));
}

TEST(PasswordHash, EmptyPasswordIsRefusedButOldHashesStillVerify) {
  QString message;
  EXPECT_FALSE(ValidatePassword(QString(), message));
  EXPECT_EQ(message, QStringLiteral("Hasło nie może być puste."));
  // A single space counts as a password, and success must clear the message left by the refusal
  // above.
  EXPECT_TRUE(ValidatePassword(QStringLiteral(" "), message));
  EXPECT_TRUE(message.isEmpty());
  EXPECT_THROW(HashPassword(QString()), EUserError);
  // A stored hash of the empty password (key from the single byte 255).
  const QString stored = FormatPasswordHash(QString(), Salt8(), 1000);
  EXPECT_TRUE(VerifyPassword(QString(), stored));
  // The character with code 255 must not be taken for the single byte that stands for the empty
  // password.
  EXPECT_FALSE(VerifyPassword(QStringLiteral("\xff"), stored));
  EXPECT_EQ(DerivePasswordKey(QString(), Salt8(), 1000), DerivePasswordKey(QString(), Salt8(), 1000));
}

TEST(PasswordHash, LegacyMd5Form) {
  const QString md5 = LegacyPasswordHash(QStringLiteral("admin"));
  EXPECT_EQ(md5, QStringLiteral("21232f297a57a5a743894a0e4a801fc3"));
  EXPECT_TRUE(IsLegacyPasswordHash(md5));
  // Blanks around the stored text and upper-case hex digits are tolerated, but the password itself
  // stays case-sensitive.
  EXPECT_TRUE(VerifyPassword(QStringLiteral("admin"), QStringLiteral("  21232F297A57A5A743894A0E4A801FC3 ")));
  EXPECT_FALSE(VerifyPassword(QStringLiteral("Admin"), md5));
  // The old form is valid for logging in and at the same time due for replacement; the two answers
  // are independent.
  EXPECT_TRUE(PasswordNeedsRehash(md5));
  EXPECT_TRUE(IsValidPasswordHash(md5));
  // Still 32 characters, but the last one is g, so length alone must not make it a legacy hash.
  const QString notHex = QStringLiteral("21232f297a57a5a743894a0e4a801fcg");
  EXPECT_FALSE(IsLegacyPasswordHash(notHex));
  EXPECT_FALSE(IsValidPasswordHash(notHex));
  EXPECT_FALSE(VerifyPassword(QStringLiteral("admin"), notHex));
}

TEST(PasswordHash, MalformedStoredTexts) {
  const QString good = FormatPasswordHash(QStringLiteral("x"), Salt8(), 1000);
  const QStringList parts = good.split(QLatin1Char('$'));
  // Seven bytes of salt and 31 of key are each one short. Both are proper Base64, so the decoded
  // length is what has to be rejected.
  const QString b64salt7 = QString::fromLatin1(QByteArray("1234567").toBase64());
  const QString b64key31 = QString::fromLatin1(QByteArray(31, 'k').toBase64());
  const QString b64key32 = parts[3];
  const QString b64salt8 = parts[2];
  // Each entry but the empty one spoils a single thing in a good text: case of the scheme, number
  // of fields, count, salt or key. The counts 999 and 10000001 lie just outside the range, and
  // +1000 shows that a sign is refused even though the value would fit.
  const QStringList malformed = {
      QStringLiteral("PBKDF2-SHA256$1000$") + b64salt8 + QLatin1Char('$') + b64key32,
      good + QStringLiteral("$extra"),
      QStringLiteral("pbkdf2-sha256$999$") + b64salt8 + QLatin1Char('$') + b64key32,
      QStringLiteral("pbkdf2-sha256$10000001$") + b64salt8 + QLatin1Char('$') + b64key32,
      QStringLiteral("pbkdf2-sha256$1000$") + b64salt7 + QLatin1Char('$') + b64key32,
      QStringLiteral("pbkdf2-sha256$1000$") + b64salt8 + QLatin1Char('$') + b64key31,
      QStringLiteral("pbkdf2-sha256$1000$@@@@$") + b64key32,
      QStringLiteral("pbkdf2-sha256$+1000$") + b64salt8 + QLatin1Char('$') + b64key32,
      QString(),
  };
  for (const QString& text : malformed) {
    TPasswordHashParts p;
    EXPECT_FALSE(ParsePasswordHash(text, p)) << text.toStdString();
    EXPECT_FALSE(IsValidPasswordHash(text)) << text.toStdString();
    EXPECT_FALSE(VerifyPassword(QStringLiteral("x"), text)) << text.toStdString();
    // An unreadable text asks for a rehash, but as it never verifies it cannot open an account.
    EXPECT_TRUE(PasswordNeedsRehash(text)) << text.toStdString();
  }
  TPasswordHashParts p;
  EXPECT_TRUE(ParsePasswordHash(QStringLiteral(" ") + good + QStringLiteral(" "), p));
  EXPECT_EQ(p.Iterations, 1000u);
  // The upper bound itself is allowed. It is only parsed, since verifying would mean running ten
  // million iterations.
  EXPECT_TRUE(ParsePasswordHash(
      QStringLiteral("pbkdf2-sha256$10000000$") + b64salt8 + QLatin1Char('$') + b64key32, p));
}

TEST(PasswordHash, RehashRulesFollowTheIterationCount) {
  TRealIterations real;
  const QString low = FormatPasswordHash(QStringLiteral("pw"), Salt8(), 1000);
  EXPECT_TRUE(VerifyPassword(QStringLiteral("pw"), low));
  EXPECT_TRUE(PasswordNeedsRehash(low));
  // The count decides; the key is not derived for the test.
  TPasswordHashParts p;
  ASSERT_TRUE(ParsePasswordHash(low, p));
  // The salt and key fields with their dollar signs, to be put behind another count. Such texts
  // would not verify, but the rehash rule reads only the count: 500000 is below 600000 and due,
  // while 700000 is stronger and left alone.
  const QString rest = QLatin1Char('$') + QString::fromLatin1(p.Salt.toBase64()) + QLatin1Char('$') +
                       QString::fromLatin1(p.Key.toBase64());
  EXPECT_TRUE(PasswordNeedsRehash(QStringLiteral("pbkdf2-sha256$500000") + rest));
  EXPECT_FALSE(PasswordNeedsRehash(QStringLiteral("pbkdf2-sha256$700000") + rest));
}

TEST(PasswordHash, FormatRefusesBadArguments) {
  // 999 and 10000001 are the nearest counts outside the range; a salt that is too short raises a
  // different exception type.
  EXPECT_THROW(FormatPasswordHash(QStringLiteral("x"), Salt8(), 999), EArgumentOutOfRangeException);
  EXPECT_THROW(FormatPasswordHash(QStringLiteral("x"), Salt8(), 10000001), EArgumentOutOfRangeException);
  EXPECT_THROW(FormatPasswordHash(QStringLiteral("x"), QByteArray("1234567"), 1000), EArgumentException);
  try {
    FormatPasswordHash(QStringLiteral("x"), Salt8(), 5);
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Liczba iteracji PBKDF2 musi być w zakresie 1000..10000000."));
  }
}

TEST(PasswordHash, SameBytesComparesWholeArrays) {
  EXPECT_TRUE(SameBytes(QByteArray("abc"), QByteArray("abc")));
  EXPECT_FALSE(SameBytes(QByteArray("abc"), QByteArray("abd")));
  // A common beginning is not enough: arrays of different length are unequal, while two empty ones
  // are equal.
  EXPECT_FALSE(SameBytes(QByteArray("abc"), QByteArray("ab")));
  EXPECT_TRUE(SameBytes(QByteArray(), QByteArray()));
}

} // namespace WASTRIX_TEST_UNIT
