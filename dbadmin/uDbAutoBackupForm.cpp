/*
 * Runs one backup behind a modal window and joins it to the program's close and start. RunAtClose
 * and RemindAtStart load the settings, look up the last backup and, when one is to be made, call
 * TfrmDbAutoBackup::Execute. Showing the window starts a background job, whose progress and result
 * come back as posted calls, and ShowResult ends the busy state. FBusy and FFinished steer the
 * texts, the button and whether the window may close. The result is then logged by LogResult.
 */
#include "uDbAutoBackupForm.h"

#include "uAppClock.h"
#include "uAppDialog.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uDbFileBackup.h"
#include "uLogger.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace {

constexpr int AutoClientWidth = 520;
constexpr int AutoClientHeight = 250;
constexpr int AutoHeaderIconSize = 48;

QColor AutoKindColour(TAutoBackupStatusKind AKind) {
  switch (AKind) {
  case TAutoBackupStatusKind::abkSuccess: return SuccessTextColor();
  case TAutoBackupStatusKind::abkWarning: return WarningTextColor();
  case TAutoBackupStatusKind::abkError: return ErrorTextColor();
  case TAutoBackupStatusKind::abkInfo: break;
  }
  return InfoTextColor();
}

// The stored settings for the close or the start; false (and logged under
// the routine's name) when there is nothing to do or they cannot be read.
bool LoadStoredSettings(const TDbConnectionParams& AParams, TProgramParameters* AParameters,
                        const QString& ARoutine, TDbAutoBackupSettings& ASettings) {
  // A provider without backup support or missing parameters end quietly; only a failed read is
  // logged.
  if (!TDbAutoBackup::IsSupported(AParams.Provider) || !AParameters)
    return false;
  try {
    ASettings = TDbAutoBackup::LoadSettings(*AParameters);
  } catch (const std::exception& e) {
    LogError(ARoutine + QStringLiteral(": nie można odczytać ustawień: ") + ExceptionMessage(e));
    return false;
  }
  return true;
}

// The newest backup for the routine; the backups dated after now are named
// in the log, a failure to read them there too (the time then stays null).
bool ReadLastBackup(const TDbConnectionParams& AParams, const TDbAutoBackupSettings& ASettings,
                    const QString& ARoutine, QDateTime& ALast) {
  QString message;
  QStringList passedOver;
  if (!TDbAutoBackup::FindLastBackup(AParams, ALast, message, ASettings.Directory, passedOver)) {
    LogWarning(ARoutine + QStringLiteral(": ") + message);
    // The caller gets a null time with the false, which IsDue takes as "no backup yet".
    ALast = QDateTime();
    return false;
  }
  if (!passedOver.isEmpty())
    LogWarning(ARoutine +
               QStringLiteral(": pominięto kopie z datą późniejszą niż bieżąca (zegar "
                              "komputera był przestawiony?): ") +
               passedOver.join(QStringLiteral(", ")));
  return true;
}

QString DeletedText(int ACount) {
  return QStringLiteral(" Usunięto najstarsze kopie automatyczne: %1.").arg(ACount);
}

} // namespace

// The work of the job, held in a variable so that it can be replaced. Start takes a copy, so a
// replacement counts from the next start and does not touch a running job.
TDbAutoBackupProc TfrmDbAutoBackup::Work = [](const TDbConnectionParams& AParams,
                                              const TDbAutoBackupSettings& ASettings,
                                              const TDbAutoBackup::TProgress& AProgress) {
  return TDbAutoBackup::Run(AParams, ASettings, AProgress);
};

