/*
 * Builds and runs a modal window that either installs the program's own SQL Server instance or
 * tests the sa password on one already present, then hands back connection parameters.
 * RefreshState looks up the instance and so picks the mode, and Confirm validates the input, asks
 * the administrator check and takes the matching branch. An installation works on a copy of the
 * options in a background job, which touches the window only by posting ProgressStep and, at the
 * end, CompletionStep. FInstalling and FCanCancel decide what the user may press or close
 * meanwhile, and the shared job token carries a cancel request to the job.
 */
#include "uSqlServerSetupForm.h"

#include "uAppIcons.h"
#include "uAppScale.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* ReadOnlyEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(true);
  // Without a focus policy Tab passes over the field and a click does not put a cursor in it.
  edit->setFocusPolicy(Qt::NoFocus);
  return edit;
}

// The info kind leaves the switch and shares the final return with values outside the enumeration,
// so a colour is returned for them too.
QColor StatusColour(TSetupStatusKind AKind) {
  switch (AKind) {
  case sskSuccess: return SuccessTextColor();
  case sskWarning: return WarningTextColor();
  case sskError: return ErrorTextColor();
  case sskInfo: break;
  }
  return InfoTextColor();
}

// WindowText is the palette role a label draws its text with. The colour is fixed at the time of
// the call, so a theme change has to call this again.
void Colour(QLabel* ALabel, const QColor& AColour) {
  QPalette palette = ALabel->palette();
  palette.setColor(QPalette::WindowText, AColour);
  ALabel->setPalette(palette);
}

} // namespace

