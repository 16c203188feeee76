/*
 * Builds a window that backs up one database, lists its backups and restores it, for SQL Server
 * and SQLite alike. LoadDatabase stores the connection and starts the first read; StartBackup,
 * StartRestore and RefreshHistory check their conditions and hand a piece of work to
 * RunInBackground. That method runs the work on a worker, reads the backup list after it and posts
 * the outcome back to FinishOperation, which updates the fields, the list and the status line.
 * FOperation marks the window as busy from RunInBackground to FinishOperation, and UpdateControls
 * and done follow it. Once a restore has had the program's connections released, the window
 * remembers this, and ExecuteForProgram has the program restart.
 */
#include "uDbBackupForm.h"

#include "uAppClock.h"
#include "uAppDialog.h"
#include "uAppFormat.h"
#include "uAppGridGrouping.h"
#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uDbFileBackup.h"
#include "uLogger.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <atomic>

namespace {

// Shared by the backup windows of the process: RunInBackground adds one before it starts a job,
// and the job's last callback takes it off again. Atomic, so that the count holds even when the
// two happen on different threads.
std::atomic<int> gActiveOperations{0};

constexpr int ClientWidth = 820;
constexpr int ClientHeight = 600;
constexpr int MinimumWidth = 700;
constexpr int MinimumHeight = 520;
constexpr int HeaderIconSize = 48;

// Takes the place of an empty database or server name in the subtitle.
const QString NotChosen = QStringLiteral("(nie wybrano)");

// The info kind leaves the switch and meets the final return, so that a value outside the listed
// cases still gets a colour.
QColor KindColour(TBackupStatusKind AKind) {
  switch (AKind) {
  case TBackupStatusKind::bskSuccess: return SuccessTextColor();
  case TBackupStatusKind::bskWarning: return WarningTextColor();
  case TBackupStatusKind::bskError: return ErrorTextColor();
  case TBackupStatusKind::bskInfo: break;
  }
  return InfoTextColor();
}

} // namespace

