/*
 * Checks how a named list of database connections is edited in memory, saved as an encrypted
 * container and read back, and what is left in memory and on disk when a step fails. Entries are
 * mostly built with Params, added with AddOrUpdate, sent through a file in a temporary folder and
 * compared with ExpectSame. The loader also accepts plain INI text, so the reading rules are
 * tested with hand-written files, while the saved text is checked by decrypting it with Opened.
 * Failures go through MessageOf, which makes the exact Polish messages part of the contract.
 */
#include "uAppPaths.h"
#include "uDbConnectionConfig.h"
#include "uFileEncryption.h"
#include "uFolderKit.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <functional>

namespace WASTRIX_TEST_UNIT {

namespace {

// Catches E and classes derived from it; an exception of another type escapes and fails the test.
// When nothing is thrown, the returned marker matches no expected message, so the comparison fails
// too.
template <typename E = EAppError> std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message().toStdString();
  }
  return "<no exception>";
}

// Decrypts the bytes on disk directly, so a test sees the text as written and not as the loader
// would interpret it.
QString Opened(const QString& file) {
  return QString::fromUtf8(TFileEncryption::Decrypt(TestKit::ReadFile(file)));
}

// The database path is derived from the name, "Druga" giving "/dane/Druga.db", so entries with
// different names also differ in a second field. Fields not set here keep the defaults of the
// struct.
TDbConnectionParams Params(const QString& name, const QString& provider = QStringLiteral("SQLite")) {
  TDbConnectionParams p;
  p.Name = name;
  p.Provider = provider;
  p.Database = QStringLiteral("/dane/") + name + QStringLiteral(".db");
  return p;
}

// Uses EXPECT, not ASSERT, so one run reports all the fields that differ. A field added to
// TDbConnectionParams has to be added here as well, or the round-trip tests will not notice its
// loss.
void ExpectSame(const TDbConnectionParams& a, const TDbConnectionParams& b) {
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.Provider, b.Provider);
  EXPECT_EQ(a.Server, b.Server);
  EXPECT_EQ(a.Port, b.Port);
  EXPECT_EQ(a.Database, b.Database);
  EXPECT_EQ(a.UserName, b.UserName);
  EXPECT_EQ(a.Password, b.Password);
  EXPECT_EQ(a.SpecificOptions, b.SpecificOptions);
  EXPECT_EQ(a.WindowsAuthentication, b.WindowsAuthentication);
}

// Saves the list and reads the file into a fresh list.
TDbConnectionConfig ThroughFile(TDbConnectionConfig& c, const QString& file) {
  c.SaveToFile(file);
  // A new object guarantees that whatever matches later came from the file and not from memory.
  TDbConnectionConfig r;
  r.LoadFromFile(file);
  return r;
}

QStringList Names(const TDbConnectionConfig& c) {
  QStringList names;
  c.GetNames(names);
  return names;
}

} // namespace

// Only the last extension is dropped, and a dot in a folder name does not count:
// "/opt/a.b/moj.program.exe" keeps "/opt/a.b/moj.program". A relative path is resolved against the
// current folder, and an empty one falls back to the program folder with the base name "Wastrix".
TEST(TDbConnectionConfig, DefaultFileNameFollowsTheProgramFile) {
  const struct {
    QString Exe, Expected;
  } cases[] = {
      {QStringLiteral("/opt/vyx/Wastrix.exe"), QStringLiteral("/opt/vyx/Wastrix_Polaczenia.dat")},
      {QStringLiteral("/opt/vyx/Tabulon"), QStringLiteral("/opt/vyx/Tabulon_Polaczenia.dat")},
      {QStringLiteral("/opt/a.b/moj.program.exe"), QStringLiteral("/opt/a.b/moj.program_Polaczenia.dat")},
      {QStringLiteral("bin/Wastrix.exe"),
       QDir::currentPath() + QStringLiteral("/bin/Wastrix_Polaczenia.dat")},
      {QString(), TestKit::ProgramFolder() + QStringLiteral("/Wastrix_Polaczenia.dat")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TDbConnectionConfig::DefaultFileName(c.Exe), c.Expected) << c.Exe.toStdString();
}

// A missing file is not an error, but loading it still replaces the list: the entry added
// beforehand must be gone, and the default name with it.
TEST(TDbConnectionConfig, MissingFileGivesAnEmptyList) {
  TTempDir dir;
  TDbConnectionConfig c;
  c.AddOrUpdate(Params(QStringLiteral("A")));
  c.LoadFromFile(dir.File(QStringLiteral("brak.dat")));
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.DefaultName(), QString());
  // Filled again so that the second load, where even the folder is missing, has something to
  // clear. The last check shows that loading creates neither file nor folder.
  c.AddOrUpdate(Params(QStringLiteral("A")));
  c.LoadFromFile(dir.File(QStringLiteral("brak/brak.dat")));
  EXPECT_EQ(c.Count(), 0);
  EXPECT_TRUE(TestKit::FolderEntries(dir.Path()).isEmpty());
}

