/*
 * Pins the byte layout of encrypted containers, the errors for damaged or foreign data, and the
 * derivation of keys from a secret. The tests seal data with TFileEncryption, change single bytes
 * or header fields, and compare the message that Decrypt raises. A container holds a 4-byte mark,
 * a version byte, a 4-byte iteration count, a 16-byte salt, a 12-byte nonce and a 16-byte tag, 53
 * bytes in all, followed by the encrypted data. Derived keys are kept between calls, so the test
 * that counts derivations first has to forget them.
 */
#include "uFileEncryption.h"
#include "uInstallationSettings.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

namespace WASTRIX_TEST_UNIT {

namespace {

// Bytes 0 to 31. The first one is zero, so code that took the secret for a zero-terminated string
// would see it as empty.
const QByteArray Secret = [] {
  QByteArray s;
  for (int i = 0; i < 32; ++i)
    s.append(char(i));
  return s;
}();

// Gives count consecutive byte values: Range(0x10, 16) is 0x10 to 0x1f, the salt that can be seen
// in the golden container.
QByteArray Range(int from, int count) {
  QByteArray out;
  for (int i = 0; i < count; ++i)
    out.append(char(from + i));
  return out;
}

// Catches only EFileEncryption, so an exception of another type still fails the test. The text
// returned when nothing is raised equals none of the expected messages, so a missing error is
// noticed too.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EFileEncryption& e) {
    return e.Message().toStdString();
  }
  return "<no exception>";
}

const char* const NotContainer = "Dane nie są zaszyfrowane lub mają nieprawidłowy format.";
const char* const BadHeader = "Nieprawidłowy nagłówek danych zaszyfrowanych.";
const char* const TagMismatch =
    "Nie można odszyfrować danych: plik jest uszkodzony, został zmodyfikowany lub klucz jest nieprawidłowy.";

// A container sealed under a reference implementation of the same layout.
const QByteArray Golden = QByteArray::fromHex(
    "5659584501a0860100101112131415161718191a1b1c1d1e1fa0a1a2a3a4a5a6a7a8a9aaab63b36656811ddd"
    "64857b7b03f3ee0e864a6051c46845da07d4dc5e1d3795b602cb7158436466df2c46aa");
// The Polish letters take two bytes each in UTF-8, so these 17 characters become 26 bytes and the
// golden container has 53 + 26 = 79.
const QString GoldenText = QStringLiteral("Zażółć gęślą jaźń");

// Writes the count into bytes 5 to 8, lowest byte first: 100000 is 0x000186a0 and becomes a0 86 01
// 00. The container is passed by value, so Golden stays as it is.
QByteArray WithIterations(QByteArray container, quint32 count) {
  for (int i = 0; i < 4; ++i)
    container[5 + i] = char((count >> (8 * i)) & 0xff);
  return container;
}

} // namespace

// With salt, nonce and count given, the output is repeatable and can be compared byte for byte.
// Decrypting the golden bytes checks the other direction, so a matching change to both sides of
// the layout would still be caught.
TEST(TFileEncryption, GoldenContainerPinsTheLayout) {
  const QByteArray sealed = TFileEncryption::EncryptWithParameters(GoldenText.toUtf8(), Secret,
                                                                   Range(0x10, 16), Range(0xa0, 12), 100000);
  EXPECT_EQ(sealed.toHex(), Golden.toHex());
  EXPECT_EQ(QString::fromUtf8(TFileEncryption::Decrypt(Golden, Secret)), GoldenText);
}

TEST(TFileEncryption, RoundTripUsesFreshSaltAndNonce) {
  // Stays alive until the end of the test, which expects the count of 600000 in the header.
  TRealIterations real;
  const QByteArray data("connection list");
  const QByteArray a = TFileEncryption::Encrypt(data, Secret);
  const QByteArray b = TFileEncryption::Encrypt(data, Secret);
  // Data and secret are the same, so the difference can come only from a new salt and nonce in
  // each call.
  EXPECT_NE(a, b);
  // The encrypted part is as long as the data: 15 bytes here, so 68 in all.
  EXPECT_EQ(a.size(), 53 + data.size());
  EXPECT_EQ(a.left(5), QByteArray("VYXE\x01"));
  EXPECT_EQ(a.mid(5, 4), QByteArray::fromHex("c0270900")); // 600000 little-endian
  EXPECT_EQ(TFileEncryption::Decrypt(a, Secret), data);
  EXPECT_EQ(TFileEncryption::Decrypt(b, Secret), data);
}

