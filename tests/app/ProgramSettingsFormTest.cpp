/*
 * Drives the program settings window against a parameter table in a test database. The tests fill
 * the fixture's shared options, let Initialize load the fields and choose the visible tabs, change
 * fields as a user would, then call Save or click its button and read the stored values back.
 * Making a backup and looking up the last one go through function fields of the form, which the
 * tests replace with stubs. Window scale and theme are global state that Save changes, so the
 * fixture records them before a test and puts them back afterwards.
 */
#include "AppTestKit.h"
#include "ParametersTestKit.h"
#include "uScopedHook.h"

#include "uAdministratorKit.h"
#include "uCeidgSettings.h"
#include "uModalKit.h"
#include "uProgramSettingsForm.h"
#include "uWhiteListSettings.h"

#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

namespace WASTRIX_TEST_UNIT {

namespace {

using TestKit::TModalScript;

// The options start as a local SQLite database whose backup settings may be edited. The white
// list, the registries and the rights to edit them are not set here, so a test that needs them
// turns them on itself.
class ProgramSettingsForm : public TAppTest, protected TParametersDatabase {
protected:
  void SetUp() override {
    TAppTest::SetUp();
    // The database is opened before the Parameters pointer is taken. Options keeps only the raw
    // pointer, so a form must not use it after the fixture is gone.
    Open();
    Options.Parameters = Parameters.get();
    Options.ConnectionParams.Name = QStringLiteral("Wastrix - baza lokalna");
    Options.ConnectionParams.Provider = QStringLiteral("SQLite");
    Options.ConnectionParams.Database = DataDir.File(QStringLiteral("Wastrix.db"));
    Options.CanEditBackup = true;
    Options.AdministratorCheck = TestKit::StandingAdministrator();
    // Read before the test body can change them, so that TearDown restores what was in force and
    // not a value left by the test.
    FScale = WindowScale();
    FTheme = ThemeMode();
  }
  void TearDown() override {
    SetWindowScale(FScale, false);
    SetThemeMode(FTheme, false);
    TAppTest::TearDown();
  }
  // Looks the page up by its widget, so the answer does not depend on the tab's position. A hidden
  // tab keeps its index in QTabWidget; a page that is not there gives -1, which also counts as not
  // shown.
  static bool TabShown(TfrmProgramSettings& AForm, TAppLayoutGroup* ATab) {
    QTabWidget* tabs = AForm.grpTabs->Tabs();
    return tabs->isTabVisible(tabs->indexOf(ATab));
  }
  // Returns the titles of the visible tabs in their order. Tests compare the whole list, so an
  // extra tab or a changed order fails as well as a missing one.
  static QStringList ShownTabs(TfrmProgramSettings& AForm) {
    QStringList shown;
    QTabWidget* tabs = AForm.grpTabs->Tabs();
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->isTabVisible(i))
        shown << tabs->tabText(i);
    return shown;
  }
  // Counts the rows by SQL on the database itself, not through Parameters. Zero proves that Save
  // wrote no backup setting at all, not even a default; a complete save gives 5.
  int BackupParameterCount() {
    return TestKit::SqlValue(*Db, QStringLiteral("SELECT COUNT(*) FROM parametr_programu WHERE "
                                                 "nazwa LIKE 'kopia%'"))
        .AsInt32();
  }

  TProgramSettingsOptions Options;
  int FScale = 100;
  TAppThemeMode FTheme = tmSystem;
};

} // namespace

