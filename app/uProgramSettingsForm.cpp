/*
 * Builds and runs the dialog of program parameters: window scale and theme, plus tabs for database
 * backups, the VAT white list and the CEIDG token. The constructor creates every control with
 * default values and hides those three tabs. Initialize must follow: it stores the options, shows
 * the tabs they allow, loads the stored settings and locks what the user may not edit. Save checks
 * the entries first and writes afterwards, and only for tabs that are both shown and editable.
 */
#include "uProgramSettingsForm.h"

#include "uAppClock.h"
#include "uAppScale.h"
#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uCeidgSettings.h"
#include "uDbAutoBackup.h"
#include "uDbAutoBackupForm.h"
#include "uDbFileBackup.h"
#include "uWhiteListSettings.h"

#include <QSpinBox>
#include <QTabWidget>

#include <exception>
#include <limits>

namespace {

QString ErrorMessage(const std::exception_ptr& AError) { return DescribeException(AError).Message; }

// The fixed part of the hint. Initialize adds the note on who may edit to this text, not to the
// label's present one, so the note does not pile up when it runs again.
const QString WhiteListHint = QStringLiteral(
    "Wspólny katalog (np. udział sieciowy) - wykaz pobiera jedno stanowisko, pozostałe korzystają "
    "z gotowych danych. Puste pole - katalog lokalny każdego komputera. Pobieranie trwające na "
    "innym stanowisku jest widoczne dla pozostałych.");

const QString CeidgHint =
    QStringLiteral("Token CEIDG służy do pobierania danych firm z rejestru działalności gospodarczej (data "
                   "rozpoczęcia działalności, właściciel, adres). Token wydaje Ministerstwo Rozwoju i "
                   "Technologii na wniosek złożony w serwisie biznes.gov.pl. Puste pole - bez tokenu.");

} // namespace

