/*
 * Checks that text saved under a registry key is stored encrypted, loads only with the entropy it
 * was saved with, and is deleted once it cannot be read. TProtectedRegistryValue writes through
 * AppSettings into a settings file, while the protection key lies in a file of its own. The tests
 * damage or replace either one and watch what LoadText and SaveText do. Both files outlast a test,
 * so each test has to begin with Fresh.
 */
#include "uAppSettings.h"
#include "uDataProtection.h"
#include "uTestKit.h"
#include "uWindowsDataProtection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace WASTRIX_TEST_UNIT {

namespace {

const QString Base = QStringLiteral("Software\\Vid Arividur\\ZapamietaneLogowanie");
const QString Key = Base + QStringLiteral("\\Wastrix");
const QString Name = QStringLiteral("0123456789abcdef0123456789abcdef");
const QByteArray
    Entropy("prefiks-entropii|software\\vid arividur\\zapamietanelogowanie\\wastrix|sqlite||/d.db");

// Each test starts without stored values and without a protection key.
void Fresh() {
  AppSettings::Reset();
  AppSettings::DeleteKey(Base);
  QFile::remove(DataProtection::KeyFileName());
}

} // namespace

TEST(TProtectedRegistryValue, SavedTextLoadsBack) {
  Fresh();
  // Makes sure, before anything is saved, that the settings file lies inside the test folder and
  // is not one used by a real program.
  EXPECT_TRUE(AppSettings::FileName().startsWith(TestKit::Root() + QLatin1Char('/')));
  // The closing backslash is dropped, so this object and the one made below from the plain key
  // refer to the same value.
  const TProtectedRegistryValue v = TProtectedRegistryValue::Make(Key + QStringLiteral("\\"), Name, Entropy);
  EXPECT_EQ(v.FKey, Key);
  EXPECT_FALSE(v.Exists());
  const QString text = QStringLiteral("{\"v\":1,\"login\":\"Łucja\",\"name\":\"Zażółć\"}");
  v.SaveText(text);

  const TProtectedRegistryValue same = TProtectedRegistryValue::Make(Key, Name, Entropy);
  EXPECT_TRUE(same.Exists());
  AppSettings::Reset();
  // Starts with other text to show that LoadText replaces what is there.
  QString loaded = QStringLiteral("stale");
  EXPECT_TRUE(same.LoadText(loaded));
  EXPECT_EQ(loaded, text);
  const QByteArray stored = AppSettings::ReadBinary(Key, Name);
  EXPECT_TRUE(stored.startsWith("VYXP"));
  // The word is plain ASCII and part of the saved text, so finding it would mean that the text was
  // stored readable.
  EXPECT_FALSE(stored.contains(QByteArray("login")));
  EXPECT_FALSE(TestKit::ReadFile(AppSettings::FileName()).contains(QByteArray("login")));

  // Saved through one object and read through the other, so neither may rely on a text it
  // remembers.
  same.SaveText(QStringLiteral("drugi"));
  EXPECT_TRUE(v.LoadText(loaded));
  EXPECT_EQ(loaded, QStringLiteral("drugi"));
  v.Clear();
  EXPECT_FALSE(same.Exists());
  v.Clear(); // nothing left: no error
  // Here the key itself does not exist, and clearing is still not an error.
  TProtectedRegistryValue::Make(QStringLiteral("Software\\Brak"), Name, {}).Clear();
}