TEST_F(ProgramSettingsForm, WithoutParametersOnlyTheAppearanceIsShownAndSaved) {
  TModalScript script;
  QStringList seen;
  // The step runs while Execute is still showing the window, so the titles are copied to a
  // variable that outlives the form. A failed ASSERT leaves only this lambda, not the test.
  script.Then([&](QWidget* AModal) {
    auto* form = qobject_cast<TfrmProgramSettings*>(AModal);
    ASSERT_NE(form, nullptr);
    seen = ShownTabs(*form);
    EXPECT_EQ(form->windowTitle(), u"Parametry programu");
    EXPECT_EQ(form->TitleText()->text(), u"Parametry programu");
    // Index 1 of the scale list is the 125 percent expected below, and the theme combo uses the
    // enum value as its index.
    form->cbWindowScale->setCurrentIndex(1);
    form->FThemeCombo->setCurrentIndex(tmDark);
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
  });
  int saved = 0;
  // The hook must be in place before the window runs. The captured number starts at 0, so a save
  // that never calls the hook fails the comparison with 125.
  const TScopedHook save(WindowScaleSaveHook, [&](int APercent) { saved = APercent; });
  EXPECT_TRUE(TfrmProgramSettings::Execute());
  EXPECT_EQ(seen, QStringList{QStringLiteral("Wygląd")});
  // Scale and theme are each checked twice: as applied to the running program and as read back
  // from storage.
  EXPECT_EQ(WindowScale(), 125);
  EXPECT_EQ(saved, 125);
  EXPECT_EQ(ReadWindowScale(), 125);
  EXPECT_EQ(ThemeMode(), tmDark);
  EXPECT_EQ(ReadThemeMode(), tmDark);
  EXPECT_EQ(script.Unexpected(), 0);

  // Parameters alone decide nothing: the white list and CEIDG need their options.
  TfrmProgramSettings form;
  TProgramSettingsOptions none;
  // Both tabs are asked for, but no Parameters are given, and that alone keeps them hidden.
  none.WhiteList = none.Registries = true;
  form.Initialize(none);
  EXPECT_EQ(ShownTabs(form), QStringList{QStringLiteral("Wygląd")});
  Options.WhiteList = Options.Registries = true;
  // The same form is initialized a second time, so Initialize has to bring back the tabs that the
  // first call hid.
  form.Initialize(Options);
  EXPECT_EQ(ShownTabs(form), (QStringList{QStringLiteral("Wygląd"), QStringLiteral("Kopie bazy danych"),
                                          QStringLiteral("Biała lista VAT (plik płaski MF)"),
                                          QStringLiteral("Dane z rejestrów (CEIDG)")}));
}

TEST_F(ProgramSettingsForm, AProviderWithoutBackupsHidesItsTabAndWritesNothingOfIt) {
  for (const char16_t* provider : {u"SQL Server Compact", u"Oracle"}) {
    Options.ConnectionParams.Provider = QString::fromUtf16(provider);
    TfrmProgramSettings form;
    form.Initialize(Options);
    EXPECT_FALSE(TabShown(form, form.tabBackup));
    EXPECT_TRUE(TabShown(form, form.tabAppearance));
    // Save succeeds although the backup page is hidden, and the zero rows show that it skips the
    // page instead of storing the values of its unseen fields.
    EXPECT_TRUE(form.Save()) << form.StatusText().toStdString();
    EXPECT_EQ(BackupParameterCount(), 0);
  }
}