TEST(TDbConnectionConfig, PlainTextInEveryEncodingLoadsAndSavesAsContainer) {
  const QString text =
      QStringLiteral("[General]\r\nDefault=Łódź\r\n\r\n"
                     "[Connection:Łódź]\r\nProvider=SQL Server\r\nServer=serwer\\VYX\r\nUserName=sa\r\n"
                     "Password=zażółć\r\nOption.SQL Server.Provider=prMSOLEDBSQL\r\n");
  // QStringEncoder writes no byte order mark by default, so it is put in front by hand. Neither
  // mark contains a zero byte, so building the QByteArray from a C string keeps both bytes.
  const auto utf16 = [&](QStringConverter::Encoding e, const char* bom) {
    QStringEncoder enc(e);
    return QByteArray(bom) + QByteArray(enc.encode(text));
  };
  const struct {
    const char* Label;
    QByteArray Bytes;
  } cases[] = {
      {"utf-8", text.toUtf8()},
      {"utf-8 bom", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
      {"utf-16 le", utf16(QStringConverter::Utf16LE, "\xFF\xFE")},
      {"utf-16 be", utf16(QStringConverter::Utf16BE, "\xFE\xFF")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    TTempDir dir;
    const QString file = dir.File(QStringLiteral("Wastrix_Polaczenia.dat"));
    TestKit::WriteFile(file, c.Bytes);
    TDbConnectionConfig config;
    config.LoadFromFile(file);
    ASSERT_EQ(config.Count(), 1);
    const TDbConnectionParams p = config.GetItem(0);
    EXPECT_EQ(p.Name, QStringLiteral("Łódź"));
    EXPECT_EQ(p.Server, QStringLiteral("serwer\\VYX"));
    EXPECT_EQ(p.Password, QStringLiteral("zażółć"));
    // The "Option." prefix is removed and the rest of the line kept, here "SQL
    // Server.Provider=prMSOLEDBSQL", with CR LF after each option.
    EXPECT_EQ(p.SpecificOptions, QStringLiteral("SQL Server.Provider=prMSOLEDBSQL\r\n"));
    // The text has no WindowsAuthentication key; the user name "sa" makes the default false even
    // for SQL Server.
    EXPECT_FALSE(p.WindowsAuthentication);
    EXPECT_EQ(config.DefaultName(), QStringLiteral("Łódź"));
  }

  // Plain in, container out.
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("Wastrix_Polaczenia.dat"));
  // Index 2 is the UTF-16 LE case, so the saved container replaces a file in a different encoding
  // from the UTF-8 used inside it.
  TestKit::WriteFile(file, cases[2].Bytes);
  TDbConnectionConfig config;
  config.LoadFromFile(file);
  const TDbConnectionConfig again = ThroughFile(config, file);
  EXPECT_TRUE(TFileEncryption::IsEncrypted(TestKit::ReadFile(file)));
  // A plain file that could be read is replaced without a backup, and no temporary file stays
  // behind.
  EXPECT_EQ(TestKit::FolderEntries(dir.Path()), QStringList{QStringLiteral("Wastrix_Polaczenia.dat")});
  ASSERT_EQ(again.Count(), 1);
  ExpectSame(again.GetItem(0), config.GetItem(0));
}

TEST(TDbConnectionConfig, LenientReadingRules) {
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("lista.dat"));
  // Keys before the first section, lines starting with ";" and lines without "=" are skipped.
  // Section names and keys match in any letter case, with the blanks around them trimmed. The
  // repeated "[CONNECTION:baza]" and the unknown "[Inne]" are dropped with their contents, so
  // their Provider must not replace the SQLite of "Baza".
  TestKit::WriteFile(file, QByteArray("Default=ignored\n"
                                      "; komentarz\n"
                                      "[general]\n"
                                      "  default  =  nikt  \n"
                                      "[ Connection:Baza ]\n"
                                      "  provider = SQLite \n"
                                      "PORT=0x5a\n"
                                      "Password = a=b;c=[d] \n"
                                      "option.SQLite.ForeignKeys = True\n"
                                      "Option.Init=PRAGMA x=1\n"
                                      "Database\n"
                                      "[CONNECTION:baza]\n"
                                      "Provider=SQL Server\n"
                                      "[Inne]\n"
                                      "Provider=SQL Server\n"
                                      "[Connection:Druga]\n"
                                      "Port=12ab\n"
                                      "[Connection:Trzecia]\n"
                                      "Port=-1433\n"));
  TDbConnectionConfig c;
  c.LoadFromFile(file);
  ASSERT_EQ(Names(c),
            (QStringList{QStringLiteral("Baza"), QStringLiteral("Druga"), QStringLiteral("Trzecia")}));
  const TDbConnectionParams baza = c.GetItem(0);
  EXPECT_EQ(baza.Provider, QStringLiteral("SQLite"));
  // Numbers may be written in hexadecimal: 0x5a is 90. Text that is not wholly a number, such as
  // "12ab" below, gives 0 and not 12, while a negative value is kept as it is.
  EXPECT_EQ(baza.Port, 0x5a);
  // Only the first "=" separates key from value; later ones, and ";" or brackets inside the value,
  // belong to it.
  EXPECT_EQ(baza.Password, QStringLiteral("a=b;c=[d]"));
  EXPECT_EQ(baza.Database, QString());
  // Options keep their file order and are joined with CR LF, although this file ends its lines
  // with LF alone.
  EXPECT_EQ(baza.SpecificOptions, QStringLiteral("SQLite.ForeignKeys=True\r\nInit=PRAGMA x=1\r\n"));
  EXPECT_EQ(c.GetItem(1).Port, 0);
  EXPECT_EQ(c.GetItem(2).Port, -1433);
  // "Default" names no connection: the first one is the default.
  EXPECT_EQ(c.DefaultName(), QStringLiteral("Baza"));

  // "Baza" stands second here, so the result cannot come from falling back to the first entry. The
  // default is matched without regard to case and reported in the spelling of its section, not as
  // "BAZA".
  TestKit::WriteFile(file,
                     QByteArray("[General]\r\nDefault=BAZA\r\n[Connection:Inna]\r\n[Connection:Baza]\r\n"));
  c.LoadFromFile(file);
  EXPECT_EQ(c.DefaultName(), QStringLiteral("Baza"));
  // With no connections, the name given in "Default" is not kept.
  TestKit::WriteFile(file, QByteArray("[General]\r\nDefault=Baza\r\n"));
  c.LoadFromFile(file);
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.DefaultName(), QString());
}