// Leaves a form that could already be shown with the appearance tab alone; everything that depends
// on the database waits for Initialize.
TfrmProgramSettings::TfrmProgramSettings(QWidget* owner)
    : TAppCodeForm(owner, QStringLiteral("Parametry programu"), ApplicationTitle()) {
  setObjectName(QStringLiteral("frmProgramSettings"));
  InitializeAppearance();
  InitializeWindowScale();
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(ProgramSettingsClientWidth, 200);
  // The backup calls go through function members. An empty FLastBackupTime turns RefreshLastBackup
  // into a no-op, and an empty FExecuteAutoBackup disables the button for an immediate copy.
  FLastBackupTime = TDbAutoBackup::LastBackupTime;
  FExecuteAutoBackup = TfrmDbAutoBackup::Execute;

  grpTabs = AddGroup(Body(), QString(), ldTabbed);
  grpTabs->setObjectName(QStringLiteral("grpTabs"));
  grpTabs->SetAlignHorz(ahClient);

  tabAppearance = AddGroup(grpTabs, QStringLiteral("Wygląd"), ldVertical);
  TAppLayoutGroup* row = AddPanel(tabAppearance, ldHorizontal);
  cbWindowScale = AddCombo(row, QStringLiteral("Wielkość okien:"), {}, 100);
  cbWindowScale->setObjectName(QStringLiteral("cbWindowScale"));
  // Save uses the position in this list as an index into WindowScaleTable, so both must have the
  // same order.
  FillWindowScaleItems(cbWindowScale);
  SetControlHint(cbWindowScale, QStringLiteral("Wielkość okien programu: 100%, 125% lub 150%"));
  FThemeCombo = AddCombo(row, QStringLiteral("Wygląd:"), {}, 130);
  FThemeCombo->setObjectName(QStringLiteral("cbTheme"));
  // Here the position is cast to TAppThemeMode and back, so the items must follow the values of
  // that enumeration.
  FillThemeModeItems(FThemeCombo);
  SetControlHint(FThemeCombo, QStringLiteral("Wygląd programu: jak w Windows, jasny lub ciemny - "
                                             "zapamiętany na tym komputerze"));
  setTabOrder(cbWindowScale, FThemeCombo);
  AddLabel(tabAppearance,
           QStringLiteral("Wielkość okien jest zapamiętywana przy zalogowanym użytkowniku i działa "
                          "od razu po zapisie."),
           true);

  tabBackup = AddGroup(grpTabs, QStringLiteral("Kopie bazy danych"), ldVertical);
  chkBackupEnabled =
      AddCheck(tabBackup, QStringLiteral("Automatyczna kopia bazy danych przy zamykaniu programu"));
  chkBackupEnabled->setObjectName(QStringLiteral("chkBackupEnabled"));
  QStringList frequencies;
  // The captions must stand in the order of the enumeration's values, because ShowBackupSettings
  // and BackupSettings convert between position and value by a plain cast.
  for (TDbBackupFrequency frequency :
       {TDbBackupFrequency::bfEveryClose, TDbBackupFrequency::bfDaily, TDbBackupFrequency::bfWeekly})
    frequencies << TDbAutoBackup::FrequencyCaption(frequency);
  cbBackupFrequency = AddCombo(tabBackup, QStringLiteral("Częstotliwość:"), frequencies, 300);
  cbBackupFrequency->setObjectName(QStringLiteral("cbBackupFrequency"));
  SetControlHint(cbBackupFrequency,
                 QStringLiteral("Jak często wykonywać kopię - zawsze przy zamykaniu programu"));
  edtBackupDirectory = AddText(tabBackup, QStringLiteral("Katalog kopii (na serwerze):"),
                               TDbAutoBackup::MaxDirectoryLength, 0);
  edtBackupDirectory->setObjectName(QStringLiteral("edtBackupDirectory"));
  seBackupKeepCount = AddSpin(tabBackup, QStringLiteral("Zachowaj kopii automatycznych:"));
  seBackupKeepCount->setObjectName(QStringLiteral("seBackupKeepCount"));
  SetControlHint(seBackupKeepCount, QStringLiteral("Ile najnowszych kopii automatycznych zachować; 0 - nie "
                                                   "usuwać starych kopii"));
  seBackupReminderDays = AddSpin(tabBackup, QStringLiteral("Przypomnij po dniach bez kopii:"));
  seBackupReminderDays->setObjectName(QStringLiteral("seBackupReminderDays"));
  SetControlHint(seBackupReminderDays, QStringLiteral("Przypomnienie po zalogowaniu, gdy ostatnia kopia "
                                                      "jest starsza; 0 - bez przypomnienia"));
  lblBackupHint = AddLabel(tabBackup, QString(), true);
  lblBackupHint->setObjectName(QStringLiteral("lblBackupHint"));
  TAppLayoutGroup* last = AddPanel(tabBackup, ldHorizontal);
  lblLastBackup = AddLabel(last, QString(), true);
  lblLastBackup->setObjectName(QStringLiteral("lblLastBackup"));
  btnBackupNow = AddButton(
      last, QStringLiteral("Wykonaj kopię teraz"), aiDatabase, [this] { btnBackupNowClick(); }, 170);
  btnBackupNow->setObjectName(QStringLiteral("btnBackupNow"));

  tabWhiteList = AddGroup(grpTabs, QStringLiteral("Biała lista VAT (plik płaski MF)"), ldVertical);
  chkWhiteListAutoDownload = AddCheck(
      tabWhiteList, QStringLiteral("Pobieraj dzisiejszy wykaz automatycznie po uruchomieniu programu"));
  chkWhiteListAutoDownload->setObjectName(QStringLiteral("chkWhiteListAutoDownload"));
  edtWhiteListDirectory =
      AddText(tabWhiteList, QStringLiteral("Wspólny katalog danych:"), WhiteListMaxDirectoryLength, 0);
  edtWhiteListDirectory->setObjectName(QStringLiteral("edtWhiteListDirectory"));
  SetControlHint(edtWhiteListDirectory,
                 QStringLiteral("Wspólny katalog plików białej listy dla wszystkich stanowisk, np. "
                                "\\\\serwer\\VYX\\BialaLista lub /srv/VYX/BialaLista; puste - katalog "
                                "lokalny każdego komputera"));
  lblWhiteListHint = AddLabel(tabWhiteList, WhiteListHint, true);
  lblWhiteListHint->setObjectName(QStringLiteral("lblWhiteListHint"));

  tabCeidg = AddGroup(grpTabs, QStringLiteral("Dane z rejestrów (CEIDG)"), ldVertical);
  edtCeidgToken = AddText(tabCeidg, QStringLiteral("Token CEIDG:"), CeidgTokenMaxLength, 0);
  edtCeidgToken->setObjectName(QStringLiteral("edtCeidgToken"));
  // The token is masked on the screen while it is typed or shown.
  edtCeidgToken->setEchoMode(QLineEdit::Password);
  lblCeidgHint = AddLabel(tabCeidg, CeidgHint, true);
  lblCeidgHint->setObjectName(QStringLiteral("lblCeidgHint"));

  // The button carries no closing result of its own; btnSaveClick closes the window after a
  // successful Save, so a refused one leaves the entries open for correction.
  btnSave = AddFooterButton(
      QStringLiteral("Zapisz"), aiSave, [this] { btnSaveClick(); }, mrNone);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnSave->setDefault(true);
  btnCancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  // Connected once all the backup fields exist, since the handler enables and disables the others.
  connect(chkBackupEnabled, &QCheckBox::toggled, this,
          Guarded([this] { chkBackupEnabledPropertiesChange(); }));

  cbWindowScale->setCurrentIndex(WindowScaleIndex(WindowScale()));
  FThemeCombo->setCurrentIndex(static_cast<int>(ThemeMode()));
  // The defaults fill the fields until Initialize reads the stored values, and they remain in
  // sight if the first reading fails.
  TDbAutoBackupSettings backup;
  TDbAutoBackup::DefaultSettings(backup);
  ShowBackupSettings(backup);
  TWhiteListSettings whiteList;
  DefaultWhiteListSettings(whiteList);
  chkWhiteListAutoDownload->setChecked(whiteList.AutoDownload);
  edtWhiteListDirectory->setText(whiteList.DataDirectory);
  // Only the appearance tab works without program parameters, so the others wait until the options
  // are known.
  for (TAppLayoutGroup* tab : {tabBackup, tabWhiteList, tabCeidg})
    tab->SetVisible(false);
  SetStatus(QString(), false);
  SetAskBeforeDiscard(true);
  AfterConstruction();
  FitHeight();
}