TfrmSqlServerSetup::TfrmSqlServerSetup(QWidget* parent)
    : QDialog(parent), FToken(std::make_shared<TAppJobToken>()) {
  InitializeAppearance();
  // The defaults must be in FOptions before the controls are built, because the account, the setup
  // file and the firewall box are filled from it below.
  DefaultSetupOptions(FOptions);
  setWindowTitle(QStringLiteral("Instalacja SQL Server"));
  setObjectName(QStringLiteral("frmSqlServerSetup"));
  resize(680, 560);
  setMinimumSize(600, 520);
  QFont font(QStringLiteral("Segoe UI"));
  font.setPixelSize(12);
  setFont(font);

  auto* root = new QVBoxLayout(this);
  auto* header = new QHBoxLayout;
  auto* image = new QLabel(this);
  image->setPixmap(CreateIconImage(aiServer).pixmap(48, 48));
  header->addWidget(image);
  auto* titles = new QVBoxLayout;
  auto* title = new QLabel(QStringLiteral("Instalacja SQL Server 2022 Express"), this);
  QFont titleFont = title->font();
  titleFont.setPointSize(16);
  titleFont.setBold(true);
  title->setFont(titleFont);
  lblSubtitle = new QLabel(this);
  titles->addWidget(title);
  titles->addWidget(lblSubtitle);
  header->addLayout(titles, 1);
  root->addLayout(header);

  auto* server = new QGroupBox(QStringLiteral("Serwer"), this);
  auto* serverGrid = new QGridLayout(server);
  edInstance = ReadOnlyEdit(server);
  edServer = ReadOnlyEdit(server);
  edInstance->setFixedWidth(260);
  edServer->setFixedWidth(260);
  serverGrid->addWidget(new QLabel(QStringLiteral("Instancja:"), server), 0, 0);
  serverGrid->addWidget(edInstance, 0, 1);
  serverGrid->addWidget(new QLabel(QStringLiteral("Nazwa serwera:"), server), 0, 2);
  serverGrid->addWidget(edServer, 0, 3);
  lblState = new QLabel(server);
  serverGrid->addWidget(new QLabel(QStringLiteral("Stan:"), server), 1, 0);
  serverGrid->addWidget(lblState, 1, 1, 1, 3);
  root->addWidget(server);

  auto* admins = new QGroupBox(QStringLiteral("Administratorzy serwera"), this);
  auto* adminGrid = new QGridLayout(admins);
  edAccount = ReadOnlyEdit(admins);
  edAccount->setText(FOptions.SysAdminAccount);
  auto* accountLabel = new QLabel(QStringLiteral("Konto Windows:"), admins);
  adminGrid->addWidget(accountLabel, 0, 0);
  // Starts in column 1 and spans four, so it ends in column 4, the column of the password row's
  // check box.
  adminGrid->addWidget(edAccount, 0, 1, 1, 4);
  // Without a known account the row is left out.
  accountLabel->setVisible(!FOptions.SysAdminAccount.isEmpty());
  // Hidden under the same condition as its label, so neither is left standing alone.
  edAccount->setVisible(!FOptions.SysAdminAccount.isEmpty());
  edPassword = new QLineEdit(admins);
  edPassword->setObjectName(QStringLiteral("edPassword"));
  edPassword->setEchoMode(QLineEdit::Password);
  edPassword->setFixedWidth(260);
  edRepeat = new QLineEdit(admins);
  edRepeat->setObjectName(QStringLiteral("edRepeat"));
  edRepeat->setEchoMode(QLineEdit::Password);
  edRepeat->setFixedWidth(260);
  lblRepeat = new QLabel(QStringLiteral("Powtórz hasło:"), admins);
  chkShowPassword = new QCheckBox(QStringLiteral("Pokaż hasło"), admins);
  adminGrid->addWidget(new QLabel(QStringLiteral("Hasło konta sa:"), admins), 1, 0);
  adminGrid->addWidget(edPassword, 1, 1);
  adminGrid->addWidget(lblRepeat, 1, 2);
  adminGrid->addWidget(edRepeat, 1, 3);
  adminGrid->addWidget(chkShowPassword, 1, 4);
  lblPasswordHint = new QLabel(
      QStringLiteral("Co najmniej 8 znaków z 3 grup: wielkie litery, małe litery, cyfry, znaki specjalne."),
      admins);
  adminGrid->addWidget(lblPasswordHint, 2, 0, 1, 5);
  root->addWidget(admins);

  grpInstaller = new QGroupBox(QStringLiteral("Instalator"), this);
  auto* installerGrid = new QGridLayout(grpInstaller);
  edFile = new QLineEdit(FOptions.SetupFile, grpInstaller);
  edFile->setObjectName(QStringLiteral("edFile"));
  btnFile = new QPushButton(grpInstaller);
  btnFile->setIcon(CreateIconImage(aiFolder));
  btnFile->setToolTip(QStringLiteral("Wskaż plik SQLEXPR_x64_ENU.exe"));
  installerGrid->addWidget(new QLabel(QStringLiteral("Plik instalacyjny:"), grpInstaller), 0, 0);
  installerGrid->addWidget(edFile, 0, 1);
  installerGrid->addWidget(btnFile, 0, 2);
  lblSource = new QLabel(grpInstaller);
  installerGrid->addWidget(lblSource, 1, 0, 1, 3);
  chkFirewall = new QCheckBox(QStringLiteral("Zezwól na połączenia z innych komputerów (zapora Windows)"),
                              grpInstaller);
  chkFirewall->setChecked(FOptions.OpenFirewall);
  installerGrid->addWidget(chkFirewall, 2, 0, 1, 3);
  root->addWidget(grpInstaller);

  pbProgress = new QProgressBar(this);
  pbProgress->setRange(0, 100);
  root->addWidget(pbProgress);
  root->addStretch(1);

  auto* footer = new QHBoxLayout;
  lblStatus = new QLabel(this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setWordWrap(true);
  footer->addWidget(lblStatus, 1);
  btnMain = new QPushButton(this);
  btnMain->setIcon(CreateIconImage(aiServer));
  btnMain->setFixedSize(120, 32);
  // Enter in an edit field presses this button, so it leads to Confirm as a click does.
  btnMain->setDefault(true);
  btnClose = new QPushButton(this);
  btnClose->setIcon(CreateIconImage(aiCancel));
  btnClose->setFixedSize(104, 32);
  footer->addWidget(btnMain);
  footer->addWidget(btnClose);
  root->addLayout(footer);

  connect(btnMain, &QPushButton::clicked, this, Guarded([this] { Confirm(); }));
  connect(btnClose, &QPushButton::clicked, this, Guarded([this] { CloseButtonClick(); }));
  connect(btnFile, &QPushButton::clicked, this, Guarded([this] { BrowseFile(); }));
  // Connected after edFile got its first text, so that text raises no hint here; the RefreshState
  // call at the end of the constructor sets it.
  connect(edFile, &QLineEdit::textChanged, this, Guarded([this] { UpdateSourceHint(); }));
  connect(chkShowPassword, &QCheckBox::toggled, this, Guarded([this](bool shown) {
            const auto mode = shown ? QLineEdit::Normal : QLineEdit::Password;
            edPassword->setEchoMode(mode);
            edRepeat->setEchoMode(mode);
          }));
  // Label colours were written into palettes and do not follow the theme by themselves. The first
  // call recolours the status line, and RefreshState recolours the state label but also looks up
  // the instance again, so FInstalled can change on a theme switch.
  AddThemeListener(this, [this] {
    ApplyStatusColour();
    RefreshState();
  });
  // Needs every control to exist, since it writes to, shows, hides or enables controls from all
  // the groups.
  RefreshState();
  ApplyWindowScale(this);
}

// The job and the theme listener both captured this window's address, so both ties are cut here
// before the members are destroyed.
TfrmSqlServerSetup::~TfrmSqlServerSetup() {
  FToken->Release();
  RemoveThemeListener(this);
}

// Both outputs are cleared first and then copied from the form before it is destroyed. On false,
// AMessage is not necessarily empty: after a failed installation it holds that failure's text, so
// callers must go by the returned value.
bool TfrmSqlServerSetup::Execute(TDbConnectionParams& AParams, QString& AMessage,
                                 const TAdministratorCheck& ACheck) {
  InitializeAppearance();
  AParams = TDbConnectionParams{};
  AMessage.clear();
  TfrmSqlServerSetup form(nullptr);
  // Must come before exec, because the form starts with a check that refuses and Confirm would
  // stop there.
  form.SetAdministratorCheck(ACheck);
  // Centres the form on the active window. With that window at (100, 100) sized 1000 by 800, its
  // centre is (599, 499); a form of 680 by 560 has its own centre at (339, 279), so it moves to
  // (260, 220). Without an active window the default placement stays.
  if (QWidget* main = QApplication::activeWindow())
    form.move(main->geometry().center() - form.rect().center());
  const bool ok = form.exec() == QDialog::Accepted;
  AParams = form.FConnectionParams;
  AMessage = form.FResultMessage;
  return ok;
}

QString TfrmSqlServerSetup::StatusText() const { return lblStatus->text(); }

void TfrmSqlServerSetup::SetInstanceName(const QString& AInstanceName) {
  FOptions.InstanceName = AInstanceName;
  RefreshState();
}

// The one place that sets FInstalled. It can be called at any time and may overwrite the status
// line, so a caller with its own message must set it afterwards.
void TfrmSqlServerSetup::RefreshState() {
  FInstalled = IsInstanceInstalled(FOptions.InstanceName);
  edInstance->setText(FOptions.InstanceName);
  edServer->setText(InstanceServerName(FOptions.InstanceName));
  lblSubtitle->setText(QStringLiteral("Serwer bazy danych programu - instancja %1 na tym komputerze")
                           .arg(FOptions.InstanceName));
  if (FInstalled) {
    lblState->setText(QStringLiteral("zainstalowana - podaj hasło konta sa, aby jej użyć"));
    Colour(lblState, SuccessTextColor());
    btnMain->setText(QStringLiteral("Użyj instancji"));
  } else {
    lblState->setText(QStringLiteral("nie zainstalowano"));
    Colour(lblState, InfoTextColor());
    btnMain->setText(QStringLiteral("Instaluj"));
  }
  // An existing password is only tried on the server, so the repeat field, the rules for a new
  // password and the installer group serve the install mode alone.
  lblRepeat->setVisible(!FInstalled);
  edRepeat->setVisible(!FInstalled);
  lblPasswordHint->setVisible(!FInstalled);
  grpInstaller->setVisible(!FInstalled);
  // Where the installation cannot run, the window says so before it asks
  // for anything.
  FCannotInstall.clear();
  // The system is checked only when there is something to install, so an instance already present
  // stays usable on a computer that could not take a new one. UpdateControls reads a non-empty
  // FCannotInstall as the order to disable the inputs.
  if (!FInstalled && !CheckSetupPrerequisites(FCannotInstall))
    SetStatus(FCannotInstall, sskError);
  UpdateSourceHint();
  UpdateControls();
}

// Trims the text as ValidateInput does, so the hint and the later check judge the same path. A
// folder counts as not found, because isFile is false for it.
void TfrmSqlServerSetup::UpdateSourceHint() {
  const QString file = edFile->text().trimmed();
  if (file.isEmpty())
    lblSource->setText(
        QStringLiteral("Brak pliku - instalator zostanie pobrany z serwera Microsoft (ok. 250 MB)."));
  else if (QFileInfo(file).isFile())
    lblSource->setText(QStringLiteral("Instalacja z pliku lokalnego - bez pobierania."));
  else
    lblSource->setText(QStringLiteral("Nie znaleziono wskazanego pliku."));
}

void TfrmSqlServerSetup::UpdateControls() {
  for (QWidget* control : std::initializer_list<QWidget*>{edPassword, edRepeat, chkShowPassword, edFile,
                                                          btnFile, chkFirewall, btnMain})
    control->setEnabled(!FInstalling && FCannotInstall.isEmpty());
  // Closing is possible when idle, and cancelling while the running step permits it. In between
  // the button is disabled, and Esc still reaches reject, which explains the wait.
  btnClose->setEnabled(!FInstalling || FCanCancel);
  btnClose->setText(FInstalling ? QStringLiteral("Przerwij") : QStringLiteral("Zamknij"));
  pbProgress->setVisible(FInstalling);
}

// The kind is stored along with the text, so that a theme change can work out the colour again
// without knowing the message.
void TfrmSqlServerSetup::SetStatus(const QString& AText, TSetupStatusKind AKind) {
  FStatusKind = AKind;
  lblStatus->setText(AText);
  lblStatus->setToolTip(AText);
  ApplyStatusColour();
}

void TfrmSqlServerSetup::ApplyStatusColour() { Colour(lblStatus, StatusColour(FStatusKind)); }

void TfrmSqlServerSetup::ShowAt(QWidget* AControl, const QString& AText) {
  // A hidden or disabled control cannot usefully take the focus; the message is shown either way.
  if (AControl->isVisible() && AControl->isEnabled())
    AControl->setFocus();
  SetStatus(AText, sskError);
}

// Checks in order and stops at the first failure, with the message already on the status line.
// FOptions is written only after the last check of the branch, so a refused input leaves the
// earlier options whole. The mode comes from FInstalled as RefreshState last found it.
bool TfrmSqlServerSetup::ValidateInput() {
  QString message;
  if (!ValidateInstanceName(FOptions.InstanceName, message)) {
    SetStatus(message, sskError);
    return false;
  }
  if (!FInstalled && !CheckSetupPrerequisites(message)) {
    SetStatus(message, sskError);
    return false;
  }
  const QString password = edPassword->text();
  if (password.isEmpty()) {
    ShowAt(edPassword, QStringLiteral("Podaj hasło konta sa."));
    return false;
  }
  // The password rules apply to a new password only. For an existing instance the server itself
  // decides, when UseInstalledInstance connects.
  if (FInstalled) {
    FOptions.SaPassword = password;
    return true;
  }
  if (!ValidateSaPassword(password, message)) {
    ShowAt(edPassword, message);
    return false;
  }
  if (edRepeat->text() != password) {
    ShowAt(edRepeat, QStringLiteral("Powtórzone hasło różni się od hasła sa."));
    return false;
  }
  const QString file = edFile->text().trimmed();
  // An empty path passes and means the package is to be downloaded; a path that was typed must
  // name an existing file.
  if (!file.isEmpty() && !QFileInfo(file).isFile()) {
    ShowAt(edFile, QStringLiteral("Nie znaleziono pliku %1.").arg(file));
    return false;
  }
  FOptions.SetupFile = file;
  FOptions.OpenFirewall = chkFirewall->isChecked();
  FOptions.SaPassword = password;
  return true;
}

void TfrmSqlServerSetup::Confirm() {
  // Confirm is public and can be called without the button, so the disabled button alone would not
  // keep a second installation from starting.
  if (FInstalling || !ValidateInput())
    return;
  // The right may have been taken away while the window was open.
  if (QString reason; !FAdministratorCheck.Allows(reason)) {
    SetStatus(reason, sskError);
    return;
  }
  if (!FInstalled)
    StartInstall();
  else if (UseInstalledInstance())
    accept();
}

bool TfrmSqlServerSetup::UseInstalledInstance() {
  const TDbConnectionParams params = InstanceConnectionParams(FOptions, QString());
  SetStatus(QStringLiteral("Łączenie z serwerem %1...").arg(params.Server), sskInfo);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool connected = false;
  QString error;
  {
    // The connection is only a test and ends with this block. The error text is copied out first,
    // because it is needed after the database object is gone.
    TdmDatabase database;
    connected = database.Connect(params);
    error = database.LastError();
  }
  QApplication::restoreOverrideCursor();
  if (!connected) {
    ShowAt(edPassword, QStringLiteral("Nie można połączyć się z serwerem jako sa: ") + error);
    return false;
  }
  // Stored only after a successful connection, so a wrong password leaves the earlier parameters
  // in place and the window open for another try.
  FConnectionParams = params;
  FResultMessage = QStringLiteral("Połączenie z instancją %1 (%2) działa - wybierz lub utwórz bazę danych.")
                       .arg(FOptions.InstanceName, params.Server);
  SetStatus(FResultMessage, sskSuccess);
  return true;
}

void TfrmSqlServerSetup::StartInstall() {
  // The flags are set before UpdateControls, which derives from them that the inputs are locked,
  // the close button offers to cancel and the progress bar shows.
  FInstalling = true;
  FCanCancel = true;
  FUserCancelled = false;
  // The window handle is read here on the window's own thread and travels to the job as a plain
  // number.
  FOptions.ParentWindow = static_cast<quint64>(winId());
  UpdateControls();
  // A range from 0 to 0 turns the bar into a busy indicator until the first percentage arrives.
  pbProgress->setRange(0, 0);
  SetStatus(QStringLiteral("Przygotowanie instalacji..."), sskInfo);

  // The job gets its own copy, so later changes to FOptions do not reach a running installation.
  const TSqlServerSetupOptions options = FOptions;
  const TAppJobTokenPtr token = FToken;
  TAppBackgroundJobs::Start(token, [this, options, token](const TAppJobPost& APost) {
    TSqlServerSetupResult result;
    try {
      result = RunSqlServerSetup(
          options,
          [this, APost](const QString& AText, int APercent, bool ACanCancel) {
            APost([this, AText, APercent, ACanCancel] { ProgressStep(AText, APercent, ACanCancel); });
          },
          [token] { return token->IsCancelled(); });
    } catch (const std::exception& error) {
      // Drops whatever the result held, so Success is false again. Turning the exception into a
      // result lets CompletionStep run as usual and unlock the window.
      result = TSqlServerSetupResult{};
      result.Message =
          QStringLiteral("Instalacja SQL Server nie powiodła się: ") + QString::fromUtf8(error.what());
    }
    APost([this, result] { CompletionStep(result); });
  });
}

void TfrmSqlServerSetup::ProgressStep(const QString& AText, int APercent, bool ACanCancel) {
  // A step that arrives after CompletionStep would otherwise change the status and the controls of
  // a finished run.
  if (!FInstalling)
    return;
  FCanCancel = ACanCancel;
  // A percentage of -1 brings back the busy indicator, while 42 restores the range 0 to 100 and
  // sets the bar to 42.
  if (APercent < 0) {
    pbProgress->setRange(0, 0);
  } else {
    pbProgress->setRange(0, 100);
    pbProgress->setValue(APercent);
  }
  // After a cancel the notice about stopping stays until the run ends; the bar and the right to
  // cancel still follow the job.
  if (!FUserCancelled)
    SetStatus(AText, sskInfo);
  UpdateControls();
}

void TfrmSqlServerSetup::CompletionStep(const TSqlServerSetupResult& AResult) {
  FInstalling = false;
  FCanCancel = false;
  pbProgress->setRange(0, 100);
  FResultMessage = AResult.Message;
  // Saved first because RefreshState looks the instance up again and, after a successful
  // installation, normally finds it.
  const bool wasInstalled = FInstalled;
  // Comes before the SetStatus calls below, since it can put the system check's message on the
  // status line and would cover the result.
  RefreshState();
  if (AResult.Success) {
    FConnectionParams = InstanceConnectionParams(FOptions, QString());
    // A success shows as a warning when a restart is due or the requested firewall opening was not
    // made. With OpenFirewall true and FirewallConfigured, AlreadyInstalled and wasInstalled all
    // false, attention is true; if the instance was already there, the firewall part does not
    // count.
    const bool attention = AResult.RebootRequired || (FOptions.OpenFirewall && !AResult.FirewallConfigured &&
                                                      !AResult.AlreadyInstalled && !wasInstalled);
    SetStatus(AResult.Message, attention ? sskWarning : sskSuccess);
    // Accepting closes the window and makes Execute return true. A window that is not on screen
    // keeps the result without being accepted.
    if (isVisible())
      accept();
  } else {
    SetStatus(AResult.Message, sskError);
  }
}

void TfrmSqlServerSetup::CloseButtonClick() {
  if (!FInstalling) {
    QDialog::reject();
    return;
  }
  if (FCanCancel) {
    // This only asks the job to stop. The window stays open and locked until CompletionStep
    // reports the end, and a further press is needed to close it.
    FToken->Cancel();
    FUserCancelled = true;
    SetStatus(QStringLiteral("Przerywanie pobierania..."), sskWarning);
  }
}

void TfrmSqlServerSetup::reject() {
  // Esc and the close box follow the close rule.
  if (!FInstalling) {
    // Calls the base class directly, since a plain reject() would enter this function again.
    QDialog::reject();
  } else if (FCanCancel) {
    FToken->Cancel();
    FUserCancelled = true;
    SetStatus(QStringLiteral("Przerywanie pobierania..."), sskWarning);
  } else {
    SetStatus(QStringLiteral("Trwa instalacja SQL Server - poczekaj na jej zakończenie."), sskWarning);
  }
}

void TfrmSqlServerSetup::closeEvent(QCloseEvent* event) {
  if (FInstalling) {
    // The event is refused first, so the window stays while reject either requests the cancel or
    // tells the user to wait.
    event->ignore();
    reject();
    return;
  }
  QDialog::closeEvent(event);
}

void TfrmSqlServerSetup::BrowseFile() {
  QFileDialog dialog(this, QStringLiteral("Wskaż pakiet SQL Server 2022 Express"));
  dialog.setNameFilters({QStringLiteral("Pakiet SQL Server 2022 Express (SQLEXPR_x64_ENU.exe)"),
                         QStringLiteral("Programy (*.exe)")});
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::ReadOnly, false);
  const QString current = edFile->text().trimmed();
  if (!current.isEmpty())
    dialog.selectFile(current);
  // Setting the text fires textChanged, which updates the source hint. When the dialog is
  // cancelled the old path stays.
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    edFile->setText(dialog.selectedFiles().constFirst());
}