// A number decides by itself: 0 is false, anything else true, so 0x10 (16) counts as true. If the
// key is absent, empty or not a number, the default applies: true only when the provider is "SQL
// Server" in any letter case and no user name is given. Hence "tak" yields true for SQL Server but
// false for SQLite.
TEST(TDbConnectionConfig, WindowsAuthenticationDefault) {
  const struct {
    const char* Section;
    bool Expected;
  } cases[] = {
      {"Provider=SQL Server", true},
      {"Provider=sql server", true},
      {"Provider=SQL Server\nUserName=sa", false},
      {"Provider=SQLite", false},
      {"Provider=SQL Server Compact", false},
      {"Provider=SQL Server\nWindowsAuthentication=0", false},
      {"Provider=SQLite\nWindowsAuthentication=1", true},
      {"Provider=SQLite\nWindowsAuthentication=0x10", true},
      {"Provider=SQL Server\nWindowsAuthentication=tak", true},
      {"Provider=SQLite\nWindowsAuthentication=tak", false},
      {"Provider=SQL Server\nWindowsAuthentication=", true},
  };
  QByteArray text;
  int n = 0;
  // All cases share one file, each under its index as the name. The names must be unique, since a
  // repeated section would be dropped and shift the items against the table; the count check below
  // guards that.
  for (const auto& c : cases)
    text += "[Connection:" + QByteArray::number(n++) + "]\n" + c.Section + "\n";
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("lista.dat"));
  TestKit::WriteFile(file, text);
  TDbConnectionConfig config;
  config.LoadFromFile(file);
  ASSERT_EQ(config.Count(), n);
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(config.GetItem(i).WindowsAuthentication, cases[i].Expected) << cases[i].Section;
}