TfrmProgramSettings::~TfrmProgramSettings() = default;

// Runs the dialog modally on its own instance. The result is true only when btnSaveClick has
// closed the window after a successful Save; cancelling gives false.
bool TfrmProgramSettings::Execute(const TProgramSettingsOptions& AOptions) {
  InitializeAppearance();
  TfrmProgramSettings form(nullptr);
  form.Initialize(AOptions);
  return form.exec() == mrOk;
}

bool TfrmProgramSettings::Execute() { return Execute(TProgramSettingsOptions()); }

QSpinBox* TfrmProgramSettings::AddSpin(TAppLayoutGroup* AParent, const QString& ACaption) {
  auto* spin = new QSpinBox(this);
  // Any number typed stays as typed, so that one out of range meets the
  // check's message instead of being cut to fit.
  spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  spin->setFixedWidth(100);
  AddItem(AParent, spin, ACaption, ahLeft);
  TrackEdited(spin);
  return spin;
}

// A form embedded in another window is not a window itself and keeps the height its host gives it.
void TfrmProgramSettings::FitHeight() {
  if (isWindow())
    FitToContent();
}

// Initialize, RefreshLastBackup, the backup button and Save all ask this same question, so a tab
// that is not shown is neither read nor written. It needs the program parameters and a database
// provider that the automatic backup supports.
bool TfrmProgramSettings::BackupTabShown() const {
  return FOptions.Parameters && TDbAutoBackup::IsSupported(FOptions.ConnectionParams.Provider);
}

bool TfrmProgramSettings::WhiteListTabShown() const { return FOptions.Parameters && FOptions.WhiteList; }

bool TfrmProgramSettings::CeidgTabShown() const { return FOptions.Parameters && FOptions.Registries; }

