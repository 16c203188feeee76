/*
 * Lists the logged-in users from the session lock and lets an administrator ask another user's
 * program to log out. LoadSessions is the centre: the constructor, the timer, the refresh button
 * and LogoutSelected all call it, and it asks for the right again, reads the lock, refills the
 * grid and looks for overdue requests. FRequested links the two halves: LogoutSelected notes the
 * time of a request and LoadSessions drops it once it is no longer pending. A refused right clears
 * IsAdmin in the window's copy of the user and stops the timer, and nothing here turns either on
 * again.
 */
#include "uUserSessionsForm.h"

#include "uAppDialog.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uLogger.h"
#include "uUserForm.h"

#include <QTimer>

namespace {

const QString& InactiveLockText() {
  static const QString text = QStringLiteral("Blokada sesji jest nieaktywna - lista może być niepełna.");
  return text;
}

const QString& SessionsAdminOnlyText() {
  static const QString text = QStringLiteral("Lista zalogowanych jest dostępna tylko dla administratora.");
  return text;
}

// Starts with its own space, so it is appended directly to a name: "PC1" gives " (komputer PC1)",
// and an empty computer name adds nothing.
QString ComputerPart(const TUserSessionEntry& entry) {
  return entry.ComputerName.isEmpty() ? QString() : QStringLiteral(" (komputer ") + entry.ComputerName + u')';
}

} // namespace

TfrmUserSessions::TfrmUserSessions(QWidget* AOwner, TUserSessionLock* ALock, const TUser& ACurrentUser,
                                   TAdministratorCheck ACheck, int ALogoutWaitMs)
    : TAppCodeForm(AOwner, QStringLiteral("Zalogowani użytkownicy"), QString()), FLock(ALock),
      FCurrentUser(ACurrentUser), FAdministratorCheck(std::move(ACheck)), FLogoutWaitMs(ALogoutWaitMs) {
  setObjectName(QStringLiteral("frmUserSessions"));
  resize(UserSessionsFormClientWidth, height());
  // Must run before the first request is timed, since an unstarted QElapsedTimer has no defined
  // elapsed time.
  FClock.start();
  FConfirm = [](const QString& AQuestion) {
    return ShowConfirmDialog(AQuestion, QStringLiteral("Wylogowanie użytkownika"), false,
                             QStringLiteral("Wyloguj"));
  };

  TAppLayoutGroup* buttons = AddPanel(Body(), ldHorizontal);
  FRefreshButton = AddButton(
      buttons, QStringLiteral("Odśwież"), aiRefresh, [this] { LoadSessions(); }, 0);
  FRefreshButton->setObjectName(QStringLiteral("btnRefresh"));
  FLogoutButton = AddButton(
      buttons, QStringLiteral("Wyloguj"), aiLogout, [this] { LogoutSelected(); }, 0);
  FLogoutButton->setObjectName(QStringLiteral("btnLogout"));

  FGrid = AddGrid(Body(), FView, 300);
  FView->setObjectName(QStringLiteral("tvSessions"));
  FView->SetGroupingAllowed(false);
  AddGridColumn(FView, QStringLiteral("Id"), TAppValueType::Integer, 0, true);
  AddGridColumn(FView, QStringLiteral("Użytkownik"), TAppValueType::String, 200, false);
  AddGridColumn(FView, QStringLiteral("Login"), TAppValueType::String, 120, false);
  AddGridColumn(FView, QStringLiteral("Komputer"), TAppValueType::String, 160, false);
  AddGridDateTimeColumn(FView, QStringLiteral("Zalogowany od"), 140);
  AddGridColumn(FView, QStringLiteral("Stan"), TAppValueType::String, 180, false);
  connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          Guarded([this] { UpdateButtons(); }));
  FSummary = AddLabel(Body(), QString(), true);
  FSummary->setObjectName(QStringLiteral("lblSummary"));
  FSummary->setWordWrap(true);

  QPushButton* close = AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);
  close->setObjectName(QStringLiteral("btnClose"));

  // Has to exist before LoadSessions below, because a refusal there stops it through StillManages.
  // The window is its parent and deletes it.
  FTimer = new QTimer(this);
  FTimer->setInterval(UserSessionsRefreshMs);
  connect(FTimer, &QTimer::timeout, this, Guarded([this] { LoadSessions(); }));
  if (CanManage())
    FTimer->start();

  LoadSessions();
  AfterConstruction();
}