TEST_F(ProgramSettingsForm, TheBackupSettingsAreShownAndKept) {
  // These values differ from the ones used when nothing is stored, such as enabled and 14 kept
  // copies, so a form that ignored the parameters would fail the checks below.
  TDbAutoBackupSettings stored;
  stored.Enabled = false;
  stored.Frequency = TDbBackupFrequency::bfWeekly;
  stored.Directory = DataDir.File(QStringLiteral("kopie"));
  stored.KeepCount = 5;
  stored.ReminderDays = 3;
  TDbAutoBackup::SaveSettings(*Parameters, stored, QStringLiteral("SQLite"));
  TfrmProgramSettings form;
  form.Initialize(Options);
  EXPECT_FALSE(form.chkBackupEnabled->isChecked());
  EXPECT_EQ(form.cbBackupFrequency->currentText(), u"Raz w tygodniu (przy zamknięciu programu)");
  EXPECT_EQ(form.cbBackupFrequency->count(), 3);
  EXPECT_EQ(form.edtBackupDirectory->text(), stored.Directory);
  EXPECT_EQ(form.edtBackupDirectory->maxLength(), 260);
  EXPECT_EQ(form.seBackupKeepCount->value(), 5);
  // A number past the rules can be typed: the check refuses it with its message.
  EXPECT_GT(form.seBackupReminderDays->maximum(), TDbAutoBackup::MaxReminderDays);
  // The folder named for an empty field is derived from the database path: Wastrix.db in the data
  // directory gives Kopie beside it.
  EXPECT_EQ(form.lblBackupHint->text(),
            QStringLiteral("Kopia wykonuje się przy zamykaniu programu. Katalog kopii jest na tym "
                           "komputerze (puste pole - %1). Usuwane są tylko najstarsze kopie "
                           "automatyczne.")
                .arg(DataDir.File(QStringLiteral("Kopie"))));
  EXPECT_TRUE(form.edtBackupDirectory->toolTip().contains(QStringLiteral("/srv/kopie")));
  EXPECT_EQ(form.lblLastBackup->text(), u"Nie wykonano jeszcze żadnej kopii bazy danych.");

  // Unchecked: frequency and kept copies wait; folder and reminder stay editable.
  EXPECT_FALSE(form.cbBackupFrequency->isEnabled());
  EXPECT_FALSE(form.seBackupKeepCount->isEnabled());
  EXPECT_TRUE(form.edtBackupDirectory->isEnabled());
  EXPECT_TRUE(form.seBackupReminderDays->isEnabled());
  // Checking the box has to enable both fields at once, without another Initialize.
  form.chkBackupEnabled->setChecked(true);
  EXPECT_TRUE(form.cbBackupFrequency->isEnabled());
  EXPECT_TRUE(form.seBackupKeepCount->isEnabled());

  // Index 0 is stored as bfEveryClose. The folder loses its outer spaces, and a reminder of 0 days
  // is a valid setting that means no reminder, not a missing value.
  form.cbBackupFrequency->setCurrentIndex(0);
  form.edtBackupDirectory->setText(QStringLiteral("  /srv/kopie  "));
  form.seBackupKeepCount->setValue(30);
  form.seBackupReminderDays->setValue(0);
  ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
  EXPECT_FALSE(form.StatusIsError());
  // Read back from the parameters and not from the form, so the checks see what was really stored.
  const TDbAutoBackupSettings kept = TDbAutoBackup::LoadSettings(*Parameters);
  EXPECT_TRUE(kept.Enabled);
  EXPECT_EQ(kept.Frequency, TDbBackupFrequency::bfEveryClose);
  EXPECT_EQ(kept.Directory, u"/srv/kopie");
  EXPECT_EQ(kept.KeepCount, 30);
  EXPECT_EQ(kept.ReminderDays, 0);

  // A server database: its folder forms and hint.
  Options.ConnectionParams.Provider = QStringLiteral("SQL Server");
  // The stub reports failure with a reason, which the label must show in place of a date. It is
  // set before Initialize because the label is filled there.
  form.FLastBackupTime = [](const TDbConnectionParams&, QDateTime&, QString& AMessage, const QString&) {
    AMessage = QStringLiteral("brak połączenia");
    return false;
  };
  // Initializing the same form again must replace the hint, the tooltip and the last-backup text
  // made for SQLite.
  form.Initialize(Options);
  EXPECT_TRUE(form.lblBackupHint->text().contains(
      QStringLiteral("Katalog kopii jest na komputerze z SQL Server (puste pole - katalog kopii serwera).")));
  // SQL Server runs on Linux and on Windows, and the folder belongs to the server's computer, so
  // the tooltip gives a path of each kind.
  EXPECT_TRUE(form.edtBackupDirectory->toolTip().contains(QStringLiteral("/srv/kopie")));
  EXPECT_TRUE(form.edtBackupDirectory->toolTip().contains(QStringLiteral("D:\\Kopie")));
  EXPECT_EQ(form.lblLastBackup->text(), u"Nie można odczytać daty ostatniej kopii: brak połączenia");
}