TEST(TFileEncryption, EmptyPlaintextGivesSmallestContainer) {
  const QByteArray sealed = TFileEncryption::Encrypt(QByteArray(), Secret);
  ASSERT_EQ(sealed.size(), 53);
  EXPECT_TRUE(TFileEncryption::IsEncrypted(sealed));
  EXPECT_TRUE(TFileEncryption::Decrypt(sealed, Secret).isEmpty());
  // With 52 bytes even an empty text does not fit, so the length alone rules it out.
  EXPECT_FALSE(TFileEncryption::IsEncrypted(sealed.left(52)));
  EXPECT_EQ(MessageOf([&] { TFileEncryption::Decrypt(sealed.left(52), Secret); }), NotContainer);
  // Long enough at 60 bytes, but without the mark at the start, so length is not the only
  // condition.
  EXPECT_EQ(MessageOf([&] { TFileEncryption::Decrypt(QByteArray(60, 'x'), Secret); }), NotContainer);
}

TEST(TFileEncryption, AlteredBytesAreRefused) {
  // One flipped byte at the edges of every field: header fields that leave
  // their range have their own message, everything else fails the tag.
  struct Case {
    int Offset;
    const char* Expected;
  };
  // The last byte of the encrypted data, offset 78 in the 79-byte container.
  const int last = static_cast<int>(Golden.size()) - 1;
  // Each case flips the lowest bit. At offset 4 that turns version 1 into 0. Offset 8 is the top
  // byte of the count, so 100000 grows by 16777216 and leaves the allowed range. Salt and nonce
  // have no invalid values, so a change there is seen only when the tag is checked.
  const Case cases[] = {
      {0, NotContainer}, {3, NotContainer}, {4, "Nieobsługiwana wersja formatu szyfrowania: 0."},
      {8, BadHeader},    {9, TagMismatch},  {24, TagMismatch},
      {25, TagMismatch}, {36, TagMismatch}, {37, TagMismatch},
      {52, TagMismatch}, {53, TagMismatch}, {last, TagMismatch},
  };
  for (const Case& c : cases) {
    QByteArray altered = Golden;
    altered[c.Offset] = char(altered[c.Offset] ^ 0x01);
    EXPECT_EQ(MessageOf([&] { TFileEncryption::Decrypt(altered, Secret); }), c.Expected)
        << "byte " << c.Offset;
  }
}

TEST(TFileEncryption, VersionAndIterationBounds) {
  QByteArray v2 = Golden;
  v2[4] = 2;
  EXPECT_EQ(MessageOf([&] { TFileEncryption::Decrypt(v2, Secret); }),
            "Nieobsługiwana wersja formatu szyfrowania: 2.");
  // One below the smallest allowed count. Both limits are inclusive, as the calls with 100000 and
  // 2000000 below show.
  EXPECT_EQ(MessageOf([&] { TFileEncryption::Decrypt(WithIterations(Golden, 99999), Secret); }), BadHeader);
  // A count far past what the program writes costs seconds before the error.
  for (std::uint32_t count : {2000001u, 10000000u, 0xffffffffu})
    EXPECT_EQ(MessageOf([&] { TFileEncryption::Decrypt(WithIterations(Golden, count), Secret); }), BadHeader)
        << count;
  // 100,000 is the golden container's own count; 2,000,000 passes the header
  // check and then fails only on the tag (one derivation of that size).
  EXPECT_NO_THROW(TFileEncryption::Decrypt(WithIterations(Golden, 100000), Secret));
  EXPECT_EQ(MessageOf([&] { TFileEncryption::Decrypt(WithIterations(Golden, 2000000), Secret); }),
            TagMismatch);
}

// A different secret cannot be told apart from damaged data, which is why the message names both
// causes.
TEST(TFileEncryption, OtherSecretFailsTheTag) {
  QByteArray other = Secret;
  other[0] = 'x';
  EXPECT_EQ(MessageOf([&] { TFileEncryption::Decrypt(Golden, other); }), TagMismatch);
}