TEST(TDbConnectionConfig, SaveWritesTheExactText) {
  TDbConnectionConfig c;
  TDbConnectionParams a = Params(QStringLiteral("Lokalna"));
  // CR LF, a lone CR and a lone LF all end an option. "bez znaku" has no "=" and "=bez nazwy" has
  // no name, so both are left out, while "Init=a=b" keeps its second "=". Three of the five lines
  // reach the file.
  a.SpecificOptions = QStringLiteral(
      "SQLite.ForeignKeys=True\r\nbez znaku\r\n=bez nazwy\r\nInit=a=b\rForceCreateDatabase=False\n");
  c.AddOrUpdate(a);
  TDbConnectionParams b = Params(QStringLiteral("Serwer"), QStringLiteral("SQL Server"));
  b.Server = QStringLiteral("srv\\VYX");
  b.Port = 1433;
  b.Database = QStringLiteral("Wastrix");
  b.WindowsAuthentication = true;
  c.AddOrUpdate(b);
  // The lookup ignores case and the stored spelling is what gets saved, hence "Default=Serwer"
  // below.
  c.SetDefaultName(QStringLiteral("serwer"));

  TTempDir dir;
  const QString file = dir.File(QStringLiteral("lista.dat"));
  c.SaveToFile(file);
  // Empty and zero fields are written too, options come last in their section, and each section
  // ends with a blank line. Changing the order or the spacing breaks this comparison even if the
  // loader would still read the result.
  EXPECT_EQ(Opened(file), QStringLiteral("[General]\r\nDefault=Serwer\r\n\r\n"
                                         "[Connection:Lokalna]\r\nProvider=SQLite\r\nServer=\r\n"
                                         "Port=0\r\nDatabase=/dane/Lokalna.db\r\nUserName=\r\n"
                                         "Password=\r\nWindowsAuthentication=0\r\n"
                                         "Option.SQLite.ForeignKeys=True\r\nOption.Init=a=b\r\n"
                                         "Option.ForceCreateDatabase=False\r\n\r\n"
                                         "[Connection:Serwer]\r\nProvider=SQL Server\r\n"
                                         "Server=srv\\VYX\r\nPort=1433\r\nDatabase=Wastrix\r\n"
                                         "UserName=\r\nPassword=\r\nWindowsAuthentication=1\r\n\r\n"));
  // The file holds passwords, so only its owner may read or write it.
  EXPECT_EQ(TestKit::FileMode(file), 0600);
}

TEST(TDbConnectionConfig, EveryFieldRoundTripsThroughAFile) {
  TDbConnectionParams p;
  // In a section name ";" and "=" are ordinary characters; only square brackets are refused.
  p.Name = QStringLiteral("Zażółć; gęślą=jaźń");
  p.Provider = QStringLiteral("SQL Server");
  p.Server = QStringLiteral("10.0.0.5\\VYX");
  p.Port = 2147483647;
  p.Database = QStringLiteral("Baza [główna]");
  p.UserName = QStringLiteral("użytkownik");
  // The value looks like a comment, a section header and a QString::arg placeholder at once. It
  // survives because the line starts with "Password=", and "%1" would be lost if the text were
  // passed through a further arg call.
  p.Password = QStringLiteral(";[Connection:x]=\"'%1");
  p.SpecificOptions = QStringLiteral("SQL Server.Authentication=auServer\r\nA.B=c=d\r\n");
  p.WindowsAuthentication = false;
  TDbConnectionParams q = Params(QStringLiteral("Druga"));
  q.Port = -1;
  // For SQLite the default is false, so true can return only if the key is really written and
  // read.
  q.WindowsAuthentication = true;

  TDbConnectionConfig c;
  c.AddOrUpdate(q);
  c.AddOrUpdate(p);
  // The first entry added, q, is already the default; choosing p proves that the default travels
  // through the file.
  c.SetDefaultName(p.Name);
  TTempDir dir;
  // Neither "a" nor "a/b" exists yet, so saving has to create both folders.
  const TDbConnectionConfig r = ThroughFile(c, dir.File(QStringLiteral("a/b/lista.dat")));
  ASSERT_EQ(r.Count(), 2);
  ExpectSame(r.GetItem(0), q);
  ExpectSame(r.GetItem(1), p);
  EXPECT_EQ(r.DefaultName(), p.Name);
  TDbConnectionParams found;
  EXPECT_TRUE(r.GetDefault(found));
  ExpectSame(found, p);
  EXPECT_EQ(TestKit::FolderEntries(dir.File(QStringLiteral("a/b"))),
            QStringList{QStringLiteral("lista.dat")});
}

