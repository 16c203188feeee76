/*
 * Checks how the white list folder settings and the CEIDG token are validated, stored as program
 * parameters and read back. Each test opens its own parameter database; values go in through the
 * save functions or directly as raw parameters, and come back through the load functions. Saving
 * reports bad input by raising, while loading a token returns an empty text and puts the reason in
 * an output argument. The folder test is checked against the real disk, including what it leaves
 * behind when it fails.
 */
#include "ParametersTestKit.h"

#include "uCeidgSettings.h"
#include "uFileEncryption.h"
#include "uWhiteListSettings.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

namespace WASTRIX_TEST_UNIT {

using TestKit::RaisedMessage;

namespace {

// GoogleTest builds a new fixture for each test, so parameters saved by one test do not come from
// another's object. Protected inheritance still lets the test bodies, which derive from this
// class, use the database members directly.
class WhiteListCeidgSettings : public ::testing::Test, protected TParametersDatabase {
protected:
  void SetUp() override { Open(); }
};

// Common beginning of every unreadable-token message. The specific reason follows the trailing
// space, so tests compare this part as a prefix.
const QString UnreadableToken = QStringLiteral(
    "Nie można odczytać zapisanego tokenu CEIDG (dane uszkodzone lub zapisane innym programem) - "
    "wpisz token ponownie w „Parametrach programu”. ");

} // namespace

TEST_F(WhiteListCeidgSettings, TheWhiteListFolderRules) {
  const QString fullPath = QStringLiteral("Podaj pełną ścieżkę katalogu danych białej listy (np. "
                                          "\\\\SERWER\\VYX\\BialaLista lub D:\\VYX\\BialaLista).");
  // One slash and 239 letters make exactly 240 characters, the longest accepted path. With two
  // spaces on each side it is 244 and still passes, so the length is measured after trimming; one
  // more letter makes 241 and is refused.
  const QString longest = u'/' + QString(239, u'a');
  // An empty message marks an accepted folder. Blank is accepted as "no folder", and both Windows
  // and Unix full paths pass whatever the running system is, because validation looks only at the
  // text.
  const struct {
    QString Folder;
    QString Message;
  } cases[] = {
      {QString(), QString()},
      {QStringLiteral("   "), QString()},
      {longest, QString()},
      {QStringLiteral("  ") + longest + QStringLiteral("  "), QString()},
      {longest + u'a', QStringLiteral("Katalog danych białej listy może mieć najwyżej 240 znaków.")},
      {QStringLiteral("BialaLista"), fullPath},
      {QStringLiteral("dane/BialaLista"), fullPath},
      {QStringLiteral("\\\\SERWER\\VYX\\BialaLista"), QString()},
      {QStringLiteral("D:\\VYX\\BialaLista"), QString()},
      {QStringLiteral("/srv/VYX/BialaLista"), QString()},
      {QStringLiteral("/srv/VYX/*"),
       QStringLiteral("Katalog danych białej listy zawiera niedozwolone znaki.")},
      {QStringLiteral("/srv/VY?"), QStringLiteral("Katalog danych białej listy zawiera niedozwolone znaki.")},
      {QStringLiteral("/srv/a|b"), QStringLiteral("Katalog danych białej listy zawiera niedozwolone znaki.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder.left(40).toStdString());
    // Cleared for each case, so the check after a refused save cannot be confused by a folder
    // accepted earlier in the table.
    Parameters->Delete(QStringLiteral("biala_lista_katalog"));
    TWhiteListSettings settings;
    settings.DataDirectory = c.Folder;
    // Stale text proves that a successful validation clears the message.
    QString message = QStringLiteral("stare");
    EXPECT_EQ(ValidateWhiteListSettings(settings, message), c.Message.isEmpty());
    EXPECT_EQ(message, c.Message);
    // Saving refuses with the same text and writes nothing.
    EXPECT_EQ(RaisedMessage([&] { SaveWhiteListSettings(Parameters.get(), settings); }),
              c.Message.isEmpty() ? "<no error>" : c.Message.toStdString());
    if (!c.Message.isEmpty()) {
      EXPECT_FALSE(Parameters->Exists(QStringLiteral("biala_lista_katalog")));
    }
  }
}

TEST_F(WhiteListCeidgSettings, TheWhiteListSettingsAreKept) {
  TWhiteListSettings defaults;
  // Set beforehand to show that the defaults overwrite existing content.
  defaults.DataDirectory = QStringLiteral("x");
  DefaultWhiteListSettings(defaults);
  EXPECT_TRUE(defaults.DataDirectory.isEmpty());
  EXPECT_TRUE(defaults.AutoDownload);
  // Loading without parameters falls back to the defaults, whereas saving without them raises an
  // error.
  EXPECT_TRUE(LoadWhiteListSettings(nullptr).AutoDownload);
  EXPECT_TRUE(LoadWhiteListSettings(Parameters.get()).AutoDownload);
  EXPECT_EQ(RaisedMessage([&] { SaveWhiteListSettings(nullptr, defaults); }),
            "Ustawienia białej listy: brak parametrów programu.");

  TWhiteListSettings settings;
  // The spaces must be gone already in the stored parameter, not just after loading.
  settings.DataDirectory = QStringLiteral("  /srv/VYX/BialaLista ");
  settings.AutoDownload = false;
  SaveWhiteListSettings(Parameters.get(), settings);
  EXPECT_EQ(Parameters->GetString(QStringLiteral("biala_lista_katalog")), u"/srv/VYX/BialaLista");
  EXPECT_EQ(Parameters->GetString(QStringLiteral("biala_lista_pobieranie_automatyczne")), u"0");
  const TWhiteListSettings loaded = LoadWhiteListSettings(Parameters.get());
  EXPECT_EQ(loaded.DataDirectory, u"/srv/VYX/BialaLista");
  EXPECT_FALSE(loaded.AutoDownload);
}

TEST_F(WhiteListCeidgSettings, TheFolderTestCreatesTheFolderAndLeavesNothing) {
  QString message = QStringLiteral("stare");
  // Nothing to test: the disk is not touched.
  EXPECT_TRUE(TestWhiteListDirectory(QStringLiteral("  "), message));
  EXPECT_TRUE(message.isEmpty());

  // Several levels deep, so missing parent folders have to be created too. The empty listing
  // afterwards shows that the probe file was removed.
  const QString folder = DataDir.File(QStringLiteral("wspolny/VYX/BialaLista"));
  EXPECT_TRUE(TestWhiteListDirectory(QStringLiteral(" ") + folder + QStringLiteral(" "), message))
      << message.toStdString();
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_TRUE(TestKit::FolderEntries(folder).isEmpty());

  const struct {
    QString Folder;
    QString Message;
  } refused[] = {
      {QStringLiteral("BialaLista"), QStringLiteral("Podaj pełną ścieżkę katalogu danych białej listy (np. "
                                                    "\\\\SERWER\\VYX\\BialaLista lub D:\\VYX\\BialaLista).")},
      // Windows forms name no folder of this system: no relative folder appears.
      {QStringLiteral("\\\\SERWER\\VYX\\BialaLista"),
       QStringLiteral("Katalog danych białej listy \\\\SERWER\\VYX\\BialaLista jest niedostępny z "
                      "tego komputera: to nie jest ścieżka katalogu tego systemu.")},
      {QStringLiteral("D:\\VYX"), QStringLiteral("Katalog danych białej listy D:\\VYX jest "
                                                 "niedostępny z tego komputera: to nie jest "
                                                 "ścieżka katalogu tego systemu.")},
  };
  // On a Unix system backslashes and "D:" are ordinary name characters, so creating such a path
  // would make an oddly named folder in the current directory. Comparing listings before and after
  // catches that.
  const QStringList before = TestKit::FolderEntries(QDir::currentPath());
  for (const auto& c : refused) {
    EXPECT_FALSE(TestWhiteListDirectory(c.Folder, message));
    EXPECT_EQ(message, c.Message);
  }
  EXPECT_EQ(TestKit::FolderEntries(QDir::currentPath()), before);

  // A file where the folder should be.
  TestKit::WriteFile(DataDir.File(QStringLiteral("plik")), "x");
  // A regular file cannot have a child folder, so creation fails. Only the beginning of the
  // message is compared, leaving the reason after the colon open.
  EXPECT_FALSE(TestWhiteListDirectory(DataDir.File(QStringLiteral("plik/BialaLista")), message));
  EXPECT_TRUE(message.startsWith(QStringLiteral("Katalog danych białej listy ") +
                                 DataDir.File(QStringLiteral("plik/BialaLista")) +
                                 QStringLiteral(" jest niedostępny z tego komputera: ")))
      << message.toStdString();
}

// The probe is created, but its text cannot be written: it must not stay.
TEST_F(WhiteListCeidgSettings, AFailedWriteOfTheFolderTestLeavesNoFile) {
  const QString folder = DataDir.File(QStringLiteral("pelny"));
  ASSERT_TRUE(QDir().mkpath(folder));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the size limit sends SIGXFSZ, which by default ends the process. Ignoring it
  // first turns the write into an ordinary error.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit none = saved;
  // A zero limit still allows a file to be created but not to receive any bytes. Only the soft
  // limit changes, so it can be raised back without privileges.
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
  QString message;
  const bool passed = TestWhiteListDirectory(folder, message);
  // The limit covers the whole process, so it is restored before any check that might write a
  // report to a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(passed);
  EXPECT_TRUE(message.startsWith(QStringLiteral("Katalog danych białej listy ") + folder +
                                 QStringLiteral(" jest niedostępny z tego komputera: ")))
      << message.toStdString();
  EXPECT_TRUE(TestKit::FolderEntries(folder).isEmpty())
      << TestKit::FolderEntries(folder).join(u' ').toStdString();
}

TEST_F(WhiteListCeidgSettings, TheTokenIsKeptSealed) {
  EXPECT_TRUE(EncodeCeidgToken(QString()).isEmpty());
  EXPECT_TRUE(DecodeCeidgToken(QStringLiteral("  ")).isEmpty());
  const QString token = QStringLiteral("tajny-token-żółć");
  const QString stored = EncodeCeidgToken(token);
  EXPECT_FALSE(stored.contains(QStringLiteral("tajny")));
  // The sealed token is kept as a single line of Base64.
  EXPECT_FALSE(stored.contains(u'\n'));
  EXPECT_TRUE(TFileEncryption::IsEncrypted(QByteArray::fromBase64(stored.toLatin1())));
  EXPECT_EQ(DecodeCeidgToken(QStringLiteral(" ") + stored + QStringLiteral(" ")), token);

  // The limit also applies after trimming: the padded longest token is saved, while one extra
  // letter is refused and the previously stored token stays.
  const QString longest(CeidgTokenMaxLength, u't');
  const struct {
    QString Token;
    QString Stored; // null: no parameter
    std::string Error;
  } cases[] = {
      {QStringLiteral("  abc  "), QStringLiteral("abc"), "<no error>"},
      {longest, longest, "<no error>"},
      {QStringLiteral(" ") + longest + QStringLiteral(" "), longest, "<no error>"},
      {longest + u't', QStringLiteral("abc"), "Token CEIDG może mieć najwyżej 2000 znaków."},
      {QStringLiteral("   "), QString(), "<no error>"},
      {QString(), QString(), "<no error>"},
  };
  // Gives the loop a token to replace. The refused case stores "abc" again because the cases
  // before it left the longest token; the blank case then has to remove the parameter, and the
  // empty one runs when none exists.
  SaveCeidgToken(Parameters.get(), QStringLiteral("abc"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Token.left(20).toStdString());
    if (c.Error != "<no error>")
      SaveCeidgToken(Parameters.get(), QStringLiteral("abc"));
    EXPECT_EQ(RaisedMessage([&] { SaveCeidgToken(Parameters.get(), c.Token); }), c.Error);
    EXPECT_EQ(Parameters->Exists(QStringLiteral("ceidg_token")), !c.Stored.isNull());
    QString error = QStringLiteral("stare");
    EXPECT_EQ(LoadCeidgToken(Parameters.get(), error), c.Stored.isNull() ? QString() : c.Stored);
    EXPECT_TRUE(error.isEmpty());
  }
  EXPECT_EQ(RaisedMessage([] { SaveCeidgToken(nullptr, QStringLiteral("abc")); }),
            "Parametry programu: brak połączenia z bazą danych.");
  QString error = QStringLiteral("stare");
  EXPECT_TRUE(LoadCeidgToken(nullptr, error).isEmpty());
  EXPECT_TRUE(error.isEmpty());
}

TEST_F(WhiteListCeidgSettings, AnUnreadableTokenLoadsEmptyWithTheReason) {
  const QByteArray container = TFileEncryption::Encrypt(QByteArrayLiteral("token"));
  QByteArray damaged = container;
  // Flipping one bit of the last byte keeps the length and the beginning intact, so the damage has
  // to be noticed when the container is opened.
  damaged[damaged.size() - 1] = static_cast<char>(damaged[damaged.size() - 1] ^ 1);
  // An undamaged container sealed with another secret, as if written by a different installation.
  const QByteArray foreign =
      TFileEncryption::Encrypt(QByteArrayLiteral("token"), QByteArrayLiteral("inny sekret instalacji"));
  // The entries fail at successive stages: text that is not Base64, valid Base64 that holds no
  // container, containers that do not open, and finally one that opens to bytes that are not valid
  // UTF-8.
  const QString stored[] = {
      QStringLiteral("to nie jest Base64!"),
      QStringLiteral("QUJD=A"),
      QStringLiteral("ąęść"),
      QString::fromLatin1(QByteArrayLiteral("short").toBase64()),
      QString::fromLatin1(damaged.toBase64()),
      QString::fromLatin1(foreign.toBase64()),
      QString::fromLatin1(TFileEncryption::Encrypt(QByteArray("\xff\xfe", 2)).toBase64()),
  };
  for (const QString& text : stored) {
    SCOPED_TRACE(text.left(20).toStdString());
    // Written as a raw parameter, since SaveCeidgToken would seal the text and make it readable.
    Parameters->SetString(QStringLiteral("ceidg_token"), text);
    QString error;
    EXPECT_TRUE(LoadCeidgToken(Parameters.get(), error).isEmpty());
    EXPECT_TRUE(error.startsWith(UnreadableToken)) << error.toStdString();
    // Strictly longer than the prefix, so a reason must follow it.
    EXPECT_GT(error.size(), UnreadableToken.size());
    // Decoding raises the same text that loading hands back through its error argument.
    EXPECT_EQ(RaisedMessage([&] { DecodeCeidgToken(text); }), error.toStdString());
  }
}

} // namespace WASTRIX_TEST_UNIT
