// The connection editor on real list files in a temporary folder, its
// connection test on real SQLite files, the server search against a loopback
// Browser and the database creation on a scripted SQL Server.

#include "uAdministratorKit.h"
#include "uDbConnectionForm.h"
#include "uDrainKit.h"
#include "uScopedHook.h"

#include "uAppText.h"
#include "uDatabase.h"
#include "uDbAdminTestKit.h"
#include "uDbMaintenance.h"
#include "uDbOdbc.h"
#include "uDbRecording.h"
#include "uFolderKit.h"
#include "uLoopbackKit.h"
#include "uModalKit.h"
#include "uSqlServerBrowser.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSpinBox>
#include <QTest>

#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace WASTRIX_TEST_UNIT {

namespace {

// The name of the suggested database is derived from this title. Its spaces, its hyphen and its
// Polish letter make the derivation visible: "Wastrix - ewidencja odpadów" has to become
// "Wastrixewidencjaodpadow".
const QString Title = QStringLiteral("Wastrix - ewidencja odpadów");
// Holds looks for this text as a substring of whatever the window contains, so it must not be part
// of an ordinary caption, connection name or hint; otherwise the password checks would fail
// without a leak.
const QString Secret = QStringLiteral("Sekret-123");

// Fixture for the tests below. It fixes the program title that the suggested connection and the
// created database are named after, gives each test its own temporary folder, and supplies helpers
// that write and read lists without going through the form.
class DbConnectionForm : public ::testing::Test {
protected:
  // The title is static state of TDbMaintenance, shared by the whole test process. The previous
  // one is kept here and put back in TearDown, so tests that run later in the same process do not
  // see this fixture's title.
  void SetUp() override {
    FTitle = TDbMaintenance::ProgramTitle();
    TDbMaintenance::SetProgramTitle(Title);
  }
  void TearDown() override { TDbMaintenance::SetProgramTitle(FTitle); }

  // A complete SQL Server connection on server SRV with database Firma. Some tests copy it and
  // change the server or the database; WindowsAuthentication stays at the default of
  // TDbConnectionParams.
  static TDbConnectionParams Server(const QString& AName, const QString& APassword = Secret) {
    TDbConnectionParams p;
    p.Name = AName;
    p.Provider = QStringLiteral("SQL Server");
    p.Server = QStringLiteral("SRV");
    p.Database = QStringLiteral("Firma");
    p.UserName = QStringLiteral("sa");
    p.Password = APassword;
    return p;
  }

  // Writes through the program's own TDbConnectionConfig, so the form under test reads a file in
  // its real format. The results of the calls are not checked here; a list that was not written
  // shows up in the ConnectionCount or content checks of the caller.
  static void WriteList(const QString& AFile, const QList<TDbConnectionParams>& AItems) {
    TDbConnectionConfig config;
    for (const TDbConnectionParams& p : AItems)
      config.AddOrUpdate(p);
    config.SaveToFile(AFile);
  }

  // Loads into a fresh object, so what a test compares afterwards comes from the disk and not from
  // the memory of the form that saved it.
  static TDbConnectionConfig ReadList(const QString& AFile) {
    TDbConnectionConfig config;
    config.LoadFromFile(AFile);
    return config;
  }

  // Every text a user could see or copy out of the window.
  static QStringList VisibleTexts(QWidget* AForm) {
    QStringList texts{AForm->windowTitle(), AForm->toolTip()};
    for (QWidget* w : AForm->findChildren<QWidget*>()) {
      texts << w->toolTip() << w->accessibleName();
      // With a masking echo mode text() returns the real characters while displayText() returns
      // the mask characters. Reading both catches a password that was put into the field even if
      // the screen shows dots.
      if (auto* e = qobject_cast<QLineEdit*>(w))
        texts << e->text() << e->placeholderText() << e->displayText();
      if (auto* c = qobject_cast<QComboBox*>(w)) {
        texts << c->currentText();
        // The drop-down entries count as visible as well, not just the current one, since the user
        // can open the list.
        for (int i = 0; i < c->count(); ++i)
          texts << c->itemText(i);
      }
      if (auto* l = qobject_cast<QLabel*>(w))
        texts << l->text();
      if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        texts << m->toPlainText();
      if (auto* b = qobject_cast<QAbstractButton*>(w))
        texts << b->text();
    }
    // Models are searched separately because the cells of a view are not widgets and
    // findChildren<QWidget*> cannot reach their texts. A model is found here when its QObject
    // parent chain leads to the form, and its top-level rows are read in the display role.
    for (QAbstractItemModel* model : AForm->findChildren<QAbstractItemModel*>())
      for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
          texts << model->data(model->index(r, c)).toString();
    return texts;
  }

  // True when the text occurs anywhere inside one of the visible texts, case-sensitively. A
  // password embedded in a longer hint or connection string is therefore found too.
  static bool Holds(QWidget* AForm, const QString& AText) {
    for (const QString& t : VisibleTexts(AForm))
      if (t.contains(AText))
        return true;
    return false;
  }

  // Waits until the condition holds or about AMs milliseconds have passed. QTest::qWait keeps the
  // event loop running, which is what lets results queued by a worker thread reach the form. A
  // condition that already holds returns at once, without processing events.
  static bool WaitFor(const std::function<bool()>& ADone, int AMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!ADone() && timer.elapsed() < AMs)
      QTest::qWait(10);
    // Asked once more after the loop, so a condition that came true during the last wait still
    // counts as success and not as a timeout.
    return ADone();
  }

  // Google Test builds a new fixture object for each test, so file names such as brak.dat can be
  // used in many tests without one seeing the file of another.
  TTempDir Dir;
  QString FTitle;
};

TEST_F(DbConnectionForm, AFileWithoutConnectionsGetsTheSuggestedOne) {
  TfrmDbConnection form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  // The file does not exist. That is the normal first start and not a fault: the list is empty
  // and, as the later check shows, the status is not an error.
  form.LoadFromFile(Dir.File(QStringLiteral("brak.dat")));
  ASSERT_EQ(form.ConnectionCount(), 0);
  form.AddSuggestedConnection();
  const TDbConnectionParams p = form.Connections(0);
  EXPECT_EQ(p.Name, Title);
  EXPECT_EQ(p.Provider, u"SQL Server");
  // The name comes from the title: the spaces and the hyphen are dropped and "ó" becomes "o",
  // which leaves plain letters for the database name.
  EXPECT_EQ(p.Database, u"Wastrixewidencjaodpadow");
  EXPECT_EQ(form.DefaultIndex(), 0);
  EXPECT_EQ(form.SelectedIndex(), 0);
  EXPECT_FALSE(form.StatusIsError());
  EXPECT_TRUE(
      form.StatusText().startsWith(u"Proponowane połączenie z bazą programu Wastrixewidencjaodpadow"));
  EXPECT_EQ(form.DefaultLabel()->text(), QStringLiteral("Domyślne: ") + Title);
  EXPECT_EQ(form.FileLabel()->text(), u"Plik: brak.dat");
}