TEST(TProtectedRegistryValue, UnreadableValueLoadsFalseAndIsDeleted) {
  Fresh();
  const TProtectedRegistryValue v = TProtectedRegistryValue::Make(Key, Name, Entropy);
  // Each case stores something under the same key and name that v cannot read: sealed with other
  // entropy or none, empty, damaged, or of another type. A case needs no clean-up, since the
  // failed load deletes its value.
  const struct {
    const char* Label;
    std::function<void()> Store;
  } cases[] = {
      {"other entropy",
       [&] { TProtectedRegistryValue::Make(Key, Name, QByteArray("inna")).SaveText(QStringLiteral("x")); }},
      {"no entropy", [&] { TProtectedRegistryValue::Make(Key, Name, {}).SaveText(QStringLiteral("x")); }},
      {"empty value", [&] { AppSettings::WriteBinary(Key, Name, QByteArray()); }},
      {"damaged value",
       [&] { AppSettings::WriteBinary(Key, Name, QByteArray("VYXP\x01garbage-garbage-garbage-garbage")); }},
      {"text value", [&] { AppSettings::WriteString(Key, Name, QStringLiteral("tekst")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    c.Store();
    // Without this, a value that was never stored would pass the checks below. It also shows that
    // an empty value counts as existing.
    ASSERT_TRUE(v.Exists());
    QString text = QStringLiteral("stale");
    EXPECT_FALSE(v.LoadText(text));
    // After a failed load the old text is gone, so a caller cannot take it for the loaded one.
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(v.Exists());
  }
}

// Reading must leave no trace: a failed load creates neither the settings key nor the protection
// key file.
TEST(TProtectedRegistryValue, MissingValueOrKeyGivesFalseAndCreatesNothing) {
  Fresh();
  const QString keyFile = DataProtection::KeyFileName();
  const TProtectedRegistryValue v = TProtectedRegistryValue::Make(Key, Name, Entropy);
  QString text;
  EXPECT_FALSE(v.LoadText(text));
  EXPECT_FALSE(AppSettings::KeyExists(Key));
  EXPECT_FALSE(QFileInfo::exists(keyFile));

  // The value is there, but the user's protection key is gone.
  v.SaveText(QStringLiteral("x"));
  // The remove succeeds only if the file exists, so this also shows that saving created it.
  ASSERT_TRUE(QFile::remove(keyFile));
  EXPECT_FALSE(v.LoadText(text));
  EXPECT_FALSE(v.Exists());
  // Loading does not make a new protection key. The old values could not be read with it anyway.
  EXPECT_FALSE(QFileInfo::exists(keyFile));
}

TEST(TProtectedRegistryValue, SaveFailuresRaiseAndWriteNothing) {
  Fresh();
  const TProtectedRegistryValue v = TProtectedRegistryValue::Make(Key, Name, Entropy);
  const QString keyFile = DataProtection::KeyFileName();
  // A key file of five bytes is not a valid key. The save must raise an error and not put a new
  // key in its place.
  TestKit::WriteFile(keyFile, QByteArray("short"));
  std::string message;
  try {
    v.SaveText(QStringLiteral("x"));
  } catch (const EWindowsDataProtection& e) {
    message = e.Message().toStdString();
  }
  // A result of 0 from rfind with position 0 means that the message starts with this text. What
  // follows is not compared.
  EXPECT_EQ(message.rfind("Nie można zaszyfrować danych kontem Windows: Plik klucza ochrony danych", 0), 0u)
      << message;
  EXPECT_FALSE(v.Exists());
  ASSERT_TRUE(QFile::remove(keyFile));

  // Settings that cannot be written: a folder in the file's place.
  const QString settings = AppSettings::FileName();
  const QString kept = settings + QStringLiteral(".keep");
  AppSettings::Reset();
  // QFile::rename does not overwrite, so a leftover from an earlier run would stop the settings
  // from being moved aside.
  QFile::remove(kept);
  QFile::rename(settings, kept);
  ASSERT_TRUE(QDir().mkpath(settings));
  // Clears the first message, so the second check cannot pass on old text.
  message.clear();
  try {
    v.SaveText(QStringLiteral("x"));
  } catch (const EWindowsDataProtection& e) {
    message = e.Message().toStdString();
  }
  EXPECT_EQ(message,
            "Nie można zapisać danych w rejestrze (Software\\Vid Arividur\\ZapamietaneLogowanie\\Wastrix).");
  EXPECT_FALSE(v.Exists());
  // rmdir removes only an empty folder, so this also shows that nothing was written into it. It
  // has to go before the kept settings can return to their place.
  ASSERT_TRUE(QDir().rmdir(settings));
  AppSettings::Reset();
  QFile::rename(kept, settings);
}

} // namespace WASTRIX_TEST_UNIT