// Can be called again with other options: texts, locks and visible tabs are set anew from them. A
// failed reading of the white list or backup settings is reported in the status line and does not
// stop the remaining tabs from loading.
void TfrmProgramSettings::Initialize(const TProgramSettingsOptions& AOptions) {
  FOptions = AOptions;
  SetStatus(QString(), false);
  tabBackup->SetVisible(BackupTabShown());
  tabWhiteList->SetVisible(WhiteListTabShown());

  if (WhiteListTabShown()) {
    try {
      const TWhiteListSettings settings = LoadWhiteListSettings(FOptions.Parameters);
      chkWhiteListAutoDownload->setChecked(settings.AutoDownload);
      edtWhiteListDirectory->setText(settings.DataDirectory);
    } catch (...) {
      SetStatus(QStringLiteral("Nie można odczytać ustawień białej listy: ") +
                    ErrorMessage(std::current_exception()),
                true);
    }
    lblWhiteListHint->setText(
        WhiteListHint + (FOptions.CanEditWhiteList
                             ? QString()
                             : QStringLiteral(" Ustawienia białej listy zmienia administrator programu.")));
    SetControlEnabled(chkWhiteListAutoDownload, FOptions.CanEditWhiteList);
    SetControlEnabled(edtWhiteListDirectory, FOptions.CanEditWhiteList);
  }

  tabCeidg->SetVisible(CeidgTabShown());
  // Cleared even when the tab stays hidden, so that a token shown under earlier options does not
  // remain in the field.
  edtCeidgToken->clear();
  if (CeidgTabShown()) {
    QString error;
    // This loader reports a failure through the error text, which is empty when the token was read
    // or when there is simply nothing to report.
    const QString token = LoadCeidgToken(FOptions.Parameters, error);
    if (!error.isEmpty())
      SetStatus(error, true);
    // The token reaches the field only for a user who may change it. Anyone else learns from the
    // hint below merely whether one is stored.
    if (FOptions.CanEditRegistries)
      edtCeidgToken->setText(token);
    SetControlEnabled(edtCeidgToken, FOptions.CanEditRegistries);
    lblCeidgHint->setText(CeidgHint + (FOptions.CanEditRegistries
                                           ? QString()
                                           : QStringLiteral(" Token zmienia administrator programu (") +
                                                 (token.isEmpty() ? QStringLiteral("brak tokenu")
                                                                  : QStringLiteral("zapisano token")) +
                                                 QStringLiteral(").")));
  }

  if (BackupTabShown()) {
    try {
      ShowBackupSettings(TDbAutoBackup::LoadSettings(*FOptions.Parameters));
    } catch (...) {
      SetStatus(QStringLiteral("Nie można odczytać ustawień kopii bazy danych: ") +
                    ErrorMessage(std::current_exception()),
                true);
    }
    // With SQLite the copy is written on this computer, with SQL Server on the server's machine.
    // The hint, the caption and the examples all follow this one flag, because the same path means
    // a different place in each case.
    const bool sqlite = TDbFileBackup::IsSqlite(FOptions.ConnectionParams.Provider);
    QString hint = QStringLiteral("Kopia wykonuje się przy zamykaniu programu. ");
    if (sqlite)
      hint += QStringLiteral("Katalog kopii jest na tym komputerze (puste pole - %1).")
                  .arg(TDbFileBackup::DefaultBackupDirectory(FOptions.ConnectionParams.Database));
    else
      hint += QStringLiteral("Katalog kopii jest na komputerze z SQL Server (puste pole - katalog "
                             "kopii serwera).");
    hint += QStringLiteral(" Usuwane są tylko najstarsze kopie automatyczne.");
    if (!FOptions.CanEditBackup)
      hint += QStringLiteral(" Ustawienia kopii zmienia administrator programu.");
    lblBackupHint->setText(hint);
    // The caption belongs to the layout item that AddText created around the field, not to the
    // field.
    FindLayoutItem(edtBackupDirectory)
        ->SetCaption(sqlite ? QStringLiteral("Katalog kopii:")
                            : QStringLiteral("Katalog kopii (na serwerze):"));
    SetControlHint(edtBackupDirectory,
                   sqlite
                       ? QStringLiteral("Katalog na tym komputerze, np. /srv/kopie; puste - katalog "
                                        "„Kopie” obok pliku bazy danych")
                       : QStringLiteral("Katalog na komputerze z SQL Server, np. D:\\Kopie, "
                                        "\\\\serwer\\kopie lub /srv/kopie; puste - katalog kopii serwera"));
    // Needed although the check box has a handler: toggled is emitted only when the check really
    // changes, while the right to edit may have changed without it.
    UpdateBackupControls();
    // Comes after the directory has been filled in, because the search for the last copy uses the
    // text of that field.
    RefreshLastBackup();
  }
  // Last, since the shown tabs and the length of the hints decide the height.
  FitHeight();
}

// Setting the check box can already run UpdateBackupControls through its toggled signal.
void TfrmProgramSettings::ShowBackupSettings(const TDbAutoBackupSettings& ASettings) {
  chkBackupEnabled->setChecked(ASettings.Enabled);
  cbBackupFrequency->setCurrentIndex(static_cast<int>(ASettings.Frequency));
  edtBackupDirectory->setText(ASettings.Directory);
  seBackupKeepCount->setValue(ASettings.KeepCount);
  seBackupReminderDays->setValue(ASettings.ReminderDays);
}

void TfrmProgramSettings::chkBackupEnabledPropertiesChange() { UpdateBackupControls(); }

