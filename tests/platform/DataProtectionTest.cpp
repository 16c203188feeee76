/*
 * Checks that a protected blob opens only with the description, entropy and key it was made with,
 * and that the key file is made once, kept private and left alone when damaged. The tests share
 * one key file on disk, so each deletes it first through Fresh and lets the next Protect make
 * another. Opens wraps Unprotect for them and adds the check that a refusal leaves the output
 * empty.
 */
#include "uAppPaths.h"
#include "uDataProtection.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace WASTRIX_TEST_UNIT {

namespace {

const QString Description = QStringLiteral("Vid Arividur");

// Each test starts without a key.
void Fresh() { QFile::remove(DataProtection::KeyFileName()); }

// The output starts with stale bytes, so a refusal that left the caller's buffer untouched would
// be noticed. plain is optional and gets whatever Unprotect left, also after a refusal.
bool Opens(const QByteArray& blob, const QString& description, const QByteArray& entropy,
           QByteArray* plain = nullptr) {
  QByteArray out("stale");
  const bool ok = DataProtection::Unprotect(blob, description, entropy, out);
  if (!ok) {
    EXPECT_TRUE(out.isEmpty());
  }
  if (plain)
    *plain = out;
  return ok;
}

} // namespace

TEST(DataProtection, KeyIsCreatedOnceAndBlobsRoundTrip) {
  Fresh();
  const QString keyFile = DataProtection::KeyFileName();
  ASSERT_TRUE(keyFile.startsWith(TestKit::Root() + QLatin1Char('/')));
  // The ł takes two bytes in UTF-8, so plain.size() below counts bytes, not letters.
  const QByteArray plain = QStringLiteral("{\"login\":\"łukasz\"}").toUtf8();
  const QByteArray entropy("entropia|wastrix");

  // Opening needs the key but never makes one.
  EXPECT_FALSE(Opens(QByteArray("VYXP\x01", 5) + QByteArray(40, 'x'), Description, entropy));
  EXPECT_FALSE(QFileInfo::exists(keyFile));

  const QByteArray first = DataProtection::Protect(plain, Description, entropy);
  EXPECT_EQ(TestKit::FileMode(keyFile), 0600);
  EXPECT_EQ(TestKit::FileMode(QFileInfo(keyFile).absolutePath()), 0700);
  const QByteArray key = TestKit::ReadFile(keyFile);
  EXPECT_EQ(key.size(), DataProtection::KeySize);

  const QByteArray second = DataProtection::Protect(plain, Description, entropy);
  EXPECT_EQ(TestKit::ReadFile(keyFile), key);
  EXPECT_NE(first, second); // a fresh nonce each time
  EXPECT_TRUE(first.startsWith(QByteArray("VYXP\x01", 5)));
  // The ciphertext is as long as the plain text; everything else in the blob has a fixed size.
  EXPECT_EQ(first.size(), DataProtection::MinBlobSize + plain.size());
  EXPECT_FALSE(first.contains(QByteArray("login")));
  for (const QByteArray& blob : {first, second}) {
    QByteArray out;
    EXPECT_TRUE(Opens(blob, Description, entropy, &out));
    EXPECT_EQ(out, plain);
  }
  // Opening an empty text succeeds with an empty output, so success has to be read from the
  // returned value and not from the output.
  QByteArray empty;
  EXPECT_TRUE(Opens(DataProtection::Protect({}, Description, {}), Description, {}, &empty));
  EXPECT_TRUE(empty.isEmpty());
  for (const QString& name : TestKit::FolderEntries(QFileInfo(keyFile).absolutePath()))
    EXPECT_FALSE(name.startsWith(QStringLiteral(".OchronaDanych"))) << name.toStdString();
}

TEST(DataProtection, BlobOpensOnlyWithItsDescriptionEntropyAndKey) {
  Fresh();
  const QByteArray entropy("abc");
  const QByteArray blob = DataProtection::Protect(QByteArray("tajne"), Description, entropy);
  // The fourth pair moves a letter from the description to the entropy. Joined, both pairs read
  // Vid Arividurabc, so the blob must keep the border between the two values.
  const struct {
    QString Description;
    QByteArray Entropy;
  } others[] = {{Description, QByteArray()},
                {Description, QByteArray("abd")},
                {Description, QByteArray("abc\0", 4)},
                {QStringLiteral("Vid Arividu"), QByteArray("rabc")},
                {QString(), entropy}};
  for (const auto& o : others)
    EXPECT_FALSE(Opens(blob, o.Description, o.Entropy)) << o.Entropy.toStdString();

  // Any altered byte (header, nonce, tag, ciphertext), a cut blob, another version.
  for (int i : {0, 4, 5, 16, 17, 32, 33, static_cast<int>(blob.size()) - 1}) {
    // The positions are the ends of each part: header 0 to 4, nonce 5 to 16, tag 17 to 32,
    // ciphertext from 33. The 5 bytes of tajne make a blob of 38, so the last position is 37.
    QByteArray altered = blob;
    altered[i] = char(altered[i] ^ 0x20);
    EXPECT_FALSE(Opens(altered, Description, entropy)) << i;
  }
  EXPECT_FALSE(Opens(blob.left(DataProtection::MinBlobSize - 1), Description, entropy));
  EXPECT_FALSE(Opens(QByteArray(), Description, entropy));

  // Under another user's key.
  TestKit::WriteFile(DataProtection::KeyFileName(), QByteArray(DataProtection::KeySize, '\x5a'));
  // The other key has the right size, so the refusal comes from the key itself and not from a
  // damaged file.
  EXPECT_FALSE(Opens(blob, Description, entropy));
}

TEST(DataProtection, DamagedKeyFileIsReportedAndKept) {
  Fresh();
  const QString keyFile = DataProtection::KeyFileName();
  const QByteArray blob = DataProtection::Protect(QByteArray("x"), Description, {});
  // One missing byte is the damage. A new key written over it would end the chance of restoring
  // the old one.
  const QByteArray damaged = TestKit::ReadFile(keyFile).left(DataProtection::KeySize - 1);
  TestKit::WriteFile(keyFile, damaged);

  std::string message;
  try {
    DataProtection::Protect(QByteArray("y"), Description, {});
  } catch (const EDataProtection& e) {
    message = e.Message().toStdString();
  }
  EXPECT_EQ(message,
            QStringLiteral("Plik klucza ochrony danych \"%1\" jest uszkodzony. Przywróć go z kopii "
                           "albo usuń go (danych chronionych tym kluczem nie będzie można odczytać).")
                .arg(keyFile)
                .toStdString());
  EXPECT_EQ(TestKit::ReadFile(keyFile), damaged);
  // Unprotect answers the same damage with false, where Protect raises.
  EXPECT_FALSE(Opens(blob, Description, {}));
  EXPECT_EQ(TestKit::ReadFile(keyFile), damaged);
}

} // namespace WASTRIX_TEST_UNIT
