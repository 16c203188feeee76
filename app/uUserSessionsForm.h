#pragma once
// Who works in the program right now and on which computer, from the
// session lock's table, refreshed every few seconds; an administrator asks
// another user's program to log out, which its session watcher obeys.

#include "uAdministratorCheck.h"
#include "uAppCodeForm.h"
#include "uUser.h"
#include "uUserSessionLock.h"

#include <QElapsedTimer>
#include <QHash>

#include <functional>

class QTimer;
class TAppLabel;
class TUserRepository;

inline constexpr int UserSessionsFormClientWidth = 860;
inline constexpr int UserSessionsRefreshMs = 5000;
// How long a logout may take before the window says it is late: two looks
// of the other program's session watcher and a little more.
inline constexpr int UserSessionsLogoutWaitMs = 8000;

class TfrmUserSessions : public TAppCodeForm {
  Q_OBJECT
public:
  enum { colId, colUser, colLogin, colComputer, colStarted, colState };

  // ACheck is asked again whether the user is still an active administrator
  // before every read and request.
  TfrmUserSessions(QWidget* AOwner, TUserSessionLock* ALock, const TUser& ACurrentUser,
                   TAdministratorCheck ACheck, int ALogoutWaitMs = UserSessionsLogoutWaitMs);
  ~TfrmUserSessions() override;

  static void Execute(TUserSessionLock* ALock, const TUser& ACurrentUser, const TAdministratorCheck& ACheck,
                      int ALogoutWaitMs = UserSessionsLogoutWaitMs);

  bool CanManage() const;
  void LoadSessions();
  int SelectedIndex() const;
  bool SelectUser(qint32 AUserId);
  bool LogoutSelected();

  const TUserSessionEntries& Sessions() const { return FSessions; }
  TAppGridView* View() const { return FView; }
  QPushButton* RefreshButton() const { return FRefreshButton; }
  QPushButton* LogoutButton() const { return FLogoutButton; }
  QString SummaryText() const;
  QTimer* Timer() const { return FTimer; }

  std::function<bool(const QString& AQuestion)> FConfirm;

private:
  void UpdateButtons();
  bool StillManages();

  TUserSessionLock* FLock = nullptr;
  TUser FCurrentUser;
  TAdministratorCheck FAdministratorCheck = TAdministratorCheck::Refusing();
  int FLogoutWaitMs = UserSessionsLogoutWaitMs;
  TUserSessionEntries FSessions;
  // When this window asked each user's program to log out (monotonic ms).
  QHash<qint32, qint64> FRequested;
  QElapsedTimer FClock;
  TAppGrid* FGrid = nullptr;
  TAppGridView* FView = nullptr;
  QPushButton* FRefreshButton = nullptr;
  QPushButton* FLogoutButton = nullptr;
  TAppLabel* FSummary = nullptr;
  QTimer* FTimer = nullptr;
};