TfrmDbAutoBackup::TfrmDbAutoBackup(QWidget* AOwner)
    : TAppCodeForm(AOwner, QStringLiteral("Kopia bazy danych"), QString()),
      FToken(std::make_shared<TAppJobToken>()) {
  setObjectName(QStringLiteral("frmDbAutoBackup"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  resize(AutoClientWidth, AutoClientHeight);
  TDbAutoBackup::DefaultSettings(FSettings);
  Logo()->setPixmap(CreateIconImage(aiDatabase).pixmap(AutoHeaderIconSize, AutoHeaderIconSize));

  lblInfo = AddLabel(Body(), QString(), true);
  lblInfo->setObjectName(QStringLiteral("lblInfo"));
  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  // An empty range makes the bar show endless movement, since the work reports texts and no
  // percentage.
  pbProgress->setRange(0, 0);
  pbProgress->setTextVisible(false);
  AddItem(Body(), pbProgress, QString(), ahClient);
  StatusLabel()->setWordWrap(true);

  btnClose = AddFooterButton(QStringLiteral("Zamknij"), aiOk, {}, mrOk);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setDefault(true);

  tmrClose = new QTimer(this);
  tmrClose->setSingleShot(true);
  // Closes through done, like the button, so the busy check there applies to the timer too.
  connect(tmrClose, &QTimer::timeout, this, Guarded([this] {
            tmrClose->stop();
            done(mrOk);
          }));

  SetStatus(QString(), TAutoBackupStatusKind::abkInfo);
  UpdateInfo();
  AfterConstruction();
}

TfrmDbAutoBackup::~TfrmDbAutoBackup() {
  // Posted calls hold a bare pointer to this window. The release keeps those still queued from
  // running on it after it is gone.
  FToken->Release();
  RemoveThemeListener(this);
}

TDbAutoBackupResult TfrmDbAutoBackup::Execute(const TDbConnectionParams& AParams,
                                              const TDbAutoBackupSettings& ASettings) {
  InitializeAppearance();
  TfrmDbAutoBackup form;
  // The parameters must be in place before exec: showing the window starts the backup, and Start
  // copies them at that moment. exec returns only once the window has closed, so the result is
  // read after the run.
  form.Prepare(AParams, ASettings);
  form.exec();
  return form.BackupResult();
}

void TfrmDbAutoBackup::Prepare(const TDbConnectionParams& AParams, const TDbAutoBackupSettings& ASettings) {
  FParams = AParams;
  FSettings = ASettings;
  // A file database names its file; a server left in its parameters plays no part.
  SubtitleText()->setText(!AParams.Server.isEmpty() && !TDbFileBackup::IsSqlite(AParams.Provider)
                              ? QStringLiteral("Baza %1 na serwerze %2").arg(AParams.Database, AParams.Server)
                              : QStringLiteral("Baza ") + AParams.Database);
}

void TfrmDbAutoBackup::showEvent(QShowEvent* AEvent) {
  TAppCodeForm::showEvent(AEvent);
  // A window can be shown more than once. The two flags let only the first showing start a backup;
  // a later one during or after the run does nothing.
  if (!FBusy && !FFinished)
    RunGuarded([this] { Start(); });
}

void TfrmDbAutoBackup::Start() {
  if (FBusy)
    return;
  // Set before UpdateInfo, which reads it to show the bar and disable the button, and before the
  // job starts, so that a second call returns at once.
  FBusy = true;
  FFinished = false;
  FResult = TDbAutoBackupResult();
  UpdateInfo();
  SetStatus(QStringLiteral("Rozpoczęto kopię bazy danych..."), TAutoBackupStatusKind::abkInfo);
  // The job gets its own copies and reads no members of the window from its thread.
  const TDbConnectionParams params = FParams;
  const TDbAutoBackupSettings settings = FSettings;
  const TDbAutoBackupProc work = Work;
  // Queued calls reach the window only while its token is not released.
  TAppBackgroundJobs::Start(FToken, [this, params, settings, work](const TAppJobPost& APost) {
    TDbAutoBackupResult outcome;
    try {
      outcome = work(params, settings, [this, APost](const QString& AText) {
        // The progress arrives on the job's thread, where widgets must not be touched, so the text
        // is posted to the window.
        APost([this, AText] { SetStatus(AText, TAutoBackupStatusKind::abkInfo); });
      });
    } catch (const std::exception& e) {
      // An exception becomes a failed result, so ShowResult still runs. Without it FBusy would
      // stay true, and done would go on refusing to close the window.
      outcome.Success = false;
      outcome.Message = ExceptionMessage(e);
    }
    APost([this, outcome] { ShowResult(outcome); });
  });
}

void TfrmDbAutoBackup::ShowResult(const TDbAutoBackupResult& AResult) {
  // The flags and the result come before UpdateInfo, which picks the text from them and enables
  // the button again.
  FBusy = false;
  FFinished = true;
  FResult = AResult;
  UpdateInfo();
  if (!AResult.Success) {
    SetStatus(AResult.Message, TAutoBackupStatusKind::abkError);
  } else if (!AResult.Warning.isEmpty()) {
    // A warning takes the place of the count of deleted files, and the window stays open for it to
    // be read, as it does after an error.
    SetStatus(AResult.Message + u' ' + AResult.Warning, TAutoBackupStatusKind::abkWarning);
  } else {
    SetStatus(AResult.Message + (AResult.DeletedCount > 0 ? DeletedText(AResult.DeletedCount) : QString()),
              TAutoBackupStatusKind::abkSuccess);
    // Only a success without a warning closes the window by itself, after CloseDelayMs, and only
    // while it is shown as a modal dialog.
    if (isVisible() && isModal()) {
      tmrClose->setInterval(CloseDelayMs);
      tmrClose->start();
    }
  }
}

QString TfrmDbAutoBackup::InfoText() const { return lblInfo->text(); }

// Derives everything from FBusy, FFinished and FResult.Success, so it has to be called after each
// change of them. FBusy is tested first.
void TfrmDbAutoBackup::UpdateInfo() {
  if (FBusy)
    lblInfo->setText(QStringLiteral("Trwa kopia bazy danych. Nie wyłączaj komputera - po zakończeniu "
                                    "okno zamknie się samo."));
  else if (FFinished && FResult.Success)
    lblInfo->setText(QStringLiteral("Kopia bazy danych zakończona."));
  else if (FFinished)
    lblInfo->setText(QStringLiteral("Nie wykonano kopii bazy danych. Sprawdź komunikat poniżej i "
                                    "ustawienia kopii w parametrach programu."));
  else
    lblInfo->setText(QStringLiteral("Kopia bazy danych."));
  SetControlVisible(pbProgress, FBusy);
  SetControlEnabled(btnClose, !FBusy);
}

void TfrmDbAutoBackup::SetStatus(const QString& AText, TAutoBackupStatusKind AKind) {
  // Remembered so that ThemeChanged can colour the same text again.
  FStatusKind = AKind;
  TAppCodeForm::SetStatus(AText, AKind == TAutoBackupStatusKind::abkError);
  QPalette palette = StatusLabel()->palette();
  palette.setColor(QPalette::WindowText, AutoKindColour(AKind));
  StatusLabel()->setPalette(palette);
  // The tooltip repeats the whole text, which may be long when it carries a file path and a
  // reason.
  StatusLabel()->setToolTip(AText);
}

void TfrmDbAutoBackup::ThemeChanged() {
  TAppCodeForm::ThemeChanged();
  // The colour was put into the label's palette as a fixed value, so the status is set again to
  // take the new theme's colour.
  SetStatus(StatusText(), FStatusKind);
}

// The button, the timer, Escape and the title bar's close button all end in this method, so this
// one check keeps the window open while the job runs. The refusal replaces the progress text until
// the next one arrives.
void TfrmDbAutoBackup::done(int AResult) {
  if (FBusy) {
    SetStatus(QStringLiteral("Trwa kopia bazy danych - poczekaj na jej zakończenie."),
              TAutoBackupStatusKind::abkWarning);
    return;
  }
  TAppCodeForm::done(AResult);
}

// ---------------------------------------------------------------------------
// The close, the start and the log

bool TDbAutoBackup::RunAtClose(const TDbConnectionParams& AParams, TProgramParameters* AParameters) {
  TDbAutoBackupSettings settings;
  if (!LoadStoredSettings(AParams, AParameters, QStringLiteral("Automatyczna kopia bazy danych"), settings) ||
      !settings.Enabled)
    return false;
  QDateTime last;
  // The result is ignored on purpose of the null time: when the history cannot be read, IsDue
  // answers true and a backup is made rather than left out.
  ReadLastBackup(AParams, settings, QStringLiteral("Automatyczna kopia bazy danych"), last);
  if (!IsDue(settings, last, AppClock::Now()))
    return false;
  const TDbAutoBackupResult result = TfrmDbAutoBackup::Execute(AParams, settings);
  LogResult(result);
  // False covers both a backup not due and a failed one; only the log tells them apart.
  return result.Success;
}

bool TDbAutoBackup::RemindAtStart(const TDbConnectionParams& AParams, TProgramParameters* AParameters,
                                  const TAdministratorCheck& ACheck, QString* ANotice) {
  TDbAutoBackupSettings settings;
  if (!LoadStoredSettings(AParams, AParameters, QStringLiteral("Przypomnienie o kopii bazy danych"),
                          settings))
    return false;
  QDateTime last;
  // Unlike at the close, an unreadable history ends the matter: with a null time the question
  // would claim that no backup was ever made.
  if (!ReadLastBackup(AParams, settings, QStringLiteral("Przypomnienie o kopii bazy danych"), last))
    return false;
  const QDateTime now = AppClock::Now();
  // settings.Enabled is not asked, so administrators are reminded even when the automatic backup
  // is off.
  if (!IsReminderDue(settings, last, now))
    return false;
  TAppDialogOptions options = MakeDialogOptions(
      dkWarning,
      LastBackupText(last, now) + QStringLiteral("\r\n\r\n") +
          QStringLiteral("Regularna kopia chroni dane przed utratą (awaria dysku, błąd, wirus). Czy "
                         "wykonać kopię teraz?"),
      QStringLiteral("Kopia bazy danych"));
  options.Buttons = {dbYes, dbNo};
  options.Captions[dbYes] = QStringLiteral("Wykonaj kopię teraz");
  options.Captions[dbNo] = QStringLiteral("Później");
  options.DefaultButton = dbYes;
  if (ShowAppDialog(options) == mrYes) {
    // The right may have gone while the question waited.
    if (QString reason; !ACheck.Allows(reason)) {
      LogInfo(QStringLiteral("Przypomnienie o kopii bazy danych - kopia odmówiona: ") + reason);
      ShowErrorDialog(reason, QStringLiteral("Kopia bazy danych"));
      return true;
    }
    // Set on the loaded copy only. Run then leaves out the tag in the file name and skips the
    // retention.
    settings.ByHand = true;
    const TDbAutoBackupResult result = TfrmDbAutoBackup::Execute(AParams, settings);
    LogResult(result);
    // Written only after a backup was tried; after a refusal or "Później" the caller's text stays
    // as it was.
    if (ANotice)
      *ANotice = result.Success ? result.Message
                                : QStringLiteral("Nie wykonano kopii bazy danych: ") + result.Message;
  } else
    LogInfo(QStringLiteral("Przypomnienie o kopii bazy danych - kopia odłożona."));
  return true;
}

void TDbAutoBackup::LogResult(const TDbAutoBackupResult& AResult) {
  if (!AResult.Success) {
    LogError(QStringLiteral("Automatyczna kopia bazy danych nieudana: ") + AResult.Message);
    return;
  }
  // The count is logged even when there is a warning, since some files may have been deleted
  // before or after the one that failed; the window shows only the warning then.
  LogInfo(AResult.Message + (AResult.DeletedCount >= 1 ? DeletedText(AResult.DeletedCount) : QString()));
  if (!AResult.Warning.isEmpty())
    LogWarning(AResult.Warning);
}