TEST(TFileEncryption, PrimitivesCheckTheirArguments) {
  EXPECT_TRUE(TFileEncryption::RandomBytes(0).isEmpty());
  // A negative size is treated like zero and gives an empty array, not an error.
  EXPECT_TRUE(TFileEncryption::RandomBytes(-5).isEmpty());
  EXPECT_EQ(TFileEncryption::RandomBytes(33).size(), 33);
  EXPECT_EQ(MessageOf([] { TFileEncryption::Pbkdf2Sha256({}, "s", 1, 32); }),
            "Sekret szyfrowania nie może być pusty.");
  // Both the count and the size are zero here, and the message is about the count, so the count is
  // checked first.
  EXPECT_EQ(MessageOf([] { TFileEncryption::Pbkdf2Sha256("p", "s", 0, 0); }),
            "Liczba iteracji PBKDF2 musi być większa od zera.");
  EXPECT_EQ(MessageOf([] { TFileEncryption::Pbkdf2Sha256("p", "s", 1, 0); }),
            "Długość klucza PBKDF2 musi być większa od zera.");
  // An empty salt is accepted, unlike an empty secret.
  EXPECT_EQ(TFileEncryption::Pbkdf2Sha256("p", QByteArray(), 1, 16).size(), 16);
  EXPECT_EQ(MessageOf([] { TFileEncryption::Encrypt("x", QByteArray()); }),
            "Sekret szyfrowania nie może być pusty.");
}

// SHA-256 gives 32 bytes per block, so the cases with 64 bytes also check that a second block is
// derived and joined to the first.
TEST(TFileEncryption, Pbkdf2KnownAnswers) {
  // RFC 7914, section 11, and the widely published PBKDF2-HMAC-SHA256 vectors.
  struct Case {
    const char* Password;
    const char* Salt;
    quint32 Iterations;
    int Size;
    const char* Hex;
  };
  const Case cases[] = {
      {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef3"
       "17c71b845b1e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000, 64,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b31"
       "76a272bdebba1d078478f62b397f33c8d"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TFileEncryption::Pbkdf2Sha256(c.Password, c.Salt, c.Iterations, c.Size).toHex(),
              QByteArray(c.Hex))
        << c.Password << " " << c.Iterations;
}

// A key once derived in the run for a secret, salt and count is not derived
// again: a second read of a file, and the read of a file just written, take
// the kept key; another secret or another salt derives its own, and the
// latest eight keys are kept.
TEST(TFileEncryption, AKeyDerivedInTheRunIsNotDerivedAgain) {
  TFileEncryption::ForgetKeys();
  const QByteArray other(32, 'b');
  // The counter runs on through the whole program, and ForgetKeys does not set it back, so the
  // test counts from this value.
  const std::uint64_t start = TFileEncryption::Derivations();
  const auto derived = [start] { return TFileEncryption::Derivations() - start; };
  const QByteArray sealed = TFileEncryption::Encrypt("dane", Secret);
  EXPECT_EQ(derived(), 1u);
  EXPECT_EQ(TFileEncryption::Decrypt(sealed, Secret), "dane");
  EXPECT_EQ(TFileEncryption::Decrypt(sealed, Secret), "dane");
  EXPECT_EQ(derived(), 1u);
  EXPECT_EQ(MessageOf([&] { TFileEncryption::Decrypt(sealed, other); }), TagMismatch);
  // The key of the other secret is kept even though the tag failed, so the second failing attempt
  // costs no new derivation.
  EXPECT_EQ(MessageOf([&] { TFileEncryption::Decrypt(sealed, other); }), TagMismatch);
  EXPECT_EQ(derived(), 2u);
  const QByteArray second = TFileEncryption::Encrypt("inne", Secret);
  EXPECT_EQ(derived(), 3u);
  EXPECT_EQ(TFileEncryption::Decrypt(second, Secret), "inne");
  EXPECT_EQ(derived(), 3u);

  // Each call has a new salt and so a new key: 3 + 8 = 11 derivations. The eight new keys fill the
  // store and push out the one for sealed, so reading it again makes 12.
  for (int i = 0; i < 8; ++i)
    TFileEncryption::Encrypt("kolejny", Secret);
  EXPECT_EQ(derived(), 11u);
  EXPECT_EQ(TFileEncryption::Decrypt(sealed, Secret), "dane");
  EXPECT_EQ(derived(), 12u);
  TFileEncryption::ForgetKeys();
  EXPECT_EQ(TFileEncryption::Decrypt(sealed, Secret), "dane");
  EXPECT_EQ(derived(), 13u);
}

TEST(TFileEncryption, OneArgumentFormsUseTheInstallationSecret) {
  const QByteArray sealed = TFileEncryption::Encrypt("abc");
  EXPECT_EQ(TFileEncryption::Decrypt(sealed), QByteArray("abc"));
  // Decrypting with the installation secret passed in shows that the short forms use that same
  // secret, and not merely one that fits both of them.
  const QByteArray secret = InstallationSettings::ContainerSecret().ToByteArray();
  EXPECT_EQ(TFileEncryption::Decrypt(sealed, secret), QByteArray("abc"));
  EXPECT_EQ(MessageOf([] { TFileEncryption::Decrypt("plain text"); }), NotContainer);
}

} // namespace WASTRIX_TEST_UNIT