TEST(TDbConnectionConfig, ListOperations) {
  TDbConnectionConfig c;
  c.AddOrUpdate(Params(QStringLiteral("Pierwsza")));
  // The first connection added to an empty list becomes the default without being chosen.
  EXPECT_EQ(c.DefaultName(), QStringLiteral("Pierwsza"));
  c.AddOrUpdate(Params(QStringLiteral("Druga")));
  c.AddOrUpdate(Params(QStringLiteral("Trzecia")));

  // The same name in other letter case replaces in place and takes the new case.
  TDbConnectionParams upper = Params(QStringLiteral("PIERWSZA"), QStringLiteral("SQL Server"));
  c.AddOrUpdate(upper);
  EXPECT_EQ(Names(c),
            (QStringList{QStringLiteral("PIERWSZA"), QStringLiteral("Druga"), QStringLiteral("Trzecia")}));
  EXPECT_EQ(c.GetItem(0).Provider, QStringLiteral("SQL Server"));
  // The default follows the renamed entry; had it kept the old spelling, the two would no longer
  // agree.
  EXPECT_EQ(c.DefaultName(), QStringLiteral("PIERWSZA"));
  EXPECT_EQ(c.IndexOf(QStringLiteral("trzecia")), 2);
  EXPECT_EQ(c.IndexOf(QStringLiteral("Czwarta")), -1);

  // Filled beforehand to show that a failed Find resets the output to an empty record and does not
  // leave the old contents in place.
  TDbConnectionParams found = Params(QStringLiteral("x"));
  EXPECT_FALSE(c.Find(QStringLiteral("Czwarta"), found));
  ExpectSame(found, TDbConnectionParams{});
  EXPECT_TRUE(c.Find(QStringLiteral("druga"), found));
  EXPECT_EQ(found.Name, QStringLiteral("Druga"));

  EXPECT_EQ(MessageOf<EDbConnectionConfig>([&] { c.SetDefaultName(QStringLiteral("Czwarta")); }),
            "Połączenie \"Czwarta\" nie istnieje.");
  // The refused call must leave the previous default untouched.
  EXPECT_EQ(c.DefaultName(), QStringLiteral("PIERWSZA"));
  c.SetDefaultName(QStringLiteral("TRZECIA"));
  EXPECT_EQ(c.DefaultName(), QStringLiteral("Trzecia"));

  // Three entries make 0 to 2 the valid indexes, so 3 is the first one past the end.
  EXPECT_EQ(MessageOf<EListError>([&] { c.GetItem(3); }), "Lista: indeks poza zakresem (3).");
  EXPECT_EQ(MessageOf<EListError>([&] { c.GetItem(-1); }), "Lista: indeks poza zakresem (-1).");

  // Deleting an unknown name does nothing and raises no error, unlike choosing it as the default.
  c.Delete(QStringLiteral("Czwarta"));
  EXPECT_EQ(c.Count(), 3);
  // "Trzecia" is the default at this point; removing it passes the role to the first entry left.
  c.Delete(QStringLiteral("trzecia"));
  EXPECT_EQ(c.DefaultName(), QStringLiteral("PIERWSZA"));
  c.Delete(QStringLiteral("Druga"));
  // An empty name is accepted and clears the default even though the list still has an entry.
  c.SetDefaultName(QString());
  EXPECT_EQ(c.DefaultName(), QString());
  c.SetDefaultName(QStringLiteral("pierwsza"));
  c.Delete(QStringLiteral("Pierwsza"));
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.DefaultName(), QString());
  EXPECT_FALSE(c.GetDefault(found));
}

TEST(TDbConnectionConfig, AddOrUpdateChecksTheNameAndTrimsValues) {
  TDbConnectionConfig c;
  // Brackets would break the "[Connection:...]" header. A name of blanks is empty once trimmed, so
  // its tab is reported as an invalid name and not as a control character; the message quotes the
  // name as it was passed in.
  for (const QString& name :
       {QString(), QStringLiteral(" \t "), QStringLiteral("a]b"), QStringLiteral("[a")}) {
    TDbConnectionParams p = Params(name);
    EXPECT_EQ(MessageOf<EDbConnectionConfig>([&] { c.AddOrUpdate(p); }),
              QStringLiteral(
                  "Nieprawidłowa nazwa połączenia \"%1\". Nazwa nie może być pusta ani zawierać znaków [ ].")
                  .arg(name)
                  .toStdString());
  }
  EXPECT_EQ(c.Count(), 0);

  TDbConnectionParams p = Params(QStringLiteral("  Baza  "), QStringLiteral(" SQL Server "));
  p.Server = QStringLiteral("  srv ");
  p.Database = QStringLiteral(" Wastrix\t");
  p.UserName = QStringLiteral(" sa ");
  // The password is trimmed like the other fields. The reader trims values as well, so trimming on
  // entry keeps the list in memory equal to what a later load returns.
  p.Password = QStringLiteral(" tajne ");
  // "Inna" goes in first so that "Baza" is not the default merely by position.
  c.AddOrUpdate(Params(QStringLiteral("Inna")));
  c.AddOrUpdate(p);
  c.SetDefaultName(QStringLiteral("Baza"));
  const TDbConnectionParams stored = c.GetItem(1);
  EXPECT_EQ(stored.Name, QStringLiteral("Baza"));
  EXPECT_EQ(stored.Provider, QStringLiteral("SQL Server"));
  EXPECT_EQ(stored.Server, QStringLiteral("srv"));
  EXPECT_EQ(stored.Database, QStringLiteral("Wastrix"));
  EXPECT_EQ(stored.UserName, QStringLiteral("sa"));
  EXPECT_EQ(stored.Password, QStringLiteral("tajne"));

  // What is saved is what is read back, the default included.
  TTempDir dir;
  const TDbConnectionConfig r = ThroughFile(c, dir.File(QStringLiteral("lista.dat")));
  ASSERT_EQ(r.Count(), 2);
  ExpectSame(r.GetItem(1), stored);
  EXPECT_EQ(r.DefaultName(), QStringLiteral("Baza"));
}