TEST_F(ProgramSettingsForm, WithoutTheChangeRightTheBackupIsReadOnlyButCanBeMade) {
  Options.CanEditBackup = false;
  TfrmProgramSettings form;
  QList<TDbAutoBackupSettings> runs;
  // The result depends on the number of runs, taken after the append: the first run has size 1 and
  // succeeds, the second has size 2 and fails. One stub thus covers both messages.
  form.FExecuteAutoBackup = [&](const TDbConnectionParams& AParams, const TDbAutoBackupSettings& ASettings) {
    EXPECT_EQ(AParams.Database, Options.ConnectionParams.Database);
    runs.append(ASettings);
    TDbAutoBackupResult result;
    result.Success = runs.size() == 1;
    result.Message = result.Success ? QStringLiteral("Wykonano kopię.") : QStringLiteral("Brak miejsca.");
    return result;
  };
  int looks = 0;
  // Returning true with a null time means that the lookup worked and found no backup, while false
  // would report an error. The counter shows how often the form asks.
  form.FLastBackupTime = [&](const TDbConnectionParams&, QDateTime& ATime, QString&, const QString&) {
    ++looks;
    ATime = QDateTime();
    return true;
  };
  form.Initialize(Options);
  form.show();
  // Initialize and show together must cause a single lookup.
  EXPECT_EQ(looks, 1);
  // The casts give the braced list one element type; pointers to different widget classes could
  // not be deduced as one list.
  for (QWidget* field :
       {static_cast<QWidget*>(form.chkBackupEnabled), static_cast<QWidget*>(form.cbBackupFrequency),
        static_cast<QWidget*>(form.edtBackupDirectory), static_cast<QWidget*>(form.seBackupKeepCount),
        static_cast<QWidget*>(form.seBackupReminderDays)})
    EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
  EXPECT_TRUE(form.lblBackupHint->text().endsWith(
      QStringLiteral(" Ustawienia kopii zmienia administrator programu.")));
  EXPECT_TRUE(form.btnBackupNow->isEnabled());

  QTest::mouseClick(form.btnBackupNow, Qt::LeftButton);
  // The fatal check guards the access to runs[0] below.
  ASSERT_EQ(runs.size(), 1);
  // Nothing is stored in this test, so the run receives the default settings: enabled, with 14
  // copies kept.
  EXPECT_TRUE(runs[0].Enabled);
  EXPECT_EQ(runs[0].KeepCount, 14);
  EXPECT_EQ(form.StatusText(), u"Wykonano kopię.");
  EXPECT_FALSE(form.StatusIsError());
  // A successful backup makes the form look up the last backup again, so the count goes from 1 to
  // 2.
  EXPECT_EQ(looks, 2);
  QTest::mouseClick(form.btnBackupNow, Qt::LeftButton);
  EXPECT_EQ(form.StatusText(), u"Brak miejsca.");
  EXPECT_TRUE(form.StatusIsError());

  // Save still succeeds without the right to change backups, since the other pages can be saved;
  // the backup settings are left out and no row appears.
  ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
  EXPECT_EQ(BackupParameterCount(), 0);

  // Without a backup procedure the button has nothing to run.
  TfrmProgramSettings bare;
  // Emptied before Initialize, where the state of the button is decided.
  bare.FExecuteAutoBackup = {};
  bare.Initialize(Options);
  EXPECT_FALSE(bare.btnBackupNow->isEnabled());
}