TEST_F(DbConnectionForm, ConnectionsAddedEditedMadeDefaultAndDeletedAreReadBack) {
  const QString file = Dir.File(QStringLiteral("lista.dat"));
  WriteList(file, {Server(QStringLiteral("Biuro"))});
  TfrmDbConnection form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  form.LoadFromFile(file);
  ASSERT_EQ(form.ConnectionCount(), 1);

  // Each new connection goes to the end of the list and is selected, so after the two calls the
  // editors below work on index 2. The first takes the plain name, the second finds it used and
  // gets " 2". Neither takes the default away from index 0.
  form.AddConnection();
  form.AddConnection();
  EXPECT_EQ(form.Connections(1).Name, u"Nowe połączenie");
  EXPECT_EQ(form.Connections(2).Name, u"Nowe połączenie 2");
  EXPECT_EQ(form.Connections(2).Provider, u"SQL Server");
  EXPECT_EQ(form.DefaultIndex(), 0);

  // The second new one becomes a local file, with the editors as a user fills
  // them.
  form.NameEdit()->setText(QStringLiteral("  Lokalna  "));
  form.ProviderCombo()->setCurrentText(QStringLiteral("SQLite"));
  // Ticked although the provider is already SQLite, which has no Windows login. The file read back
  // below must hold False, so a setting of a hidden control does not reach the saved connection.
  form.WindowsAuthCheck()->setChecked(true);
  form.DatabaseCombo()->setEditText(QStringLiteral(" /dane/baza.db "));
  // Key events make a QLineEdit emit textEdited, which setText does not. Typing is thus the way to
  // give the password as a user does, apart from text the program itself puts into the field.
  QTest::keyClicks(form.PasswordEdit(), QStringLiteral("haslo"));
  form.OptionsMemo()->setPlainText(QStringLiteral("SQLite.ForeignKeys=True\n"));
  EXPECT_FALSE(form.IsControlShown(form.WindowsAuthCheck()));
  EXPECT_FALSE(form.IsControlShown(form.CreateDatabaseButton()));
  EXPECT_FALSE(form.SearchButton()->isEnabled());
  form.SetDefaultConnection();
  EXPECT_EQ(form.DefaultIndex(), 2);
  EXPECT_FALSE(form.DefaultButton()->isEnabled());

  // Deleting the first keeps the default on the same connection.
  form.SelectConnection(0);
  form.DeleteConnection();
  EXPECT_EQ(form.ConnectionCount(), 2);
  // The default was index 2 of three; with index 0 gone, the same connection now stands at index
  // 1. An index left at 2 would point past the end of the two that remain.
  EXPECT_EQ(form.DefaultIndex(), 1);
  EXPECT_EQ(form.SelectedIndex(), 0);
  {
    // The local file does not exist: the save offers to make it, and goes on without.
    TestKit::TModalScript script;
    // The answer declines the offer to create /dane/baza.db. The save must then still succeed,
    // because a list may name a file that is not there yet.
    script.Answer(dbNo);
    ASSERT_TRUE(form.Save());
    EXPECT_EQ(script.Dialogs().size(), 1);
  }
  EXPECT_EQ(form.StatusText(), u"Zapisano połączenia: 2.");

  const TDbConnectionConfig config = ReadList(file);
  ASSERT_EQ(config.Count(), 2);
  EXPECT_EQ(config.DefaultName(), u"Lokalna");
  const TDbConnectionParams local = config.GetItem(1);
  EXPECT_EQ(local.Provider, u"SQLite");
  EXPECT_EQ(local.Database, u"/dane/baza.db");
  EXPECT_FALSE(local.WindowsAuthentication);
  // The memo works with a bare line feed, while the stored options use CR LF:
  // "SQLite.ForeignKeys=True\n" is read back as "SQLite.ForeignKeys=True\r\n". The name and the
  // path are trimmed on the way as well, but the trailing line end of the options stays.
  EXPECT_EQ(local.SpecificOptions, u"SQLite.ForeignKeys=True\r\n");
  EXPECT_EQ(config.GetItem(0).Name, u"Nowe połączenie");

  // Deleting the default passes it to the first that remains; the last
  // leaves an empty list with every editor disabled.
  form.SelectConnection(1);
  form.DeleteConnection();
  EXPECT_EQ(form.DefaultIndex(), 0);
  form.DeleteConnection();
  EXPECT_EQ(form.SelectedIndex(), -1);
  EXPECT_EQ(form.DefaultLabel()->text(), u"Domyślne: (brak)");
  EXPECT_FALSE(form.NameEdit()->isEnabled());
  EXPECT_FALSE(form.TestButton()->isEnabled());
}

TEST_F(DbConnectionForm, ValidationStopsAtTheFirstFaultWithItsConnectionSelected) {
  // Names are added in this order, all with the same Provider, where an empty one means that no
  // type is chosen. Selected is the index that must be current after the refused save.
  struct TCase {
    const char* Name;
    QStringList Names;
    QString Provider;
    int Selected;
    QString Message;
  };
  // Messages count from 1 while indexes count from 0, so the blank name at index 2 is "nr 3". Of
  // two equal bracketed names the first already fails on its brackets, before the duplicate is
  // looked at; here the selection has to move from 1, the last added, back to 0. A duplicate is
  // reported at its second occurrence, index 1.
  const TCase cases[] = {
      {"blank name", {"A", "B", "   "}, "SQLite", 2, "Połączenie nr 3: podaj nazwę."},
      {"bracket before duplicate",
       {"[x]", "[x]"},
       "SQLite",
       0,
       "Nazwa \"[x]\" nie może zawierać znaków [ ]."},
      {"duplicate ignoring case", {"Baza", "baza"}, "SQLite", 1, "Nazwa \"baza\" jest użyta więcej niż raz."},
      {"no provider", {"Baza"}, "", 0, "Połączenie \"Baza\": wybierz typ bazy danych."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The same file name serves all the cases. Since a refused save writes nothing, which the last
    // check confirms, each case starts again from an empty list.
    const QString file = Dir.File(QStringLiteral("walidacja.dat"));
    TfrmDbConnection form;
    form.SetAdministratorCheck(TestKit::StandingAdministrator());
    form.LoadFromFile(file);
    for (const QString& name : c.Names) {
      form.AddConnection();
      // A new connection starts as SQL Server, so having no provider must be forced with index -1;
      // merely leaving the combo alone would not give that case.
      form.ProviderCombo()->setCurrentIndex(
          c.Provider.isEmpty() ? -1 : form.ProviderCombo()->findText(c.Provider));
      form.NameEdit()->setText(name);
    }
    EXPECT_FALSE(form.Save());
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.StatusText(), c.Message);
    EXPECT_EQ(form.SelectedIndex(), c.Selected);
    EXPECT_FALSE(QFileInfo::exists(file));
  }
}