TEST(TDbConnectionConfig, ControlCharactersAreRefused) {
  // Written as it stands, the line break would end the value and start a section of its own, so a
  // single field could add the connection "Obca" to the file.
  const QString inject = QStringLiteral("x\r\n[Connection:Obca]\r\nProvider=SQLite");
  const struct {
    std::function<void(TDbConnectionParams&)> Set;
    const char* Message;
  } cases[] = {
      {[&](TDbConnectionParams& p) { p.Name = QStringLiteral("A\r\nPassword=x"); },
       "Nazwa połączenia zawiera niedozwolony znak sterujący (o kodzie poniżej 32)."},
      {[&](TDbConnectionParams& p) { p.Provider = inject; },
       "Pole \"Dostawca\" połączenia \"A\" zawiera niedozwolony znak sterujący (o kodzie poniżej 32)."},
      {[&](TDbConnectionParams& p) { p.Server = inject; },
       "Pole \"Serwer\" połączenia \"A\" zawiera niedozwolony znak sterujący (o kodzie poniżej 32)."},
      {[&](TDbConnectionParams& p) { p.Database = inject; },
       "Pole \"Baza danych\" połączenia \"A\" zawiera niedozwolony znak sterujący (o kodzie poniżej 32)."},
      {[&](TDbConnectionParams& p) { p.UserName = inject; },
       "Pole \"Użytkownik\" połączenia \"A\" zawiera niedozwolony znak sterujący (o kodzie poniżej 32)."},
      {[&](TDbConnectionParams& p) { p.Password = inject; },
       "Pole \"Hasło\" połączenia \"A\" zawiera niedozwolony znak sterujący (o kodzie poniżej 32)."},
      {[&](TDbConnectionParams& p) { p.SpecificOptions = QStringLiteral("A=1\r\nB=\x01\r\n"); },
       "Pole \"Opcje dostawcy\" połączenia \"A\" zawiera niedozwolony znak sterujący (o kodzie poniżej 32)."},
  };
  TDbConnectionConfig c;
  for (const auto& k : cases) {
    // Each case starts from a valid record, so the one field changed by Set is the only reason for
    // the refusal.
    TDbConnectionParams p = Params(QStringLiteral("A"));
    k.Set(p);
    EXPECT_EQ(MessageOf<EDbConnectionConfig>([&] { c.AddOrUpdate(p); }), k.Message);
  }
  EXPECT_EQ(c.Count(), 0);

  // The writer refuses too: a tab inside a value read from a plain file.
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("lista.dat"));
  // The tab sits inside the value, where trimming does not reach it. Loading accepts it; saving
  // does not.
  const QByteArray plain("[Connection:A]\nPassword=ab\tcd\n");
  TestKit::WriteFile(file, plain);
  c.LoadFromFile(file);
  ASSERT_EQ(c.GetItem(0).Password, QStringLiteral("ab\tcd"));
  EXPECT_EQ(MessageOf<EDbConnectionConfig>([&] { c.SaveToFile(file); }),
            "Pole \"Hasło\" połączenia \"A\" zawiera niedozwolony znak sterujący (o kodzie poniżej 32).");
  // The check runs before the file is touched, so a refused save leaves the old bytes as they
  // were.
  EXPECT_EQ(TestKit::ReadFile(file), plain);
}