TEST_F(ProgramSettingsForm, TheFailingFieldIsFocused) {
  TfrmProgramSettings form;
  int runs = 0;
  form.FExecuteAutoBackup = [&](const TDbConnectionParams&, const TDbAutoBackupSettings&) {
    ++runs;
    return TDbAutoBackupResult();
  };
  Options.WhiteList = Options.CanEditWhiteList = true;
  form.Initialize(Options);
  form.show();
  // QApplication::focusWidget() gives a widget only while a window of the application is active,
  // so the form has to be on the screen and activated before focus is checked.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.activateWindow();
  // Starting from another page makes the failed save open the backup page itself; a field on a
  // hidden page could not take the focus.
  form.grpTabs->SelectPage(0);
  // The program's database is a SQLite file: the example is a path of this system.
  const QString message =
      QStringLiteral("Katalog kopii: podaj pełną ścieżkę katalogu na tym komputerze, np. %1.")
          .arg(QDir(QDir::homePath()).filePath(QStringLiteral("Kopie")));
  // A drive path names no folder of this computer for a SQLite database.
  for (const char16_t* folder : {u"kopie", u"C:\\Kopie"}) {
    form.edtBackupDirectory->setText(QString::fromUtf16(folder));
    // Each refused text is checked in full: the message, the error state, the opened page and the
    // focused field.
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(form.StatusText(), message);
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.grpTabs->SelectedPage(), form.grpTabs->IndexOf(form.tabBackup));
    EXPECT_EQ(QApplication::focusWidget(), form.edtBackupDirectory);
  }
  // The backup is not made with settings that fail the check.
  QTest::mouseClick(form.btnBackupNow, Qt::LeftButton);
  // The button applies the same check as Save, so the stub is never reached; neither the refused
  // saves nor the click stored anything.
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(BackupParameterCount(), 0);

  // The field is found from the text of the message alone. When a message is reworded, its match
  // in FocusBackupField has to change with it, or the focus no longer goes to the right field.
  form.FocusBackupField(
      QStringLiteral("Liczba zachowanych kopii: od 0 do 365 (0 - bez usuwania starych kopii)."));
  EXPECT_EQ(QApplication::focusWidget(), form.seBackupKeepCount);
  form.FocusBackupField(QStringLiteral("Przypomnienie o kopii: od 0 do 365 dni (0 - bez przypomnienia)."));
  EXPECT_EQ(QApplication::focusWidget(), form.seBackupReminderDays);

  // The white-list folder: checked by its write test after the backup.
  form.edtBackupDirectory->clear();
  form.grpTabs->SelectPage(0);
  // The backup folder is empty now, which is allowed, so Save gets as far as the white list, where
  // a relative name is refused.
  form.edtWhiteListDirectory->setText(QStringLiteral("BialaLista"));
  EXPECT_FALSE(form.Save());
  EXPECT_TRUE(
      form.StatusText().startsWith(QStringLiteral("Podaj pełną ścieżkę katalogu danych białej listy")));
  EXPECT_EQ(QApplication::focusWidget(), form.edtWhiteListDirectory);
  // The backup settings were valid this time, yet nothing was stored: all the checks have to pass
  // before the first write, so a refusal on a later page leaves no half-saved settings.
  EXPECT_EQ(BackupParameterCount(), 0);
}

TEST_F(ProgramSettingsForm, AnUnchangedThemeIsNotWrittenAgain) {
  // The theme in force and the stored one are made to differ on purpose: light is active, dark is
  // stored. A needless write by Save would replace dark with light and be noticed.
  SetThemeMode(tmLight, false);
  WriteThemeMode(tmDark);
  TfrmProgramSettings form;
  form.Initialize(TProgramSettingsOptions());
  // The combo shows the theme in force, not the stored one.
  EXPECT_EQ(form.FThemeCombo->currentIndex(), tmLight);
  ASSERT_TRUE(form.Save());
  EXPECT_EQ(ReadThemeMode(), tmDark);
  // The status text names the active theme even though this save did not write it.
  EXPECT_EQ(
      form.StatusText(),
      QStringLiteral("Zapisano. Wielkość okien: %1, motyw: Jasny.").arg(FormatWindowScale(WindowScale())));
  // A changed choice is both stored and applied.
  form.FThemeCombo->setCurrentIndex(tmSystem);
  ASSERT_TRUE(form.Save());
  EXPECT_EQ(ReadThemeMode(), tmSystem);
  EXPECT_EQ(ThemeMode(), tmSystem);
  // A change made elsewhere shows in the open window.
  SetThemeMode(tmDark, false);
  EXPECT_EQ(form.FThemeCombo->currentIndex(), tmDark);
}