// Builds the controls in code and wires them, but reads no database: FParams is still empty, so
// the window stays unusable until LoadDatabase. The token made here ties background work to the
// life of this window.
TfrmDbBackup::TfrmDbBackup(QWidget* AOwner)
    : TAppCodeForm(AOwner, QStringLiteral("Kopia i odtworzenie bazy danych"), QString()),
      FToken(std::make_shared<TAppJobToken>()) {
  setObjectName(QStringLiteral("frmDbBackup"));
  // RunInBackground copies this function when an operation starts, so a replacement has to be set
  // before LoadDatabase to count for the first read.
  ReadFileHistory = &TDbFileBackup::GetBackupHistory;
  resize(ClientWidth, ClientHeight);
  setMinimumSize(MinimumWidth, MinimumHeight);
  Logo()->setPixmap(CreateIconImage(aiDatabase).pixmap(HeaderIconSize, HeaderIconSize));

  TAppLayoutGroup* backup = AddGroup(Body(), QStringLiteral("Kopia bazy"), ldHorizontal);
  edBackupDirectory = AddText(backup, QStringLiteral("Katalog kopii:"), 0, 0);
  edBackupDirectory->setObjectName(QStringLiteral("edBackupDirectory"));
  btnBackup = AddButton(
      backup, QStringLiteral("Utwórz kopię"), aiSave, [this] { StartBackup(); }, 120);
  btnBackup->setObjectName(QStringLiteral("btnBackup"));
  // Kept in a field because LoadDatabase swaps the hint for a SQLite file and must be able to put
  // this text back for a server database.
  FServerHint = QStringLiteral("Katalog na komputerze z SQL Server (serwer zapisuje plik kopii). Kopia "
                               "jest sprawdzana po wykonaniu.");
  lblBackupHint = AddLabel(Body(), FServerHint, true);
  lblBackupHint->setObjectName(QStringLiteral("lblBackupHint"));

  TAppLayoutGroup* restore = AddGroup(Body(), QStringLiteral("Odtworzenie bazy z kopii"), ldVertical);
  grdHistory = AddGrid(restore, tvHistory, 220);
  tvHistory->setObjectName(QStringLiteral("tvHistory"));
  tvHistory->SetGroupingAllowed(false);
  tvHistory->SetColumnAutoWidth(true);
  tvHistory->SetEmptyText(QStringLiteral("Brak kopii tej bazy w historii serwera."));
  AddGridDateTimeColumn(tvHistory, QStringLiteral("Data kopii"), 130);
  AddGridColumn(tvHistory, QStringLiteral("Plik kopii (na serwerze)"), TAppValueType::String, 520, false);
  AddGridColumn(tvHistory, QStringLiteral("Rozmiar"), TAppValueType::String, 90, false);
  // Only the user's own pick fills "Plik kopii"; the list shows the row of
  // the file in it, whatever refills the list.
  connect(tvHistory, &TAppGridView::RecordPicked, this,
          Guarded([this](int AIndex) { SelectHistory(AIndex); }));
  edRestoreFile = AddText(restore, QStringLiteral("Plik kopii:"), 0, 0);
  edRestoreFile->setObjectName(QStringLiteral("edRestoreFile"));
  connect(edRestoreFile, &QLineEdit::textChanged, this, Guarded([this] {
            ShowChosenBackup();
            UpdateControls();
          }));
  chkConfirmRestore = AddCheck(restore, QStringLiteral("Rozumiem, że bieżące dane zostaną zastąpione. "
                                                       "Przed odtworzeniem program wykona nową kopię "
                                                       "bieżącej bazy."));
  chkConfirmRestore->setObjectName(QStringLiteral("chkConfirmRestore"));
  connect(chkConfirmRestore, &QCheckBox::toggled, this, Guarded([this] { UpdateControls(); }));
  TAppLayoutGroup* buttons = AddPanel(restore, ldHorizontal);
  btnRestore = AddButton(
      buttons, QStringLiteral("Odtwórz bazę"), aiDownload, [this] { StartRestore(); }, 140);
  btnRestore->setObjectName(QStringLiteral("btnRestore"));
  btnRefresh = AddButton(
      buttons, QStringLiteral("Odśwież listę"), aiSearch, [this] { RefreshHistory(); }, 140);
  btnRefresh->setObjectName(QStringLiteral("btnRefresh"));

  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  // A marquee: the work has no measurable steps.
  pbProgress->setRange(0, 0);
  pbProgress->setTextVisible(false);
  AddItem(Body(), pbProgress, QString(), ahClient);

  btnClose = AddFooterButton(QStringLiteral("Zamknij"), aiCancel, {}, mrCancel);
  btnClose->setObjectName(QStringLiteral("btnClose"));

  // Needs every control above to exist, for it touches them by pointer. With no database loaded it
  // disables the inputs and leaves the close button enabled.
  UpdateControls();
  AfterConstruction();
}

TfrmDbBackup::~TfrmDbBackup() {
  // What the work still hands back is dropped from now on.
  FToken->Release();
  // A later theme change must not reach a window that is gone.
  RemoveThemeListener(this);
}

// The callbacks are set before LoadDatabase, and the first read is started before exec, whose
// event loop then lets its result arrive. The window lives on the stack; done refuses to end exec
// while work runs. The answer comes from Restored, not from the dialog's result code, because the
// window is closed the same way with or without a restore.
bool TfrmDbBackup::Execute(const TDbConnectionParams& AParams, const TDbBackupReleaseFunc& AReleaseDatabase,
                           const TAdministratorCheck& AAdministratorCheck) {
  InitializeAppearance();
  TfrmDbBackup form;
  form.ReleaseDatabase = AReleaseDatabase;
  form.AdministratorCheck = AAdministratorCheck;
  form.LoadDatabase(AParams);
  form.exec();
  return form.Restored();
}