TEST(TDbConnectionConfig, UnreadableFileIsKeptBesideBeforeSaving) {
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("lista.dat"));
  TDbConnectionConfig good;
  good.AddOrUpdate(Params(QStringLiteral("Stara")));
  good.SaveToFile(file);
  QByteArray altered = TestKit::ReadFile(file);
  // Flips the lowest bit of the last byte and leaves the size alone, enough for decryption to
  // reject the whole container.
  altered[altered.size() - 1] = char(altered[altered.size() - 1] ^ 0x01);
  // The length is explicit because of the zero byte in the middle; without it the array would stop
  // after seven bytes.
  const QByteArray notText = QByteArray("VYXE\x01\xff\xfe\x00\x80", 9);
  // One byte of the count: past what the program writes, so refused before any derivation.
  QByteArray countDamaged = TestKit::ReadFile(file);
  countDamaged[7] = char(0x1e);

  const QString failure = QStringLiteral("Nie można odczytać listy połączeń \"%1\": ").arg(file);
  const struct {
    const char* Label;
    QByteArray Bytes;
    // Selects the expected exception type: a damaged container keeps EFileEncryption, while
    // content that is neither container nor text raises EDbConnectionConfig. Both carry the same
    // prefix with the file name.
    bool Container;
    QString Reason;
  } cases[] = {
      {"altered container", altered, true,
       QStringLiteral("Nie można odszyfrować danych: plik jest uszkodzony, został "
                      "zmodyfikowany lub klucz jest nieprawidłowy.")},
      {"damaged count", countDamaged, true, QStringLiteral("Nieprawidłowy nagłówek danych zaszyfrowanych.")},
      {"bytes that are not text", notText, false,
       QStringLiteral("plik nie jest zaszyfrowaną listą połączeń ani tekstem INI.")}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Label);
    // Copies from the previous case would occupy the names and push this case's copies to higher
    // numbers.
    QFile::remove(file + QStringLiteral(".bak"));
    QFile::remove(file + QStringLiteral(".1.bak"));
    TestKit::WriteFile(file, k.Bytes);
    TDbConnectionConfig c;
    // Gives the failing load something to clear: after the exception the list must be empty, not
    // half filled or unchanged.
    c.AddOrUpdate(Params(QStringLiteral("X")));
    if (k.Container)
      EXPECT_EQ(MessageOf<EFileEncryption>([&] { c.LoadFromFile(file); }),
                (failure + k.Reason).toStdString());
    else
      EXPECT_EQ(MessageOf<EDbConnectionConfig>([&] { c.LoadFromFile(file); }),
                (failure + k.Reason).toStdString());
    EXPECT_EQ(c.Count(), 0);
    EXPECT_EQ(c.DefaultName(), QString());

    c.AddOrUpdate(Params(QStringLiteral("Nowa")));
    c.SaveToFile(file);
    // The copy is byte for byte and gets the same 0600 mode as the list, since it may hold the
    // same passwords.
    EXPECT_EQ(TestKit::ReadFile(file + QStringLiteral(".bak")), k.Bytes);
    EXPECT_EQ(TestKit::FileMode(file + QStringLiteral(".bak")), 0600);

    // A second damaged file saved over keeps the first copy too.
    const QByteArray again = k.Bytes + QByteArray("\xff", 1);
    TestKit::WriteFile(file, again);
    // There is no load in between, so the decision to keep a copy rests on what is on disk at the
    // time of saving.
    c.SaveToFile(file);
    EXPECT_EQ(TestKit::ReadFile(file + QStringLiteral(".bak")), k.Bytes);
    EXPECT_EQ(TestKit::ReadFile(file + QStringLiteral(".1.bak")), again);
  }
  QFile::remove(file + QStringLiteral(".1.bak"));
  TDbConnectionConfig r;
  r.LoadFromFile(file);
  EXPECT_EQ(Names(r), QStringList{QStringLiteral("Nowa")});

  // A file that reads back is replaced without a copy, loaded or not.
  QFile::remove(file + QStringLiteral(".bak"));
  TDbConnectionConfig loaded;
  loaded.LoadFromFile(file);
  loaded.SaveToFile(file);
  TDbConnectionConfig fresh;
  fresh.SaveToFile(file);
  EXPECT_EQ(TestKit::FolderEntries(dir.Path()), QStringList{QStringLiteral("lista.dat")});
}

TEST(TDbConnectionConfig, AFileThatCannotBeReadIsNotSavedOver) {
  // A file the system lets us see but not read: reading it fails at once.
  const QString file = QStringLiteral("/proc/self/mem");
  TDbConnectionConfig c;
  c.AddOrUpdate(Params(QStringLiteral("A")));
  EXPECT_EQ(MessageOf<EDbConnectionConfig>([&] { c.SaveToFile(file); }),
            QStringLiteral("Nie można odczytać pliku \"%1\": Błąd wejścia-wyjścia urządzenia. Lista "
                           "połączeń nie została zapisana, aby nie utracić zawartości pliku.")
                .arg(file)
                .toStdString());
}