TEST_F(DbConnectionForm, AnUnreadableFileKeepsItsErrorAndIsMovedAsideBeforeTheSave) {
  const QString file = Dir.File(QStringLiteral("lista.dat"));
  WriteList(file, {Server(QStringLiteral("Biuro"))});
  QByteArray damaged = TestKit::ReadFile(file);
  // XOR with a value other than zero changes the byte whatever it was, and the length stays the
  // same. The file is therefore surely different, yet not shortened or empty.
  damaged[damaged.size() - 1] = char(damaged.back() ^ 0x5a);
  TestKit::WriteFile(file, damaged);

  TfrmDbConnection form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  form.LoadFromFile(file);
  ASSERT_EQ(form.ConnectionCount(), 0);
  form.AddSuggestedConnection();
  // After a missing file AddSuggestedConnection writes its own proposal into the status. Here the
  // read error must outlive that call, or the user would take the list for a new one and never
  // learn that the old one could not be read.
  EXPECT_TRUE(form.StatusIsError());
  EXPECT_TRUE(form.StatusText().startsWith(u"Nie można odczytać pliku połączeń: "));
  ASSERT_TRUE(form.Save());

  // The old file is expected beside the list, under its own name followed by a suffix of eight
  // digits, an underscore and six digits. Its bytes must equal the damaged ones exactly, so
  // nothing that might still be recovered is lost by the save.
  const QStringList aside = QDir(Dir.Path()).entryList({QStringLiteral("lista.dat.nieodczytany-*")});
  ASSERT_EQ(aside.size(), 1);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^lista\\.dat\\.nieodczytany-\\d{8}_\\d{6}$"))
                  .match(aside.first())
                  .hasMatch());
  EXPECT_EQ(TestKit::ReadFile(Dir.File(aside.first())), damaged);
  EXPECT_EQ(ReadList(file).DefaultName(), Title);
  // The next save writes over a file it read itself.
  ASSERT_TRUE(form.Save());
  EXPECT_EQ(QDir(Dir.Path()).entryList({QStringLiteral("lista.dat.nieodczytany-*")}).size(), 1);
}

TEST_F(DbConnectionForm, NoWidgetEverHoldsTheStoredPassword) {
  const QString file = Dir.File(QStringLiteral("lista.dat"));
  WriteList(file, {Server(QStringLiteral("Biuro")), Server(QStringLiteral("Magazyn"))});
  // The presence of a backup function is what makes the difference between the two passes. The
  // secret must stay out of the window in both, and only the second may show the backup button.
  for (const bool administrator : {false, true}) {
    SCOPED_TRACE(administrator ? "administrator logged in" : "before login");
    TfrmDbConnection form;
    form.SetAdministratorCheck(TestKit::StandingAdministrator());
    if (administrator)
      form.SetBackupFunc([](const TDbConnectionParams&) { return false; });
    form.LoadFromFile(file);
    form.show();
    EXPECT_FALSE(Holds(&form, Secret));
    // The field stays empty although a password is stored, and a placeholder text stands in its
    // place. That the placeholder is not the password itself is covered by Holds, which reads
    // placeholders too.
    EXPECT_TRUE(form.PasswordEdit()->text().isEmpty());
    EXPECT_FALSE(form.PasswordEdit()->placeholderText().isEmpty());
    // Showing the password turns the mask off. As the stored secret was never put into the field,
    // there is nothing for it to reveal.
    form.ShowPasswordCheck()->setChecked(true);
    EXPECT_FALSE(Holds(&form, Secret));
    form.SelectConnection(1);
    EXPECT_FALSE(Holds(&form, Secret));
    EXPECT_EQ(form.IsControlShown(form.BackupButton()), administrator);

    // Only what is typed now is shown; an untouched field keeps the stored one.
    QTest::keyClicks(form.PasswordEdit(), QStringLiteral("nowe"));
    EXPECT_EQ(form.PasswordEdit()->displayText(), u"nowe");
    // Leaving the connection takes the typed text into connection 1 and clears the field for
    // connection 0. The empty field there means "unchanged", not "no password", which is why the
    // save below writes Secret for index 0 and "nowe" for index 1.
    form.SelectConnection(0);
    EXPECT_FALSE(Holds(&form, Secret));
    EXPECT_FALSE(Holds(&form, QStringLiteral("nowe")));
    ASSERT_TRUE(form.Save());
    const TDbConnectionConfig config = ReadList(file);
    EXPECT_EQ(config.GetItem(0).Password, Secret);
    EXPECT_EQ(config.GetItem(1).Password, u"nowe");
    // Puts both passwords back to Secret for the second pass. Without it Magazyn would start with
    // "nowe", and the searches for Secret would say nothing about that connection.
    WriteList(file, {Server(QStringLiteral("Biuro")), Server(QStringLiteral("Magazyn"))});
  }
}

TEST_F(DbConnectionForm, BackupIsOfferedOnlyWithItsFunctionForSqlServer) {
  TfrmDbConnection form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  form.LoadFromFile(Dir.File(QStringLiteral("brak.dat")));
  form.AddConnection();
  EXPECT_FALSE(form.IsControlShown(form.BackupButton()));
  QList<TDbConnectionParams> opened;
  // The result tells the form whether a database was restored: true leads to the message about
  // restarting the program. The copy in opened shows both that the function ran and with which
  // parameters.
  form.SetBackupFunc([&](const TDbConnectionParams& AParams) {
    opened.append(AParams);
    return true;
  });
  EXPECT_TRUE(form.IsControlShown(form.BackupButton()));
  EXPECT_TRUE(form.IsControlShown(form.InstallButton()));
  form.OpenBackup();
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(form.StatusText(), u"Wybierz bazę danych, aby wykonać kopię lub odtworzenie.");
  form.DatabaseCombo()->setEditText(QStringLiteral("Firma"));
  form.OpenBackup();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].Database, u"Firma");
  EXPECT_EQ(form.StatusText(), u"Odtworzono bazę Firma. Uruchom program ponownie, aby połączyć "
                               u"się z odtworzoną bazą.");

  // The running program's own database is left to the main window, which
  // lets go of it before a restore.
  TDbConnectionParams running = form.Connections(0);
  // Only the case of the database name differs from the chosen "Firma", and the rest is copied
  // from the same connection. The comparison must ignore case, since otherwise the running
  // database would be opened for a restore.
  running.Database = QStringLiteral("FIRMA");
  form.SetProgramConnection(running);
  form.OpenBackup();
  EXPECT_EQ(opened.size(), 1);
  EXPECT_TRUE(form.StatusIsError());
  EXPECT_EQ(form.StatusText(), u"Z bazą Firma pracuje program - jej kopię i "
                               u"odtworzenie wykonaj poleceniem "
                               u"„Kopia bazy” w oknie głównym.");
  form.ProviderCombo()->setCurrentText(QStringLiteral("SQLite"));
  EXPECT_FALSE(form.IsControlShown(form.BackupButton()));
}

// "Kopia..." and "Zainstaluj..." ask the administrator check before anything
// else, every time: a user demoted while the editor was open gets the
// reason and no window opens.
TEST_F(DbConnectionForm, TheServerToolsAskTheAdministratorCheckFirst) {
  TfrmDbConnection form;
  const QString reason = QStringLiteral("Odebrano Ci uprawnienia administratora.");
  int asked = 0;
  // Refuses each time and hands back a reason. The counter tells how often the check was asked,
  // and the reason must appear in the status word for word.
  form.SetAdministratorCheck(TAdministratorCheck([&](QString& AReason) {
    ++asked;
    AReason = reason;
    return false;
  }));
  form.LoadFromFile(Dir.File(QStringLiteral("brak.dat")));
  form.AddConnection();
  int opened = 0;
  form.SetBackupFunc([&](const TDbConnectionParams&) { return ++opened, false; });
  form.FInstallFunc = [&](TDbConnectionParams&, QString&) { return ++opened, false; };
  form.show();
  // Without a database the backup would normally stop with the request to choose one. The first
  // pass shows that the refusal comes before that check, the second that it also holds when the
  // connection is filled in.
  for (const bool withDatabase : {false, true}) {
    SCOPED_TRACE(withDatabase);
    if (withDatabase)
      QTest::keyClicks(form.DatabaseCombo(), QStringLiteral("Magazyn"));
    for (QPushButton* button : {form.BackupButton(), form.InstallButton()})
      for (int press = 0; press < 2; ++press) {
        // The count is taken just before the click, so each press must ask exactly once. The
        // second press on the same button would fail this check if the form remembered the first
        // answer.
        const int before = asked;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(asked, before + 1) << button->text().toStdString();
        EXPECT_TRUE(form.StatusIsError());
        EXPECT_EQ(form.StatusText(), reason);
      }
  }
  EXPECT_EQ(opened, 0);
}