// Wraps the release function to learn whether the connections were really closed, runs the window
// and then picks one of three ends: restored, released without a restore, or nothing changed. The
// first two tell the user and restart the program, the third returns false without a message.
bool TfrmDbBackup::ExecuteForProgram(const TDbConnectionParams& AParams, const QString& AUser,
                                     const TDbBackupReleaseFunc& AReleaseDatabase,
                                     const std::function<void()>& ARestart,
                                     const TDbBackupExecuteFunc& AExecute,
                                     const TAdministratorCheck& ACheck) {
  // Held by a shared pointer because the lambda is copied into function objects: each copy then
  // sets the same flag that is read here after the window closes.
  auto released = std::make_shared<bool>(false);
  const TDbBackupReleaseFunc release = [AReleaseDatabase, released] {
    // Without a release function there is nothing to close, so the restore may go on and the flag
    // stays false.
    if (!AReleaseDatabase)
      return true;
    const bool answer = AReleaseDatabase();
    if (answer)
      *released = true;
    return answer;
  };
  const bool restored = AExecute ? AExecute(AParams, release, ACheck) : Execute(AParams, release, ACheck);
  const QString title = QStringLiteral("Kopia bazy danych");
  // Tested before the release flag, since a successful restore usually has both set and must give
  // the message about the restored database.
  if (restored) {
    LogInfo(QStringLiteral("Użytkownik %1 odtworzył bazę danych z kopii.").arg(AUser));
    ShowInfoDialog(QStringLiteral("Odtworzono bazę danych z kopii. Program uruchomi się ponownie i "
                                  "połączy się z odtworzoną bazą."),
                   title);
  } else if (*released) {
    ShowInfoDialog(QStringLiteral("Nie odtworzono bazy danych - połączenia z bazą zostały zamknięte. "
                                  "Program uruchomi się ponownie i połączy się z bieżącą bazą."),
                   title);
  } else {
    return false;
  }
  // The result is true even without a restart function, so the caller still learns that a restart
  // is needed.
  if (ARestart)
    ARestart();
  return true;
}

int TfrmDbBackup::ActiveOperations() { return gActiveOperations.load(); }

// Picks the largest unit that the size reaches, with steps of 1024. For example, 1572864 bytes is
// 1.5 times Mb and is shown in MB with one decimal, while 2048 bytes gives "2 KB". Sizes below Mb
// stay in whole KB, so 300 bytes, about 0.29 KB, shows as "0 KB".
QString TfrmDbBackup::FormatBackupSize(qint64 ABytes) {
  if (ABytes < 0)
    return QString();
  constexpr double Gb = 1073741824.0;
  constexpr double Mb = 1048576.0;
  const double bytes = static_cast<double>(ABytes);
  if (bytes >= Gb)
    return FormatFixed(bytes / Gb, 1) + QStringLiteral(" GB");
  if (bytes >= Mb)
    return FormatFixed(bytes / Mb, 1) + QStringLiteral(" MB");
  return FormatFixed(bytes / 1024.0, 0) + QStringLiteral(" KB");
}

bool TfrmDbBackup::IsFileDatabase() const { return TDbFileBackup::IsSqlite(FParams.Provider); }

// A name made of spaces counts as no database. UpdateControls, StartBackup and RefreshHistory rely
// on this test.
bool TfrmDbBackup::CanUseDatabase() const {
  return (TDbMaintenance::IsSqlServer(FParams.Provider) || TDbFileBackup::IsSqlite(FParams.Provider)) &&
         !TrimText(FParams.Database).isEmpty();
}

// The base class is told only whether the text is an error, so the colour for the four kinds is
// put on the label afterwards. The kind is stored because ThemeChanged needs it to colour the same
// text again.
void TfrmDbBackup::SetStatus(const QString& AText, TBackupStatusKind AKind) {
  FStatusKind = AKind;
  TAppCodeForm::SetStatus(AText, AKind == TBackupStatusKind::bskError);
  QPalette palette = StatusLabel()->palette();
  palette.setColor(QPalette::WindowText, KindColour(AKind));
  StatusLabel()->setPalette(palette);
  StatusLabel()->setToolTip(StatusToolTip(AText));
}

// The label's palette holds a fixed colour, so the current text is set once more to pick up the
// colour of the new theme.
void TfrmDbBackup::ThemeChanged() {
  TAppCodeForm::ThemeChanged();
  SetStatus(StatusText(), FStatusKind);
}