// Three blocks use a new form each over the same parameters: without the rights, with them, and
// with a token that cannot be read. The options and the stored values carry over from one block to
// the next, so their order matters.
TEST_F(ProgramSettingsForm, TheWhiteListAndTheTokenFollowTheirRights) {
  const QString shared = DataDir.File(QStringLiteral("wspolny/BialaLista"));
  TWhiteListSettings whiteList;
  whiteList.DataDirectory = DataDir.File(QStringLiteral("stary"));
  whiteList.AutoDownload = false;
  SaveWhiteListSettings(Parameters.get(), whiteList);
  SaveCeidgToken(Parameters.get(), QStringLiteral("sekretny-token"));
  Options.WhiteList = Options.Registries = true;

  {
    // Read only: no token shown, only whether one is stored.
    TfrmProgramSettings form;
    form.Initialize(Options);
    EXPECT_FALSE(form.chkWhiteListAutoDownload->isChecked());
    EXPECT_EQ(form.edtWhiteListDirectory->text(), whiteList.DataDirectory);
    EXPECT_FALSE(form.edtWhiteListDirectory->isEnabled());
    EXPECT_FALSE(form.chkWhiteListAutoDownload->isEnabled());
    EXPECT_TRUE(form.lblWhiteListHint->text().endsWith(
        QStringLiteral(" Ustawienia białej listy zmienia administrator programu.")));
    EXPECT_TRUE(form.edtCeidgToken->text().isEmpty());
    EXPECT_FALSE(form.edtCeidgToken->isEnabled());
    EXPECT_TRUE(form.lblCeidgHint->text().endsWith(
        QStringLiteral(" Token zmienia administrator programu (zapisano token).")));
    // The token edit is empty here only because the token is withheld. Save must not take that for
    // a request to delete it.
    ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
    QString error;
    EXPECT_EQ(LoadCeidgToken(Parameters.get(), error), u"sekretny-token");
    EXPECT_EQ(LoadWhiteListSettings(Parameters.get()).DataDirectory, whiteList.DataDirectory);
  }
  {
    TfrmProgramSettings form;
    // The rights stay set for the last block too, where the form must try to load the token.
    Options.CanEditWhiteList = Options.CanEditRegistries = true;
    form.Initialize(Options);
    EXPECT_EQ(form.edtCeidgToken->text(), u"sekretny-token");
    EXPECT_EQ(form.edtCeidgToken->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.edtCeidgToken->maxLength(), 2000);
    EXPECT_EQ(form.edtWhiteListDirectory->maxLength(), 240);
    form.chkWhiteListAutoDownload->setChecked(true);
    // The leading space is to be dropped, so the stored folder equals the path without it.
    form.edtWhiteListDirectory->setText(QStringLiteral(" ") + shared);
    form.edtCeidgToken->setText(QStringLiteral("  nowy  "));
    ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
    const TWhiteListSettings kept = LoadWhiteListSettings(Parameters.get());
    EXPECT_EQ(kept.DataDirectory, shared);
    EXPECT_TRUE(kept.AutoDownload);
    // The folder is checked by writing to it, and that trial must leave no file behind.
    EXPECT_TRUE(TestKit::FolderEntries(shared).isEmpty());
    QString error;
    EXPECT_EQ(LoadCeidgToken(Parameters.get(), error), u"nowy");
    // Spaces alone are trimmed to nothing, and an empty token removes the parameter instead of
    // storing an empty text.
    form.edtCeidgToken->setText(QStringLiteral("   "));
    ASSERT_TRUE(form.Save());
    EXPECT_FALSE(Parameters->Exists(QStringLiteral("ceidg_token")));
  }
  {
    // A token that does not open: the reason in the status line, the edit empty.
    Parameters->SetString(QStringLiteral("ceidg_token"), QStringLiteral("???"));
    TfrmProgramSettings form;
    // The stored text was set directly, bypassing SaveCeidgToken. Initialize has to report the
    // failure itself, before any save, and leave the form usable.
    form.Initialize(Options);
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Nie można odczytać zapisanego tokenu CEIDG")));
    EXPECT_TRUE(form.edtCeidgToken->text().isEmpty());
  }
}