// Two levels of locking. With the right to edit but the automatic copy switched off, the directory
// and the reminder stay open while the frequency and the number of copies are greyed; without the
// right all five are greyed.
void TfrmProgramSettings::UpdateBackupControls() {
  const bool editable = FOptions.CanEditBackup;
  const bool enabled = editable && chkBackupEnabled->isChecked();
  SetControlEnabled(chkBackupEnabled, editable);
  SetControlEnabled(edtBackupDirectory, editable);
  SetControlEnabled(seBackupReminderDays, editable);
  SetControlEnabled(cbBackupFrequency, enabled);
  SetControlEnabled(seBackupKeepCount, enabled);
  // Does not depend on the right to edit: btnBackupNowClick asks the administrator check when it
  // is pressed.
  SetControlEnabled(btnBackupNow, static_cast<bool>(FExecuteAutoBackup));
}

// Reads the controls as they stand, saved or not. It starts from the defaults so that a combo with
// nothing selected, position -1, keeps the default frequency instead of casting -1 to the
// enumeration.
TDbAutoBackupSettings TfrmProgramSettings::BackupSettings() const {
  TDbAutoBackupSettings settings;
  TDbAutoBackup::DefaultSettings(settings);
  settings.Enabled = chkBackupEnabled->isChecked();
  if (cbBackupFrequency->currentIndex() >= 0)
    settings.Frequency = static_cast<TDbBackupFrequency>(cbBackupFrequency->currentIndex());
  settings.Directory = TrimText(edtBackupDirectory->text());
  settings.KeepCount = seBackupKeepCount->value();
  settings.ReminderDays = seBackupReminderDays->value();
  return settings;
}

// The page has to be selected before the focus is set, because a control on a page that is not
// shown cannot receive the keyboard input. A hidden tab is not selected.
void TfrmProgramSettings::FocusOnPage(QWidget* AControl) {
  // The field may sit on a page that is not selected.
  for (TAppLayoutGroup* tab : {tabAppearance, tabBackup, tabWhiteList, tabCeidg})
    if (tab->isAncestorOf(AControl) && tab->Visible())
      grpTabs->SelectPage(grpTabs->IndexOf(tab));
  FocusControl(AControl);
}

// The field is recognised by the first word of the validation message: "Katalog" leads to the
// directory, "Liczba" to the number of copies, and any other text to the reminder days. The
// wording used by TDbAutoBackup::Validate is thus part of this logic; a message that begins
// differently would mark the reminder field.
QWidget* TfrmProgramSettings::BackupField(const QString& AMessage) const {
  if (AMessage.startsWith(QStringLiteral("Katalog")))
    return edtBackupDirectory;
  if (AMessage.startsWith(QStringLiteral("Liczba")))
    return seBackupKeepCount;
  return seBackupReminderDays;
}

void TfrmProgramSettings::FocusBackupField(const QString& AMessage) { FocusOnPage(BackupField(AMessage)); }

// Checks the values typed in, with the rules for the current provider, and serves both Save and
// the immediate copy.
bool TfrmProgramSettings::CheckBackupControls() {
  QString message;
  if (TDbAutoBackup::Validate(BackupSettings(), message, FOptions.ConnectionParams.Provider))
    return true;
  // The error goes once the field is changed; the next save checks it again.
  SetFieldError(BackupField(message), message);
  FocusBackupField(message);
  return false;
}

// Tests the same trimmed text that Save writes later, so spaces around the path make no difference
// between the two.
bool TfrmProgramSettings::CheckWhiteListControls() {
  QString message;
  if (TestWhiteListDirectory(TrimText(edtWhiteListDirectory->text()), message))
    return true;
  SetFieldError(edtWhiteListDirectory, message);
  FocusOnPage(edtWhiteListDirectory);
  return false;
}

// Looks in the directory typed in, even if it is not saved yet. A failed reading replaces the date
// with its message and leaves the rest of the form usable.
void TfrmProgramSettings::RefreshLastBackup() {
  if (!BackupTabShown() || !FLastBackupTime)
    return;
  QDateTime time;
  QString message;
  if (FLastBackupTime(FOptions.ConnectionParams, time, message, TrimText(edtBackupDirectory->text())))
    lblLastBackup->setText(TDbAutoBackup::LastBackupText(time, AppClock::Now()));
  else
    lblLastBackup->setText(QStringLiteral("Nie można odczytać daty ostatniej kopii: ") + message);
}