// Drops what belonged to the previous database, fits the texts to the kind of database and starts
// the first read. An unsupported provider or a missing database name ends here with an error in
// the status line and no background work.
void TfrmDbBackup::LoadDatabase(const TDbConnectionParams& AParams) {
  FParams = AParams;
  FHistory.clear();
  ShowHistory();
  edRestoreFile->clear();
  // A confirmation given for one database must not carry over to the next.
  chkConfirmRestore->setChecked(false);
  const QString shown = FParams.Database.isEmpty() ? NotChosen : FParams.Database;
  // A local copy of the column: the changes to its caption and cut take effect only with
  // ChangeColumn below.
  TAppGridColumn file = tvHistory->Data()->Column(colHistoryFile);
  // A file name cut to its cell keeps its end (the time and "_auto" of an
  // automatic copy).
  file.Elide = Qt::ElideMiddle;
  if (IsFileDatabase()) {
    SubtitleText()->setText(QStringLiteral("Baza ") + shown);
    lblBackupHint->setText(QStringLiteral("Katalog na tym komputerze (puste pole - katalog Kopie obok "
                                          "pliku bazy). Kopia - spójny obraz bazy w pliku ZIP - jest "
                                          "sprawdzana po wykonaniu."));
    file.Caption = QStringLiteral("Plik kopii");
    tvHistory->SetEmptyText(QStringLiteral("Brak kopii tej bazy w katalogu kopii."));
    // Only an empty field is filled, so a folder already entered stays. For a server database the
    // default folder has to be asked from the server, which the background work does.
    if (TrimText(edBackupDirectory->text()).isEmpty() && !TrimText(FParams.Database).isEmpty())
      edBackupDirectory->setText(TDbFileBackup::DefaultBackupDirectory(FParams.Database));
  } else {
    SubtitleText()->setText(QStringLiteral("Baza %1 na serwerze %2")
                                .arg(shown, FParams.Server.isEmpty() ? NotChosen : FParams.Server));
    lblBackupHint->setText(FServerHint);
    file.Caption = QStringLiteral("Plik kopii (na serwerze)");
    tvHistory->SetEmptyText(QStringLiteral("Brak kopii tej bazy w historii serwera."));
  }
  tvHistory->Data()->ChangeColumn(colHistoryFile, file);
  if (!TDbMaintenance::IsSqlServer(FParams.Provider) && !IsFileDatabase()) {
    SetStatus(QStringLiteral("Kopia i odtworzenie są dostępne tylko dla bazy SQL Server i SQLite "
                             "(wybrano: %1).")
                  .arg(FParams.Provider),
              TBackupStatusKind::bskError);
    // No operation starts on this path, so nothing later would refresh the controls; the same
    // holds for the missing name below.
    UpdateControls();
    return;
  }
  if (TrimText(FParams.Database).isEmpty()) {
    SetStatus(QStringLiteral("Wybierz bazę danych w połączeniu, aby wykonać kopię lub odtworzenie."),
              TBackupStatusKind::bskError);
    UpdateControls();
    return;
  }
  // The work itself only supplies the closing text. The reading is done by RunInBackground, which
  // fetches the list after each operation.
  RunInBackground(TBackupOperation::boLoad, QStringLiteral("Odczyt katalogu kopii i historii kopii..."),
                  [](const TDbMaintenanceProgress&) {
                    return TWorkResult{TBackupStatusKind::bskInfo,
                                       QStringLiteral("Utwórz kopię albo wybierz kopię z listy, aby "
                                                      "odtworzyć bazę.")};
                  });
}