TEST_F(ProgramSettingsForm, AFailedWriteStopsWithTheReason) {
  TfrmProgramSettings form;
  form.Initialize(Options);
  // Dropped after Initialize, so that loading works and only the writing in Save fails.
  TestKit::ExecSql(*Db, QStringLiteral("DROP TABLE parametr_programu"));
  const int scale = WindowScale();
  // The choice must differ from the current scale, or the last check would prove nothing: 150
  // leads to 100, any other scale leads to 150.
  form.cbWindowScale->setCurrentIndex(WindowScaleIndex(scale == 150 ? 100 : 150));
  EXPECT_FALSE(form.Save());
  EXPECT_TRUE(form.StatusIsError());
  EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Nie udało się zapisać parametrów: ")))
      << form.StatusText().toStdString();
  // Nothing after the failure was applied.
  EXPECT_EQ(WindowScale(), scale);
}

// A number out of range stays as typed and is refused with its field's
// message; a refusal goes from the status line once its field is changed.
TEST_F(ProgramSettingsForm, WhatIsTypedIsCheckedAsTypedAndItsErrorGoesWithTheCorrection) {
  TfrmProgramSettings form;
  form.Initialize(Options);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.activateWindow();
  // Replaces the text of a field with real key events, so the field's own input rules take part,
  // unlike with a value set from code. The page is opened first because a hidden field cannot take
  // the focus, and Ctrl+A selects the old text so that typing overwrites it.
  const auto type = [&](QWidget* AField, const QString& AText) {
    form.grpTabs->SelectPage(form.grpTabs->IndexOf(form.tabBackup));
    AField->setFocus();
    QTest::keyClick(AField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(AField, AText);
  };
  // One round: Typed is refused with Message, then Corrected is typed and must clear the status
  // line before anything is saved.
  struct TCase {
    QSpinBox* Field;
    QString Typed, Message, Corrected;
  };
  // The refused values lie on both sides of the range 0 to 365, and two of the corrections are its
  // limits.
  const TCase cases[] = {
      {form.seBackupKeepCount, QStringLiteral("999"),
       QStringLiteral("Liczba zachowanych kopii: od 0 do 365 (0 - bez usuwania starych kopii)."),
       QStringLiteral("30")},
      {form.seBackupReminderDays, QStringLiteral("1000"),
       QStringLiteral("Przypomnienie o kopii: od 0 do 365 dni (0 - bez przypomnienia)."),
       QStringLiteral("365")},
      {form.seBackupKeepCount, QStringLiteral("-1"),
       QStringLiteral("Liczba zachowanych kopii: od 0 do 365 (0 - bez usuwania starych kopii)."),
       QStringLiteral("0")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed.toStdString());
    type(c.Field, c.Typed);
    // This holds only while the spin box accepts more than the rule allows. With its maximum at
    // 365, QSpinBox would not take all the digits of 999 and the user would never see the message.
    EXPECT_EQ(c.Field->text(), c.Typed);
    QTest::mouseClick(form.btnSave, Qt::LeftButton);
    // A refused save keeps the window open; the accepted one at the end closes it.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.StatusText(), c.Message);
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(QApplication::focusWidget(), c.Field);
    EXPECT_EQ(c.Field->value(), c.Typed.toInt());
    EXPECT_EQ(BackupParameterCount(), 0);
    type(c.Field, c.Corrected);
    EXPECT_EQ(form.StatusText(), QString());
    EXPECT_FALSE(form.StatusIsError());
  }
  // The folder: its error goes once it is typed again.
  type(form.edtBackupDirectory, QStringLiteral("kopie"));
  QTest::mouseClick(form.btnSave, Qt::LeftButton);
  EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Katalog kopii: podaj pełną ścieżkę")))
      << form.StatusText().toStdString();
  type(form.edtBackupDirectory, DataDir.File(QStringLiteral("kopie")));
  EXPECT_EQ(form.StatusText(), QString());
  TModalScript script;
  // The corrections left 0 kept copies and 365 reminder days, and the folder is now a full path,
  // so this click saves.
  QTest::mouseClick(form.btnSave, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  // One row for each of the five backup settings: enabled, frequency, folder, kept copies and
  // reminder.
  EXPECT_EQ(BackupParameterCount(), 5);
}

} // namespace WASTRIX_TEST_UNIT