TEST(TDbConnectionConfig, SaveFailuresLeaveNothingBehind) {
  TTempDir dir;
  TDbConnectionConfig c;
  c.AddOrUpdate(Params(QStringLiteral("A")));

  const QString blocker = dir.File(QStringLiteral("plik"));
  // A plain file where a folder is needed stops the creation of "sub" for any user, whereas
  // permission bits would not stop root.
  TestKit::WriteFile(blocker, QByteArray("x"));
  EXPECT_EQ(MessageOf<EDbConnectionConfig>([&] { c.SaveToFile(blocker + QStringLiteral("/sub/lista.dat")); }),
            QStringLiteral("Nie można utworzyć katalogu \"%1\".")
                .arg(blocker + QStringLiteral("/sub"))
                .toStdString());

  // A folder in the file's place cannot be replaced.
  const QString target = dir.File(QStringLiteral("lista.dat"));
  ASSERT_TRUE(QDir().mkpath(target));
  const std::string message = MessageOf<EDbConnectionConfig>([&] { c.SaveToFile(target); });
  // rfind with position 0 tests for a prefix; the system's reason after it is left open and shown
  // on failure.
  EXPECT_EQ(message.rfind(QStringLiteral("Nie można zapisać pliku \"%1\": ").arg(target).toStdString(), 0),
            0u)
      << message;
  // Neither failure may leave a temporary file or a backup, and the blocking file and folder must
  // still be there.
  EXPECT_EQ(TestKit::FolderEntries(dir.Path()),
            (QStringList{QStringLiteral("lista.dat"), QStringLiteral("plik")}));
}

TEST(TDbConnectionConfig, AListOfThousandsOfConnectionsIsReadWhole) {
  TTempDir dir;
  const QString file = dir.File(QStringLiteral("lista.dat"));
  QString text = QStringLiteral("[General]\r\nDefault=BAZA 19999\r\n");
  // If each name were compared with all the earlier ones, 20000 names would need about 200 million
  // comparisons, so a slow duplicate check shows up here as a long run. Both "%1" marks receive
  // the same number.
  for (int i = 0; i < 20000; ++i)
    text += QStringLiteral("[Connection:Baza %1]\r\nProvider=SQLite\r\nDatabase=/srv/baza%1.db\r\n").arg(i);
  // A name met before, in other letters, is left out with its section.
  text += QStringLiteral("[CONNECTION:bAZA 7]\r\nProvider=SQLite\r\nDatabase=/srv/inna.db\r\n");
  TestKit::WriteFile(file, text.toUtf8());

  TDbConnectionConfig c;
  c.LoadFromFile(file);
  // The file has 20001 connection sections; the repeated one is not counted, and the first "Baza
  // 7" keeps its spelling and its database.
  ASSERT_EQ(c.Count(), 20000);
  EXPECT_EQ(c.DefaultName(), QStringLiteral("Baza 19999"));
  EXPECT_EQ(c.GetItem(7).Name, QStringLiteral("Baza 7"));
  EXPECT_EQ(c.GetItem(7).Database, QStringLiteral("/srv/baza7.db"));
  EXPECT_EQ(c.GetItem(19999).Database, QStringLiteral("/srv/baza19999.db"));
}

TEST(TDbConnectionConfig, AListBesideAReadOnlyProgramIsReadThere) {
  TTempDir dir;
  const QString folder = dir.File(QStringLiteral("program"));
  const QString bare = dir.File(QStringLiteral("bez-listy"));
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QDir().mkpath(bare));
  const QString beside = folder + QStringLiteral("/Wastrix_Polaczenia.dat");
  {
    TProgramFileScope program(folder + QStringLiteral("/Wastrix"));
    TDbConnectionConfig written;
    written.AddOrUpdate(Params(QStringLiteral("Obok programu")));
    // The list has to be written before the folder becomes read-only.
    written.SaveToFile(beside);
    TImmutableFolder readOnly(folder);
    if (!readOnly.On())
      GTEST_SKIP() << "the file system cannot make a folder read-only for this user";
    // A list that already exists beside the program is used even though its folder cannot be
    // written to.
    EXPECT_EQ(TDbConnectionConfig::DefaultFileName(), beside);
    TDbConnectionConfig c;
    c.LoadFromFile(TDbConnectionConfig::DefaultFileName());
    EXPECT_EQ(Names(c), QStringList{QStringLiteral("Obok programu")});
  }
  // Without a list there, a new one goes to the fallback folder.
  TProgramFileScope program(bare + QStringLiteral("/Wastrix"));
  // Locals are destroyed in reverse order, so readOnly ends before program, and both end before
  // the temporary folder dir.
  TImmutableFolder readOnly(bare);
  ASSERT_TRUE(readOnly.On());
  EXPECT_EQ(TDbConnectionConfig::DefaultFileName(),
            AppPaths::UserConfigFolder() + QStringLiteral("/Wastrix/Wastrix_Polaczenia.dat"));
}

} // namespace WASTRIX_TEST_UNIT