// Runs the work on a worker, then reads the backup list, and posts one outcome to FinishOperation.
// It does not test IsBusy itself: StartBackup, StartRestore and RefreshHistory do so before they
// call it. The operation is set before UpdateControls, which disables the inputs and shows the
// progress bar because of it.
void TfrmDbBackup::RunInBackground(TBackupOperation AOperation, const QString& AText, TWork AWork) {
  FOperation = AOperation;
  UpdateControls();
  SetStatus(AText, TBackupStatusKind::bskInfo);
  // Everything the worker needs is copied here, on the window's thread: the work must not read the
  // widgets or fields of a window that may change or go away meanwhile.
  const TAppJobTokenPtr token = FToken;
  const TDbConnectionParams params = FParams;
  const bool isFile = IsFileDatabase();
  const QString folder = TDbFileBackup::ResolveBackupDirectory(edBackupDirectory->text(), params.Database);
  const auto readHistory = ReadFileHistory;
  // Counted before the start, so that a job which ends at once cannot take the number below zero.
  ++gActiveOperations;
  // The token outlives the window: a call that finds it released never
  // touches the window, which is then gone.
  TAppBackgroundJobs::Start(
      token,
      [this, AOperation, params, isFile, folder, readHistory,
       work = std::move(AWork)](const TAppJobPost& APost) {
        TOutcome outcome;
        try {
          // Steps reported by the work are posted rather than shown directly, since the status
          // label may be touched only on the window's thread.
          const TDbMaintenanceProgress progress = [this, APost](const QString& AStep) {
            APost([this, AStep] { SetStatus(AStep, TBackupStatusKind::bskInfo); });
          };
          const TWorkResult result = work(progress);
          outcome.Kind = result.Kind;
          outcome.Text = result.Text;
          // Taken over before the list is read: if that reading throws, the outcome turns into an
          // error but still says that the data was replaced.
          outcome.Restored = result.Restored;
          QString historyError;
          if (isFile) {
            // Caught on its own, so that an unreadable folder does not replace the result of a
            // backup or restore that has already finished.
            try {
              outcome.History = readHistory(folder, params.Database);
              outcome.Loaded = true;
            } catch (const std::exception& e) {
              historyError = QStringLiteral("Nie można odczytać listy kopii: ") + ExceptionMessage(e);
            }
          } else {
            QString serverFolder, message;
            // A failure here is passed over: the folder only serves as a suggestion, and the field
            // then stays as it is.
            if (TDbMaintenance::DefaultBackupDirectory(params, serverFolder, message))
              outcome.Folder = serverFolder;
            outcome.Loaded = TDbMaintenance::GetBackupHistory(params, outcome.History, historyError);
          }
          // A good result with an unreadable list becomes a warning with the reason added to its
          // text. An error keeps its own text, because that is the one the user has to see.
          if (!outcome.Loaded && outcome.Kind != TBackupStatusKind::bskError) {
            outcome.Kind = TBackupStatusKind::bskWarning;
            outcome.Text += u' ' + historyError;
          }
        } catch (const std::exception& e) {
          outcome.Kind = TBackupStatusKind::bskError;
          outcome.Text = ExceptionMessage(e);
        }
        // Posted after success and after a caught exception alike. Without it FOperation would
        // never return to boNone, and the window would stay disabled and refuse to close.
        APost([this, AOperation, outcome] { FinishOperation(AOperation, outcome); });
      },
      [] { --gActiveOperations; });
}

// Takes the outcome over into the window. The operation is cleared first, because UpdateControls
// at the end decides by IsBusy what to enable.
void TfrmDbBackup::FinishOperation(TBackupOperation AOperation, const TOutcome& AOutcome) {
  FOperation = TBackupOperation::boNone;
  // The server's default folder fills an empty field; a typed one stays.
  if (!AOutcome.Folder.isEmpty() && TrimText(edBackupDirectory->text()).isEmpty())
    edBackupDirectory->setText(AOutcome.Folder);
  // When the list could not be read, the rows shown before stay.
  if (AOutcome.Loaded) {
    FHistory = AOutcome.History;
    ShowHistory();
  }
  // The restore's own result counts: a history that cannot be read after it
  // is only a warning beside it. Any restore, done or refused, wants a new
  // confirmation before the next.
  if (AOperation == TBackupOperation::boRestore) {
    // Once true it stays true: a later restore that fails does not undo the earlier one, and
    // Execute must still report it.
    FRestored = FRestored || AOutcome.Restored;
    chkConfirmRestore->setChecked(false);
  }
  SetStatus(AOutcome.Text, AOutcome.Kind);
  UpdateControls();
}

// Row n of the grid is FHistory[n]; SelectHistory and ShowChosenBackup rely on this order. The
// inner block ends the grid update before ShowChosenBackup moves the focus.
void TfrmDbBackup::ShowHistory() {
  {
    const TAppGridUpdate update(tvHistory);
    SetGridRowCount(tvHistory, static_cast<int>(FHistory.size()));
    for (int row = 0; row < FHistory.size(); ++row) {
      const TDbBackupInfo& backup = FHistory[row];
      SetGridDate(tvHistory, row, colHistoryDate, backup.FinishedAt);
      SetGridValue(tvHistory, row, colHistoryFile, backup.FileName);
      // Stored as text, so an unknown size leaves the cell empty.
      SetGridValue(tvHistory, row, colHistorySize, FormatBackupSize(backup.SizeBytes));
    }
  }
  ShowChosenBackup();
}