TEST_F(DbConnectionForm, AnInstalledServerGoesIntoTheSelectedConnection) {
  TfrmDbConnection form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  form.LoadFromFile(Dir.File(QStringLiteral("brak.dat")));
  form.AddConnection();
  form.NameEdit()->setText(QStringLiteral("Biuro"));
  form.DatabaseCombo()->setEditText(QStringLiteral("Firma"));
  form.OptionsMemo()->setPlainText(QStringLiteral("SQL Server.ConnectionTimeout=30"));
  struct TCase {
    bool Installed;
    QString Message;
  };
  // One answer for each of the three calls that may reach the function, used up in order: closed
  // without a result, failed, installed. The list is empty by the time of the last
  // InstallSqlServer, on the SQLite connection, so that call must be refused before the function
  // runs, because takeFirst needs an entry.
  QList<TCase> answers{{false, QString()},
                       {false, QStringLiteral("Instalacja nie powiodła się.")},
                       {true, QStringLiteral("Zainstalowano serwer.")}};
  form.FInstallFunc = [&](TDbConnectionParams& AParams, QString& AMessage) {
    const TCase answer = answers.takeFirst();
    // The parameters are filled in even when the answer is a failure. A form that took them over
    // without looking at the result would show localhost\VYX after the failed call, where the test
    // expects an empty server.
    AParams.Provider = QStringLiteral("SQL Server");
    AParams.Server = QStringLiteral("localhost\\VYX");
    AParams.UserName = QStringLiteral("sa");
    AParams.Password = QStringLiteral("Tajne-haslo1");
    AMessage = answer.Message;
    return answer.Installed;
  };
  ASSERT_TRUE(form.IsControlShown(form.InstallButton()));
  // A window closed without a result leaves the line as it was.
  const QString before = form.StatusText();
  form.InstallSqlServer();
  EXPECT_EQ(form.StatusText(), before);
  form.InstallSqlServer();
  EXPECT_TRUE(form.StatusIsError());
  EXPECT_EQ(form.StatusText(), u"Instalacja nie powiodła się.");
  EXPECT_EQ(form.Connections(0).Server, QString());
  form.InstallSqlServer();
  EXPECT_FALSE(form.StatusIsError());
  EXPECT_EQ(form.StatusText(), u"Zainstalowano serwer.");
  // Just the server and its login are taken over. The name, the database and the user's own
  // timeout option stay, and the provider option is added beside that timeout; it does not come
  // from the fake, which leaves SpecificOptions alone.
  const TDbConnectionParams p = form.Connections(0);
  EXPECT_EQ(p.Name, u"Biuro");
  EXPECT_EQ(p.Database, u"Firma");
  EXPECT_EQ(p.Server, u"localhost\\VYX");
  EXPECT_EQ(p.UserName, u"sa");
  EXPECT_FALSE(p.WindowsAuthentication);
  EXPECT_TRUE(p.SpecificOptions.contains(u"SQL Server.ConnectionTimeout=30"));
  EXPECT_TRUE(p.SpecificOptions.contains(u"SQL Server.Provider=prDirect"));
  // The editor shows the server and never the password.
  EXPECT_EQ(form.ServerCombo()->currentText(), u"localhost\\VYX");
  EXPECT_NE(form.PasswordEdit()->text(), u"Tajne-haslo1");

  form.ProviderCombo()->setCurrentText(QStringLiteral("SQLite"));
  EXPECT_FALSE(form.IsControlShown(form.InstallButton()));
  // The button is hidden for SQLite, but the method can still be called, so it has to check the
  // provider itself.
  form.InstallSqlServer();
  EXPECT_TRUE(form.StatusIsError());
  EXPECT_EQ(form.StatusText(), u"Wybierz połączenie z typem bazy SQL Server, aby zainstalować serwer.");
}

TEST_F(DbConnectionForm, TheTestNeverCreatesAMissingSqliteFile) {
  const QString existing = Dir.File(QStringLiteral("jest.db"));
  DbAdminKit::MakeDatabase(existing, 1, QStringLiteral("a"));
  const QString missing = Dir.File(QStringLiteral("literowka.db"));
  TfrmDbConnection form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  form.LoadFromFile(Dir.File(QStringLiteral("brak.dat")));
  form.AddConnection();
  form.ProviderCombo()->setCurrentText(QStringLiteral("SQLite"));
  // Even with this option in the connection the test must not leave a file at a mistyped path.
  // Creating one is a separate step that needs the user's yes, and the script answers no.
  form.OptionsMemo()->setPlainText(QStringLiteral("SQLite.ForceCreateDatabase=True"));
  form.DatabaseCombo()->setEditText(missing);
  {
    TestKit::TModalScript script;
    script.Answer(dbNo);
    EXPECT_FALSE(form.TestConnection());
    EXPECT_EQ(script.Dialogs().size(), 1);
  }
  EXPECT_TRUE(form.StatusIsError());
  EXPECT_EQ(form.StatusText(), QStringLiteral("Nie znaleziono pliku bazy danych %1.").arg(missing));
  EXPECT_FALSE(QFileInfo::exists(missing));

  form.DatabaseCombo()->setEditText(existing);
  EXPECT_TRUE(form.TestConnection());
  EXPECT_EQ(form.StatusText(), u"Połączenie \"Nowe połączenie\" działa poprawnie.");
  // The test never writes the list.
  EXPECT_FALSE(QFileInfo::exists(Dir.File(QStringLiteral("brak.dat"))));
}