// Asked at the moment of the action, apart from the CanEdit flags that were set when the dialog
// was initialised. A refusal puts its reason in the status line.
bool TfrmProgramSettings::AdministratorAllows() {
  QString reason;
  if (FOptions.AdministratorCheck.Allows(reason))
    return true;
  SetStatus(reason, true);
  return false;
}

void TfrmProgramSettings::btnBackupNowClick() {
  // The field check stands last because it marks a field and moves the focus, which makes sense
  // only when the copy could otherwise run.
  if (!BackupTabShown() || !FExecuteAutoBackup || !AdministratorAllows() || !CheckBackupControls())
    return;
  // The copy uses the settings on the screen without storing them. The date is refreshed
  // afterwards whether it succeeded or not.
  const TDbAutoBackupResult result = FExecuteAutoBackup(FOptions.ConnectionParams, BackupSettings());
  SetStatus(result.Message, !result.Success);
  RefreshLastBackup();
}

// All checks come before the first write, so a wrong field stops the save with nothing stored. The
// administrator check is asked only if a database tab is to be written; a user without those
// rights can still save the scale and the theme.
bool TfrmProgramSettings::Save() {
  const bool backup = BackupTabShown() && FOptions.CanEditBackup;
  const bool whiteList = WhiteListTabShown() && FOptions.CanEditWhiteList;
  // The editing right matters most here: for a user without it the token field is empty, and
  // saving that field would erase the stored token.
  const bool ceidg = CeidgTabShown() && FOptions.CanEditRegistries;
  // The scale and the appearance are the computer's own, as on the ribbon's
  // help tab; the program parameters of the database are the administrator's.
  if ((backup || whiteList || ceidg) && !AdministratorAllows())
    return false;
  // Position -1 means no choice; converted to an unsigned index below it would point far outside
  // the table.
  if (cbWindowScale->currentIndex() < 0) {
    SetStatus(QStringLiteral("Wybierz wielkość okien."), true);
    return false;
  }
  if (backup && !CheckBackupControls())
    return false;
  if (whiteList && !CheckWhiteListControls())
    return false;
  // The database settings go first and the scale and theme last, so if a database write fails the
  // look of the program is left alone. An exception skips the remaining steps, and the returned
  // false keeps the window open.
  try {
    if (backup)
      TDbAutoBackup::SaveSettings(*FOptions.Parameters, BackupSettings(), FOptions.ConnectionParams.Provider);
    if (whiteList) {
      TWhiteListSettings settings;
      settings.AutoDownload = chkWhiteListAutoDownload->isChecked();
      settings.DataDirectory = TrimText(edtWhiteListDirectory->text());
      SaveWhiteListSettings(FOptions.Parameters, settings);
    }
    if (ceidg)
      SaveCeidgToken(FOptions.Parameters, TrimText(edtCeidgToken->text()));
    SetWindowScale(WindowScaleTable[static_cast<std::size_t>(cbWindowScale->currentIndex())], true);
    const auto mode = static_cast<TAppThemeMode>(FThemeCombo->currentIndex());
    // An empty selection is ignored, and a theme already in force is not set again.
    if (FThemeCombo->currentIndex() >= 0 && mode != ThemeMode())
      SetThemeMode(mode, true);
  } catch (...) {
    SetStatus(QStringLiteral("Nie udało się zapisać parametrów: ") + ErrorMessage(std::current_exception()),
              true);
    return false;
  }
  // The message reads the scale and the theme back from the program, so it names what is in effect
  // rather than what was selected.
  SetStatus(QStringLiteral("Zapisano. Wielkość okien: %1, motyw: %2.")
                .arg(FormatWindowScale(WindowScale()), ThemeModeCaption(ThemeMode())),
            false);
  return true;
}

// After a false result the window stays open with the status text or the marked field explaining
// why.
void TfrmProgramSettings::btnSaveClick() {
  if (Save())
    done(mrOk);
}

void TfrmProgramSettings::ThemeChanged() {
  TAppCodeForm::ThemeChanged();
  // The flag is read before the status is set again with its own text, so an error is still shown
  // as an error under the new theme.
  const bool error = StatusIsError();
  SetStatus(StatusText(), error);
  if (FThemeCombo) {
    // Brings the combo in line with a theme changed elsewhere, such as on the ribbon; a choice not
    // saved yet gives way to it. The signals are blocked so that this does not look like a
    // selection made by the user.
    const QSignalBlocker block(FThemeCombo);
    FThemeCombo->setCurrentIndex(static_cast<int>(ThemeMode()));
  }
}