TfrmUserSessions::~TfrmUserSessions() = default;

void TfrmUserSessions::Execute(TUserSessionLock* ALock, const TUser& ACurrentUser,
                               const TAdministratorCheck& ACheck, int ALogoutWaitMs) {
  InitializeAppearance();
  TfrmUserSessions form(nullptr, ALock, ACurrentUser, ACheck, ALogoutWaitMs);
  form.exec();
}

bool TfrmUserSessions::CanManage() const { return FLock && FCurrentUser.IsAdmin && FCurrentUser.IsActive; }

// When the flags already say no, the session is not asked and the status line is left alone, so
// the reason of the first refusal stays readable. The list itself is not emptied here; that is
// left to LoadSessions.
bool TfrmUserSessions::StillManages() {
  if (!CanManage())
    return false;
  QString reason;
  if (FAdministratorCheck.Allows(reason))
    return true;
  // From now on the window is what a non-administrator sees: no list, no
  // refresh, only the refusal.
  FCurrentUser.IsAdmin = false;
  FTimer->stop();
  SetStatus(reason, true);
  return false;
}

QString TfrmUserSessions::SummaryText() const { return FSummary->text(); }

void TfrmUserSessions::LoadSessions() {
  // Read before the refill, so that the selection survives each tick of the timer.
  const qint32 focused = FocusedGridId(FView, colId);
  // Emptied before the right is asked and the lock is read: a refusal or a failed read then shows
  // no rows instead of old ones.
  FSessions.clear();
  QString failure;
  const bool manage = StillManages();
  if (manage) {
    try {
      FSessions = FLock->Sessions();
    } catch (const std::exception& e) {
      failure = QStringLiteral("Nie udało się odczytać zalogowanych użytkowników: ") + ExceptionMessage(e);
      LogError(failure);
      FSessions.clear();
    }
  }
  QStringList late;
  // Collects the requests that are still open: the user is listed, marked for logout, and was
  // asked by this window. It replaces FRequested below, so a user who logged out and came back
  // does not carry the old time along.
  QHash<qint32, qint64> pending;
  const int count = static_cast<int>(FSessions.size());
  FillGridRecords(FView, count, [&](int row) {
    const TUserSessionEntry& entry = FSessions[row];
    SetGridValue(FView, row, colId, entry.UserId);
    SetGridValue(FView, row, colUser, entry.UserName);
    SetGridValue(FView, row, colLogin, entry.Login);
    SetGridValue(FView, row, colComputer, entry.ComputerName);
    SetGridDate(FView, row, colStarted,
                entry.StartedAt.isValid() ? entry.StartedAt.toLocalTime() : QDateTime());
    // This program's own session is tested first, so it is named as such even when a logout has
    // been requested for it.
    SetGridValue(FView, row, colState,
                 entry.IsCurrent         ? QStringLiteral("ten program")
                 : entry.LogoutRequested ? QStringLiteral("wylogowywanie...")
                                         : QString());
    // A program that has not obeyed this window's request in time is named.
    if (entry.LogoutRequested && FRequested.contains(entry.UserId)) {
      pending.insert(entry.UserId, FRequested.value(entry.UserId));
      // With a request at 12000 ms and a wait of 8000, a refresh at 15000 has waited 3000 and
      // stays quiet, while one at 20000 has waited exactly 8000 and names the user. The warning
      // therefore appears at a refresh, not at the very moment the time runs out.
      if (FClock.elapsed() - FRequested.value(entry.UserId) >= FLogoutWaitMs)
        late.append(entry.UserName);
    }
  });
  FRequested = pending;
  if ((focused == 0 || !SelectGridRowById(FView, focused, colId)) && count > 0)
    FView->FocusRecord(0);

  // The lock is tested first because CanManage is also false without it, and an administrator
  // would then be told that he lacks the right.
  if (!FLock)
    FSummary->setText(InactiveLockText());
  else if (CanManage())
    FSummary->setText(QStringLiteral("Zalogowanych: %1. Jeden użytkownik może pracować w programie tylko w "
                                     "jednym miejscu naraz; wylogowany program uruchomi się ponownie z oknem "
                                     "logowania.")
                          .arg(count));
  else
    FSummary->setText(SessionsAdminOnlyText());

  // One message wins: a failed read, then late programs, then the inactive lock. When none applies
  // the status is not touched, so the reason set by StillManages remains. The wait is rounded up
  // to whole seconds: 8000 ms reads 8, 8500 ms reads 9.
  if (!failure.isEmpty())
    SetStatus(failure, true);
  else if (!late.isEmpty())
    SetStatus(QStringLiteral("Program użytkownika %1 nie wylogował się w ciągu %2 s - może trwać w nim długa "
                             "operacja albo być otwarte okno; wyloguje się, gdy je zakończy.")
                  .arg(late.join(QStringLiteral(", ")))
                  .arg((FLogoutWaitMs + 999) / 1000),
              true);
  else if (!FLock || (manage && FLock->UserId() != FCurrentUser.Id))
    // Without the lock this program's own session is not in the table.
    SetStatus(InactiveLockText(), false);
  UpdateButtons();
}