// A SQL Server Browser on a loopback port that answers every question.
class TFakeBrowser {
public:
  // Binds the socket, prepares one fixed reply and starts the thread last, when everything the
  // thread uses is ready. The thread holds a pointer to this object, so the object must stay where
  // it is until the destructor has joined it.
  explicit TFakeBrowser(const QByteArray& AText) {
    FSocket = TestKit::BindLoopback(SOCK_DGRAM, Port);
    // The Browser's answer is the byte 0x05, the text length as two bytes with the low one first,
    // then the text. For the single BIURO entry the text has 42 characters, so the reply starts 05
    // 2A 00 and is 45 bytes long. Two length bytes allow at most 65535.
    QByteArray reply(1, char(0x05));
    reply.append(char(AText.size() & 0xff)).append(char(AText.size() >> 8)).append(AText);
    FThread = std::thread([this, reply] {
      while (!FStop) {
        pollfd wait{FSocket, POLLIN, 0};
        // The short timeout lets the loop look at FStop about every 20 ms even when no question
        // comes, so the destructor's join does not hang. An interrupted or failed poll just goes
        // round again.
        if (::poll(&wait, 1, 20) <= 0)
          continue;
        char byte = 0;
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        // One byte of buffer is enough: the rest of a longer datagram is discarded, and what was
        // asked does not change the reply. What matters is the sender's address, to which the
        // answer goes. An empty datagram returns 0 and gets no answer.
        if (::recvfrom(FSocket, &byte, 1, 0, reinterpret_cast<sockaddr*>(&from), &fromSize) == 1)
          ::sendto(FSocket, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr*>(&from),
                   fromSize);
      }
    });
  }
  // The order matters. The thread must have ended before the socket is closed, or it could poll a
  // descriptor that is closed or already belongs to something else; and destroying a std::thread
  // that was not joined ends the process.
  ~TFakeBrowser() {
    FStop = true;
    FThread.join();
    ::close(FSocket);
  }
  quint16 Port = 0;

private:
  int FSocket = -1;
  // Written by the thread that destroys the object and read by the answering one, hence atomic.
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

TEST_F(DbConnectionForm, ServerSearchRunsOnAWorkerAndAsksOnlyTheLoopbackBrowser) {
  TFakeBrowser browser("ServerName;BIURO;InstanceName;SQLEXPRESS;;ServerName;"
                       "MAGAZYN;InstanceName;MSSQLSERVER;;");
  const TScopedHook query(SqlServerBrowserQueryHook, [&browser](QStringList& AList, int) {
    QuerySqlServerBrowser(AList, 300, {QStringLiteral("127.0.0.1")}, browser.Port);
  });
  // Other jobs may already be counted in this process, so the test compares with this number and
  // not with zero.
  const int before = TAppBackgroundJobs::Running();
  {
    TfrmDbConnection form;
    form.SetAdministratorCheck(TestKit::StandingAdministrator());
    form.LoadFromFile(Dir.File(QStringLiteral("brak.dat")));
    form.AddConnection();
    form.FindServers();
    // A second click while the first search runs starts nothing.
    form.FindServers();
    EXPECT_TRUE(form.IsSearchingServers());
    EXPECT_FALSE(form.SearchButton()->isEnabled());
    // Exactly one more job than before, though FindServers was called twice.
    EXPECT_EQ(TAppBackgroundJobs::Running(), before + 1);
    EXPECT_EQ(form.StatusText(), u"Wyszukiwanie serwerów (SQL Server)...");
    ASSERT_TRUE(WaitFor([&] { return !form.IsSearchingServers(); }));
    EXPECT_EQ(form.ServerCombo()->count(), 2);
    // An instance is listed as computer\instance. MSSQLSERVER, the name of the default instance,
    // is left out, so MAGAZYN stands alone, as one would type it to connect.
    EXPECT_EQ(form.ServerCombo()->itemText(0), u"BIURO\\SQLEXPRESS");
    EXPECT_EQ(form.ServerCombo()->itemText(1), u"MAGAZYN");
    EXPECT_EQ(form.StatusText(), u"Znalezione serwery (SQL Server): 2 - wybierz z listy pola Serwer.");

    // A search finished after the provider changed is dropped.
    form.FindServers();
    form.ProviderCombo()->setCurrentText(QStringLiteral("SQLite"));
    ASSERT_TRUE(WaitFor([&] { return !form.IsSearchingServers(); }));
    EXPECT_EQ(form.StatusText(), u"Wyszukiwanie serwerów (SQL Server) "
                                 u"zakończone, ale wybrano inny typ bazy.");
    EXPECT_EQ(form.ServerCombo()->count(), 0);

    // A window closed during a search drops the result; the count still goes
    // down.
    form.ProviderCombo()->setCurrentText(QStringLiteral("SQL Server"));
    form.FindServers();
  }
  // The wait also protects the test's own objects: the worker still uses the hook and the fake
  // browser, and both go away when the test returns.
  EXPECT_TRUE(WaitFor([&] { return TAppBackgroundJobs::Running() == before; }));
}

// The program ends while a search asks the Browsers: the end waits for the
// worker, and its result, queued after the window went, meets no window.
TEST_F(DbConnectionForm, TheProgramsEndWaitsForAServerSearch) {
  TFakeBrowser browser("ServerName;BIURO;InstanceName;SQLEXPRESS;;");
  const TScopedHook query(SqlServerBrowserQueryHook, [&browser](QStringList& AList, int) {
    QuerySqlServerBrowser(AList, 500, {QStringLiteral("127.0.0.1")}, browser.Port);
  });
  {
    TfrmDbConnection form;
    form.SetAdministratorCheck(TestKit::StandingAdministrator());
    form.LoadFromFile(Dir.File(QStringLiteral("brak.dat")));
    form.AddConnection();
    form.FindServers();
    // The window must go while the search is really running. If it had already finished, the
    // checks below would pass without showing anything.
    ASSERT_TRUE(form.IsSearchingServers());
  }
  // EndAll has to report success within its limit and leave no job behind. DrainEvents then
  // delivers what the worker had queued, which is the moment a result aimed at the destroyed form
  // would do harm.
  EXPECT_TRUE(TAppBackgroundJobs::EndAll(10000));
  EXPECT_EQ(TAppBackgroundJobs::Running(), 0);
  EXPECT_TRUE(TestKit::DrainEvents());
}

TEST_F(DbConnectionForm, CreateDatabaseMakesTheProgramsDatabaseOnTheScriptedServer) {
  TestKit::TRecordingDb server;
  QStringList databases{QStringLiteral("master")};
  // A small model of the server. The count query is answered from the list by its parameter, and
  // CREATE DATABASE adds the name. On the first call the form is told 0 and creates; on the second
  // it is told 1 and merely selects the database. Other statements get an empty answer.
  server.Answer = [&](const TestKit::TRecordedStatement& s) -> TestKit::TRecordedAnswer {
    if (s.Sql.startsWith(u"SELECT COUNT(*) FROM sys.databases"))
      return {{QString()}, {{databases.contains(s.Value(u"baza").AsText()) ? 1 : 0}}, 0};
    if (s.Sql.startsWith(u"CREATE DATABASE [Wastrixewidencjaodpadow]"))
      databases.append(QStringLiteral("Wastrixewidencjaodpadow"));
    return {};
  };
  TfrmDbConnection form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  form.LoadFromFile(Dir.File(QStringLiteral("brak.dat")));
  form.AddConnection();
  EXPECT_FALSE(form.CreateDatabase());
  EXPECT_EQ(form.StatusText(), u"Podaj serwer, na którym ma powstać baza danych.");
  form.ServerCombo()->setEditText(QStringLiteral("SRV"));
  // Another name in the field does not matter: the form creates the program's own database and
  // puts that name into the connection in place of "Inna".
  form.DatabaseCombo()->setEditText(QStringLiteral("Inna"));
  ASSERT_TRUE(form.CreateDatabase()) << form.StatusText().toStdString();
  EXPECT_EQ(form.StatusText(), u"Utworzono bazę Wastrixewidencjaodpadow "
                               u"(sortowanie Polish_CI_AS). Tabele "
                               u"program utworzy przy pierwszym połączeniu.");
  EXPECT_EQ(form.Connections(0).Database, u"Wastrixewidencjaodpadow");
  ASSERT_TRUE(form.CreateDatabase());
  EXPECT_EQ(form.StatusText(), u"Baza Wastrixewidencjaodpadow już istnieje na "
                               u"serwerze SRV - wybrano ją w połączeniu.");
  // Two successful calls, one CREATE DATABASE: the second found the database through the count
  // query.
  EXPECT_EQ(server.Statements().filter(QStringLiteral("CREATE DATABASE")).size(), 1);
  EXPECT_EQ(form.CreateDatabaseButton()->toolTip(),
            u"Utwórz bazę danych programu (Wastrixewidencjaodpadow) na "
            u"serwerze SQL Server");

  // A failed test on a server without the database points to "Utwórz bazę".
  server.ConnectRefusal = [](const TDbConnectSettings& ASettings) {
    // Just master accepts a connection. After the failure on "Brak" the form can still ask the
    // server there whether the database exists, and the count query answers 0, so the message can
    // name the real cause instead of the driver's text.
    return ASettings.Database == u"master" ? QString() : QStringLiteral("Cannot open database");
  };
  form.DatabaseCombo()->setEditText(QStringLiteral("Brak"));
  EXPECT_FALSE(form.TestConnection());
  EXPECT_EQ(form.StatusText(), u"Baza Brak nie istnieje na serwerze SRV - "
                               u"kliknij „Utwórz bazę”, aby ją założyć.");
}

// The guard of "Kopia..." compares the instance the connections reach: one
// instance under another name is still the program's, and a server that
// cannot be asked is taken for it.
TEST_F(DbConnectionForm, TheProgramsDatabaseIsKnownUnderEveryNameOfItsInstance) {
  TestKit::TRecordingDb server;
  // Which name the instance behind an address gives for itself. Two of the addresses lead to
  // KOMPUTER\VYX, which cannot be seen from their text.
  const QMap<QString, QString> reported = {
      {QStringLiteral("KOMPUTER\\VYX"), QStringLiteral("KOMPUTER\\VYX")},
      {QStringLiteral("192.168.1.5\\VYX"), QStringLiteral("KOMPUTER\\VYX")},
      {QStringLiteral("SRV1"), QStringLiteral("SRV1")},
      {QStringLiteral("SRV2"), QStringLiteral("SRV2")}};
  server.Answer = [&](const TestKit::TRecordedStatement& s) -> TestKit::TRecordedAnswer {
    if (s.Sql.contains(u"SERVERPROPERTY('ServerName')"))
      return {{QString()}, {{reported.value(TrimText(server.Connects().last().Server))}}, 0};
    return {};
  };
  server.ConnectRefusal = [](const TDbConnectSettings& ASettings) {
    return ASettings.Server == u"NIEDOSTEPNY" ? QStringLiteral("Login timeout expired") : QString();
  };
  // Program and Chosen are the two server names being compared. The chosen database is "Firma" in
  // each case, so ProgramDatabase decides whether the databases match.
  struct TCase {
    QString Program, Chosen, ProgramDatabase;
    bool Refused;
  };
  // The refused cases differ in spelling: local aliases, the default port 1433, a tcp: prefix,
  // letter case, or an address known just to the server. NIEDOSTEPNY cannot be asked, so it is
  // refused as well, since opening the wrong database costs more than a needless refusal. The last
  // two show the limits: another instance, or another database on the same one, opens.
  const TCase cases[] = {
      {QStringLiteral("localhost\\VYX"), QStringLiteral(".\\VYX"), QStringLiteral("Firma"), true},
      {QStringLiteral("127.0.0.1"), QStringLiteral("(local),1433"), QStringLiteral("FIRMA"), true},
      {QStringLiteral("tcp:SRV1"), QStringLiteral("srv1"), QStringLiteral("Firma"), true},
      {QStringLiteral("KOMPUTER\\VYX"), QStringLiteral("192.168.1.5\\VYX"), QStringLiteral("Firma"), true},
      {QStringLiteral("SRV1"), QStringLiteral("NIEDOSTEPNY"), QStringLiteral("Firma"), true},
      {QStringLiteral("SRV1"), QStringLiteral("SRV2"), QStringLiteral("Firma"), false},
      {QStringLiteral("SRV1"), QStringLiteral("SRV1"), QStringLiteral("Inna"), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE((c.Program + QStringLiteral(" / ") + c.Chosen).toStdString());
    TfrmDbConnection form;
    form.SetAdministratorCheck(TestKit::StandingAdministrator());
    form.LoadFromFile(Dir.File(QStringLiteral("brak.dat")));
    form.AddConnection();
    form.ServerCombo()->setEditText(c.Chosen);
    form.DatabaseCombo()->setEditText(QStringLiteral("Firma"));
    int opened = 0;
    // Returns false so that no restore is announced; the status then shows whether the guard
    // spoke, and opened whether the tool ran.
    form.SetBackupFunc([&](const TDbConnectionParams&) {
      ++opened;
      return false;
    });
    TDbConnectionParams program = Server(QStringLiteral("Program"));
    program.Server = c.Program;
    program.Database = c.ProgramDatabase;
    form.SetProgramConnection(program);
    form.OpenBackup();
    EXPECT_EQ(opened, c.Refused ? 0 : 1);
    EXPECT_EQ(form.StatusText().startsWith(u"Z bazą Firma pracuje program"), c.Refused)
        << form.StatusText().toStdString();
  }
}

// A new SQLite database can be made anywhere from the editor: its test and
// its save offer it for a file that is not there, private to the user.
TEST_F(DbConnectionForm, ANewSqliteDatabaseIsMadeFromTheEditorWhenTheUserAgrees) {
  // With this mask an ordinary new folder gets 755 and an ordinary new file 644. The stricter
  // rights checked below therefore come from the program and not from the settings of the account
  // running the tests. The mask belongs to the whole process, so it is put back even when an
  // ASSERT leaves early.
  const mode_t umask = ::umask(022);
  const auto restore = qScopeGuard([umask] { ::umask(umask); });
  // Neither "nowe" nor "nowe/dane" exists, so the whole path has to be made, and both folders are
  // checked for their rights.
  const QString tested = Dir.File(QStringLiteral("nowe/dane/Firma.db"));
  const QString saved = Dir.File(QStringLiteral("zapisane/Magazyn.db"));
  TfrmDbConnection form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  form.LoadFromFile(Dir.File(QStringLiteral("lista.dat")));
  form.AddConnection();
  form.ProviderCombo()->setCurrentText(QStringLiteral("SQLite"));
  form.DatabaseCombo()->setEditText(tested);
  {
    TestKit::TModalScript script;
    script.Answer(dbYes);
    EXPECT_TRUE(form.TestConnection()) << form.StatusText().toStdString();
    ASSERT_EQ(script.Dialogs().size(), 1);
    EXPECT_EQ(script.Dialogs()[0].Message,
              QStringLiteral("Plik bazy danych %1 nie istnieje.\r\n\r\nUtworzyć w tym miejscu nową, pustą "
                             "bazę danych programu?")
                  .arg(tested));
    EXPECT_EQ(script.Dialogs()[0].Buttons,
              (QStringList{QStringLiteral("Utwórz nową bazę"), QStringLiteral("Nie twórz")}));
  }
  EXPECT_EQ(form.StatusText(), QStringLiteral("Utworzono nową, pustą bazę danych programu: %1. Połączenie "
                                              "\"Nowe połączenie\" działa poprawnie.")
                                   .arg(tested));
  // In QFile's permissions each hex digit is one class: owner, current user, group, others. The
  // expected value is 0x7700, so the mask 0x7777 makes the comparison fail on a single bit for
  // group or others. A folder needs the execute bit to be entered; the file below is expected as
  // 0x6600.
  for (const QString& folder : {Dir.File(QStringLiteral("nowe")), Dir.File(QStringLiteral("nowe/dane"))})
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                            QFileDevice::WriteUser | QFileDevice::ExeUser)
        << folder.toStdString();
  EXPECT_EQ(QFileInfo(tested).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ReadUser | QFileDevice::WriteUser);
  // The start refuses an empty file: the new one has SQLite's header.
  EXPECT_GT(QFileInfo(tested).size(), 0);

  // The save makes the same offer for another missing file. Its status joins both results, the new
  // database and the saved list.
  form.DatabaseCombo()->setEditText(saved);
  {
    TestKit::TModalScript script;
    script.Answer(dbYes);
    ASSERT_TRUE(form.Save());
    EXPECT_EQ(script.Dialogs().size(), 1);
  }
  EXPECT_EQ(
      form.StatusText(),
      QStringLiteral("Utworzono nową, pustą bazę danych programu: %1. Zapisano połączenia: 1.").arg(saved));
  EXPECT_TRUE(QFileInfo(saved).isFile());
  EXPECT_EQ(QFileInfo(saved).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ReadUser | QFileDevice::WriteUser);
  // Both open as SQLite databases.
  EXPECT_TRUE(form.TestConnection()) << form.StatusText().toStdString();
}

// Each provider shows only the fields its connections use.
TEST_F(DbConnectionForm, TheEditorShowsOnlyWhatTheProviderUses) {
  TfrmDbConnection form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  form.LoadFromFile(Dir.File(QStringLiteral("brak.dat")));
  form.AddConnection();
  // Server also stands for the search button and the port, and Password also for the box that
  // shows it.
  struct TCase {
    QString Provider;
    bool Server, Login, Password;
  };
  const TCase cases[] = {{QStringLiteral("SQLite"), false, false, false},
                         {QStringLiteral("SQL Server"), true, true, true},
                         {QStringLiteral("SQL Server Compact"), false, false, true},
                         // Back and forth: what was hidden comes back.
                         {QStringLiteral("SQLite"), false, false, false},
                         {QStringLiteral("SQL Server"), true, true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Provider.toStdString());
    form.ProviderCombo()->setCurrentText(c.Provider);
    // Setting a text that is not in a list that cannot be edited leaves the old choice. Without
    // this check a misspelled provider would be tested with the fields of the previous one.
    ASSERT_EQ(form.ProviderCombo()->currentText(), c.Provider);
    // IsControlShown is asked instead of isVisible because the form is never shown here, and Qt
    // reports the children of a hidden window as not visible.
    EXPECT_EQ(form.IsControlShown(form.ServerCombo()), c.Server);
    EXPECT_EQ(form.IsControlShown(form.SearchButton()), c.Server);
    EXPECT_EQ(form.IsControlShown(form.PortEdit()), c.Server);
    EXPECT_EQ(form.IsControlShown(form.UserEdit()), c.Login);
    EXPECT_EQ(form.IsControlShown(form.PasswordEdit()), c.Password);
    EXPECT_EQ(form.IsControlShown(form.ShowPasswordCheck()), c.Password);
    EXPECT_TRUE(form.IsControlShown(form.DatabaseCombo()));
  }
}

// The test's status and wait cursor are on the screen before the connection
// blocks the window; a server that does not answer is not asked a second
// time whether the database is there, and its failure reads in Polish.
TEST_F(DbConnectionForm, TheTestPaintsItsStatusFirstAndTellsWhyTheServerRefused) {
  // No connection should reach this recording server. The test's own attempt goes through
  // FConnectFunc, so an entry here could come just from an additional question, such as whether
  // the database exists.
  TestKit::TRecordingDb server;
  TfrmDbConnection form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  form.LoadFromFile(Dir.File(QStringLiteral("brak.dat")));
  form.AddConnection();
  form.ServerCombo()->setEditText(QStringLiteral("SRV\\BIURO"));
  form.DatabaseCombo()->setEditText(QStringLiteral("Firma"));
  form.show();
  // A window that is not exposed gets no paint events, and the filter below would have nothing to
  // record.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // What the status line showed each time it was painted.
  struct TPaints : QObject {
    QStringList Texts;
    // Runs before the label handles the event and reads the text it is about to paint. Returning
    // false lets the painting go on. The cast holds because the filter is installed on the status
    // label alone.
    bool eventFilter(QObject* AObject, QEvent* AEvent) override {
      if (AEvent->type() == QEvent::Paint)
        Texts.append(static_cast<QLabel*>(AObject)->text());
      return false;
    }
  } paints;
  form.StatusLabel()->installEventFilter(&paints);
  struct TCase {
    TOdbcFailure Failure;
    QString Cause;
  };
  // The first and the last failure share the state 08001 and still need different explanations, so
  // the state alone cannot choose the text. The instance BIURO named in the first comes from the
  // server SRV\BIURO typed above.
  const TCase cases[] = {
      {{QStringLiteral("08001"), 20009,
        QStringLiteral("Unable to connect: Adaptive Server is unavailable or does not exist")},
       QStringLiteral(
           "serwer nie odpowiada, nie istnieje albo nie ma na nim instancji BIURO (jej port podaje usługa "
           "SQL Server Browser). Komunikat sterownika: Unable to connect: Adaptive Server is unavailable or "
           "does not exist")},
      {{QStringLiteral("28000"), 18456, QStringLiteral("Login failed for user 'sa'.")},
       QStringLiteral(
           "serwer odrzucił logowanie (sprawdź użytkownika i hasło). Komunikat sterownika: Login failed for "
           "user 'sa'.")},
      {{QStringLiteral("08001"), 20013, QStringLiteral("Unknown host machine name.")},
       QStringLiteral(
           "nie znaleziono komputera o tej nazwie. Komunikat sterownika: Unknown host machine name.")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Failure.NativeCode);
    int calls = 0;
    // Stands in for the blocking connection, so these checks see the window exactly as it is
    // frozen for the user. The last text painted must be "Łączenie...": a status that was set but
    // not yet drawn would pass the first check and fail this one.
    form.FConnectFunc = [&](const TDbConnectionParams& AParams, QString& AError, int& ACode) {
      ++calls;
      EXPECT_EQ(form.StatusText(), u"Łączenie...");
      EXPECT_EQ(paints.Texts.value(paints.Texts.size() - 1), u"Łączenie...");
      EXPECT_TRUE(QGuiApplication::overrideCursor() &&
                  QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
      TDbConnectSettings settings;
      settings.Server = AParams.Server;
      // The message is built by the program's own function, so the test covers the whole text the
      // user reads and not one invented here.
      AError = SqlServerConnectFailure(settings, c.Failure);
      ACode = c.Failure.NativeCode;
      return false;
    };
    // Removes what was painted in the previous case, since its "Łączenie..." could otherwise hide
    // a missing repaint in this one.
    paints.Texts.clear();
    QTest::mouseClick(form.TestButton(), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(
        form.StatusText(),
        QStringLiteral("Nie udało się połączyć: Nie można połączyć się z serwerem SQL Server SRV\\BIURO: ") +
            c.Cause);
    EXPECT_TRUE(form.StatusIsError());
    // The long text wraps in its hint instead of running past the screen.
    EXPECT_TRUE(form.StatusLabel()->toolTip().startsWith(u"<p>"));
    // The wait cursor must be taken off after a failure too; an override cursor left behind would
    // stay over the whole application.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(server.Connects().isEmpty());
  }
}

// A new file whose header cannot be written (a full disk) is not left
// behind: the next test offers to make it again, and makes it.
TEST_F(DbConnectionForm, ANewSqliteDatabaseThatCannotBeWrittenLeavesNothingAndIsOfferedAgain) {
  const QString file = Dir.File(QStringLiteral("pelny/Firma.db"));
  TfrmDbConnection form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  form.LoadFromFile(Dir.File(QStringLiteral("lista.dat")));
  form.AddConnection();
  form.ProviderCombo()->setCurrentText(QStringLiteral("SQLite"));
  form.DatabaseCombo()->setEditText(file);
  // Both passes use the same form and path, first with the limit and then without it. The second
  // is offered the database again because the first left no file behind: a broken one would count
  // as existing.
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full);
    TestKit::TModalScript script;
    script.Answer(dbYes);
    bool connected = false;
    {
      // The optional stays empty in the second pass. In the first, the limit ends with this block,
      // before the checks and their output run.
      std::optional<TFileSizeLimit> limit;
      if (full)
        limit.emplace(1024);
      connected = form.TestConnection();
    }
    EXPECT_EQ(script.Dialogs().size(), 1);
    EXPECT_EQ(connected, !full) << form.StatusText().toStdString();
    if (full) {
      EXPECT_TRUE(
          form.StatusText().startsWith(QStringLiteral("Nie można utworzyć pliku bazy danych %1: ").arg(file)))
          << form.StatusText().toStdString();
      EXPECT_FALSE(QFileInfo::exists(file));
    } else {
      EXPECT_GT(QFileInfo(file).size(), 0);
    }
  }
}

} // namespace