// Makes the list follow the file field, whether the text was typed, picked or cleared. The trimmed
// text must equal a file name exactly, including case; of two equal names the first row wins. If
// the third backup matches, the distance from the start is 2 and row 2 gets the focus.
void TfrmDbBackup::ShowChosenBackup() {
  const QString file = TrimText(edRestoreFile->text());
  const auto chosen = std::find_if(FHistory.cbegin(), FHistory.cend(),
                                   [&](const TDbBackupInfo& AInfo) { return AInfo.FileName == file; });
  // The rows are in place before the focus is set: a refill still pending
  // would move it afterwards.
  if (chosen != FHistory.cend() && tvHistory->FocusRecord(int(chosen - FHistory.cbegin())))
    return;
  tvHistory->FocusedRecord();
  // Clears both the current row and the selection, so that no row looks chosen while the field
  // names a file outside the list.
  tvHistory->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
}

// Puts the picked backup into the file field; the field's change signal then refreshes the restore
// button. The row is focused here as well, because setting the same text again sends no change
// signal. An index outside the grid is ignored, and one beyond the history leaves the field alone.
void TfrmDbBackup::SelectHistory(int AIndex) {
  if (AIndex < 0 || AIndex >= GridRowCount(tvHistory))
    return;
  tvHistory->FocusRecord(AIndex);
  if (AIndex < FHistory.size())
    edRestoreFile->setText(FHistory[AIndex].FileName);
}

// Decides whether a backup or restore may start, and puts the reason for a refusal into the status
// line. StartRestore sets both flags together, after this check has passed and the connections
// have been released.
bool TfrmDbBackup::AdministratorAllows() {
  // The check reads through the program's connections: once they are
  // closed, the answer given just before is the one that holds, for the
  // same administrator has the window still.
  if (FConnectionsReleased) {
    if (FAdministratorConfirmed)
      return true;
    SetStatus(QStringLiteral("Połączenia programu z bazą danych są zamknięte - zamknij okno, program "
                             "uruchomi się ponownie."),
              TBackupStatusKind::bskError);
    return false;
  }
  QString reason;
  if (AdministratorCheck.Allows(reason))
    return true;
  SetStatus(reason, TBackupStatusKind::bskError);
  return false;
}

// True means that the backup was started, not that it succeeded; the result arrives later through
// FinishOperation. The busy test comes first, so that a refused second call does not overwrite the
// status of the running operation.
bool TfrmDbBackup::StartBackup() {
  if (IsBusy() || !AdministratorAllows())
    return false;
  if (!CanUseDatabase()) {
    SetStatus(QStringLiteral("Kopia jest dostępna tylko dla wybranej bazy SQL Server lub SQLite."),
              TBackupStatusKind::bskError);
    return false;
  }
  const bool isFile = IsFileDatabase();
  // An empty field means "Kopie" beside the database file, as the hint says.
  const QString folder =
      isFile ? TDbFileBackup::ResolveBackupDirectory(edBackupDirectory->text(), FParams.Database)
             : TrimText(edBackupDirectory->text());
  // For a server database the folder lies on another computer or under the server's own rights, so
  // only an empty one is refused here.
  if (folder.isEmpty()) {
    SetStatus(QStringLiteral("Podaj katalog kopii na komputerze z SQL Server."), TBackupStatusKind::bskError);
    return false;
  }
  const QDateTime now = AppClock::Now();
  // The name is fixed before the work starts, so the file written and the file named in the
  // success text are the same.
  const QString file = isFile ? TDbFileBackup::BackupFileName(folder, FParams.Database, now)
                              : TDbMaintenance::BackupFileName(folder, FParams.Database, now);
  const TDbConnectionParams params = FParams;
  RunInBackground(TBackupOperation::boBackup,
                  QStringLiteral("Tworzenie kopii bazy %1...").arg(FParams.Database),
                  [params, file, isFile](const TDbMaintenanceProgress&) {
                    QString message;
                    const bool done = isFile ? TDbFileBackup::BackupDatabase(params, file, message)
                                             : TDbMaintenance::Backup(params, file, message);
                    if (done)
                      return TWorkResult{TBackupStatusKind::bskSuccess,
                                         QStringLiteral("Utworzono i sprawdzono kopię: %1").arg(file)};
                    return TWorkResult{TBackupStatusKind::bskError, message};
                  });
  return true;
}