// The user's id serves as the row's id; -1 means no focused row or a user who is not in FSessions.
int TfrmUserSessions::SelectedIndex() const {
  const qint32 id = FocusedGridId(FView, colId);
  if (id == 0)
    return -1;
  for (int i = 0; i < FSessions.size(); ++i)
    if (FSessions[i].UserId == id)
      return i;
  return -1;
}

bool TfrmUserSessions::SelectUser(qint32 AUserId) {
  const bool found = SelectGridRowById(FView, AUserId, colId);
  UpdateButtons();
  return found;
}

void TfrmUserSessions::UpdateButtons() {
  const bool manage = CanManage();
  const int index = SelectedIndex();
  SetControlEnabled(FRefreshButton, manage);
  // The index is tested before FSessions is read with it. One's own session cannot be ended from
  // here.
  SetControlEnabled(FLogoutButton, manage && index >= 0 && !FSessions[index].IsCurrent);
}

// True means that the request was written, not that the other program has already logged out; that
// shows only in later refreshes.
bool TfrmUserSessions::LogoutSelected() {
  const int index = SelectedIndex();
  if (!CanManage() || index < 0)
    return false;
  // A copy, because the timer may reload FSessions while the question is open, and a reference
  // would then dangle.
  const TUserSessionEntry entry = FSessions[index];
  // The button is disabled for this row, but the method is public and can be called without it.
  if (entry.IsCurrent) {
    SetStatus(QStringLiteral("Nie można wylogować własnej sesji - użyj zmiany użytkownika."), true);
    return false;
  }
  const QString computer = ComputerPart(entry);
  if (!FConfirm ||
      !FConfirm(QStringLiteral("Wylogować użytkownika %1%2? Zmiany niezapisane w oknach otwartych "
                               "w jego programie mogą zostać utracone.")
                    .arg(entry.UserName, computer)))
    return false;
  // Asked again after the question, when the request is written.
  if (!StillManages()) {
    // StillManages has cleared the right but left the rows; this reload empties the grid and
    // disables the buttons, and keeps the reason in the status line.
    LoadSessions();
    return false;
  }
  bool written = false;
  try {
    written = FLock->RequestLogout(entry.UserId, UserDisplayName(FCurrentUser));
  } catch (const std::exception& e) {
    LogError(
        QStringLiteral("Nie udało się wylogować użytkownika %1: %2").arg(entry.Login, ExceptionMessage(e)));
    SetStatus(QStringLiteral("Nie udało się wylogować użytkownika: ") + ExceptionMessage(e), true);
    return false;
  }
  // Nothing was written, so the user is reported as no longer logged in. The reload goes first
  // because it may set the status itself, and this message has to be the last.
  if (!written) {
    LoadSessions();
    SetStatus(QStringLiteral("Użytkownik %1 nie jest już zalogowany.").arg(entry.UserName), false);
    return false;
  }
  LogInfo(QStringLiteral("Administrator %1 wylogował użytkownika %2%3.")
              .arg(FCurrentUser.Login, entry.Login, computer));
  // Noted before the reload, which starts counting from it. Asking the same user again replaces
  // the time, so the wait begins anew.
  FRequested.insert(entry.UserId, FClock.elapsed());
  LoadSessions();
  SetStatus(
      QStringLiteral("Wysłano wylogowanie użytkownika %1 - jego program wyloguje się w ciągu kilku sekund.")
          .arg(entry.UserName),
      false);
  return true;
}