// The status speaks of the connection shown and of its newest request:
// showing another connection or choosing another provider clears it, and a
// database list that comes late, for another connection or for a request
// older than the test the user ran since, leaves it as it is.
TEST_F(DbConnectionForm, TheStatusSpeaksOfTheShownConnectionAndItsNewestRequest) {
  const QString localFile = Dir.File(QStringLiteral("lokalna.db"));
  DbAdminKit::MakeDatabase(localFile, 1, QStringLiteral("a"));
  TDbConnectionParams local;
  local.Name = QStringLiteral("Lokalna");
  local.Provider = QStringLiteral("SQLite");
  local.Database = localFile;
  const QString file = Dir.File(QStringLiteral("lista.dat"));
  // Index 0 is Biuro on server SRV, index 1 is the local file. The row numbers used below rely on
  // this order.
  WriteList(file, {Server(QStringLiteral("Biuro")), local});
  // The server's list of databases comes only when the test lets it.
  TestKit::TRecordingDb server;
  // Starts without permits, so the worker that fetches the databases blocks in acquire until the
  // test releases one. That fixes the order of the late answer and the newer request without
  // relying on timing.
  QSemaphore answer;
  server.ConnectRefusal = [&answer](const TDbConnectSettings&) {
    answer.acquire();
    return QStringLiteral("Serwer nie odpowiada.");
  };
  // When an ASSERT leaves the test early, a worker may still be waiting; the spare permits let it
  // finish. Declared after the semaphore, so it runs before the semaphore is destroyed.
  const auto release = qScopeGuard([&answer] { answer.release(100); });

  TfrmDbConnection form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  form.LoadFromFile(file);
  // The connection test does not pass through the semaphore: it fails at once while the list
  // request is still held back. This makes the test's result the newer one on the screen.
  form.FConnectFunc = [](const TDbConnectionParams&, QString& AError, int& ACode) {
    AError = QStringLiteral("brak odpowiedzi serwera.");
    // A server not reached: the test asks it nothing more.
    ACode = 20009;
    return false;
  };
  form.show();
  form.activateWindow();
  // The steps below move the keyboard focus between fields, and Qt gives the focus to a widget
  // only in the active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // Selects a row with a real mouse click, as a user would. visualRect is given in the coordinates
  // of the viewport, so the viewport is what gets the click.
  const auto clickRow = [&form](int ARow) {
    QAbstractItemView* view = form.View();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(ARow, 1)).center());
    EXPECT_EQ(form.SelectedIndex(), ARow);
  };
  const QString failure = QStringLiteral("Nie udało się połączyć: brak odpowiedzi serwera.");
  const auto expectStatus = [&form](const QString& AText, bool AIsError) {
    EXPECT_EQ(form.StatusText(), AText);
    EXPECT_EQ(form.StatusIsError(), AIsError);
  };

  // Another connection, even a local file, is shown without the failure.
  ASSERT_EQ(form.SelectedIndex(), 0);
  QTest::mouseClick(form.TestButton(), Qt::LeftButton);
  expectStatus(failure, true);
  clickRow(1);
  expectStatus(QString(), false);

  // A list asked for before the test comes after it: the test's result stays.
  clickRow(0);
  form.ServerCombo()->lineEdit()->setFocus();
  // End puts the cursor behind "SRV", the typed 2 makes it "SRV2", and Tab leaves the field, which
  // starts fetching the databases of that server.
  QTest::keyClick(form.ServerCombo()->lineEdit(), Qt::Key_End);
  QTest::keyClicks(form.ServerCombo()->lineEdit(), QStringLiteral("2"));
  QTest::keyClick(form.ServerCombo()->lineEdit(), Qt::Key_Tab);
  ASSERT_TRUE(form.IsLoadingDatabases());
  expectStatus(QStringLiteral("Pobieranie listy baz danych z serwera SRV2..."), false);
  QTest::mouseClick(form.TestButton(), Qt::LeftButton);
  expectStatus(failure, true);
  // Now the older request gets its refusal. Without a check of its age, its own message would
  // replace the result of the test.
  answer.release();
  ASSERT_TRUE(WaitFor([&] { return !form.IsLoadingDatabases(); }));
  // Delivers what is still queued, so an unwanted status change has happened before the check and
  // not after it.
  EXPECT_TRUE(TestKit::DrainEvents());
  expectStatus(failure, true);

  // A list of one connection that comes while another is shown is dropped.
  form.ServerCombo()->lineEdit()->setFocus();
  QTest::keyClick(form.ServerCombo()->lineEdit(), Qt::Key_End);
  // The field already holds "SRV2", so this makes "SRV23", again a changed server and thus a new
  // request.
  QTest::keyClicks(form.ServerCombo()->lineEdit(), QStringLiteral("3"));
  QTest::keyClick(form.ServerCombo()->lineEdit(), Qt::Key_Tab);
  ASSERT_TRUE(form.IsLoadingDatabases());
  clickRow(1);
  expectStatus(QString(), false);
  answer.release();
  ASSERT_TRUE(WaitFor([&] { return !form.IsLoadingDatabases(); }));
  EXPECT_TRUE(TestKit::DrainEvents());
  expectStatus(QString(), false);
  EXPECT_EQ(form.DatabaseCombo()->count(), 0);

  // Another provider chosen for the failed connection clears its failure.
  clickRow(0);
  QTest::mouseClick(form.TestButton(), Qt::LeftButton);
  expectStatus(failure, true);
  form.ProviderCombo()->setFocus();
  // Typing selects the entry of the list that begins with the typed text. "SQL" still fits several
  // providers; from "SQLi" on just SQLite is left.
  QTest::keyClicks(form.ProviderCombo(), QStringLiteral("SQLite"));
  ASSERT_EQ(form.ProviderCombo()->currentText(), u"SQLite");
  expectStatus(QString(), false);
  form.hide();
}

} // namespace WASTRIX_TEST_UNIT