// Checks everything that can be refused without side effects, then releases the connections and
// only then starts the work. As in StartBackup, true means only that it was started.
bool TfrmDbBackup::StartRestore() {
  if (IsBusy() || !AdministratorAllows())
    return false;
  const QString file = TrimText(edRestoreFile->text());
  if (file.isEmpty()) {
    SetStatus(QStringLiteral("Wybierz kopię z listy albo wpisz ścieżkę pliku kopii") +
                  (IsFileDatabase() ? QStringLiteral(".") : QStringLiteral(" na serwerze.")),
              TBackupStatusKind::bskError);
    return false;
  }
  if (!chkConfirmRestore->isChecked()) {
    SetStatus(QStringLiteral("Zaznacz potwierdzenie - odtworzenie zastąpi bieżące dane."),
              TBackupStatusKind::bskError);
    return false;
  }
  // Comes last of the checks because ExecuteForProgram restarts the program after a release even
  // when no restore follows. A missing file or confirmation must not cost the user that.
  if (ReleaseDatabase && !ReleaseDatabase()) {
    SetStatus(QStringLiteral("Odtworzenie anulowane - program nie zamknął połączeń z bazą."),
              TBackupStatusKind::bskWarning);
    return false;
  }
  if (ReleaseDatabase) {
    // The rights were checked at the start of this call, before the release.
    FConnectionsReleased = true;
    FAdministratorConfirmed = true;
  }
  const QString safety = TrimText(edBackupDirectory->text());
  const TDbConnectionParams params = FParams;
  const bool isFile = IsFileDatabase();
  RunInBackground(TBackupOperation::boRestore,
                  QStringLiteral("Odtwarzanie bazy - najpierw kopia bezpieczeństwa bieżącej bazy..."),
                  [params, file, safety, isFile](const TDbMaintenanceProgress& AProgress) {
                    const TDbRestoreResult result =
                        isFile ? TDbFileBackup::RestoreDatabase(params, file, safety, AProgress)
                               : TDbMaintenance::Restore(params, file, safety, AProgress);
                    // Success is carried twice: the kind may still be lowered to a warning when
                    // the list cannot be read, while the separate flag keeps the fact that the
                    // data was replaced.
                    return TWorkResult{result.Success ? TBackupStatusKind::bskSuccess
                                                      : TBackupStatusKind::bskError,
                                       result.Message, result.Success};
                  });
  return true;
}

// Ignored without a message while another operation runs or no usable database is loaded, so the
// status line keeps what it says.
void TfrmDbBackup::RefreshHistory() {
  if (IsBusy() || !CanUseDatabase())
    return;
  RunInBackground(
      TBackupOperation::boLoad, QStringLiteral("Odczyt historii kopii..."),
      [](const TDbMaintenanceProgress&) {
        return TWorkResult{TBackupStatusKind::bskInfo, QStringLiteral("Odczytano historię kopii.")};
      });
}

// Derives the state of the controls from the database, the running operation, the confirmation and
// the file field, so it has to be called after a change to one of them. Restoring needs them all:
// a usable database, no running work, the box checked and a file name that is not blank.
void TfrmDbBackup::UpdateControls() {
  const bool usable = CanUseDatabase() && !IsBusy();
  for (QWidget* control : std::initializer_list<QWidget*>{edBackupDirectory, btnBackup, btnRefresh,
                                                          grdHistory, edRestoreFile, chkConfirmRestore})
    SetControlEnabled(control, usable);
  SetControlEnabled(btnRestore,
                    usable && chkConfirmRestore->isChecked() && !TrimText(edRestoreFile->text()).isEmpty());
  SetControlEnabled(btnClose, !IsBusy());
  SetControlVisible(pbProgress, IsBusy());
}

// Leaves the window open while work runs and says why. This also keeps the window that Execute
// holds on its stack alive until the outcome has been delivered.
void TfrmDbBackup::done(int AResult) {
  if (IsBusy()) {
    SetStatus(QStringLiteral("Trwa operacja na bazie danych - poczekaj na jej zakończenie."),
              TBackupStatusKind::bskWarning);
    return;
  }
  TAppCodeForm::done(AResult);
}
