#pragma once
// The login window: a user logs in at start or at a change of user, sets a
// new password when his is expired or initial, or changes it on request. The
// credentials are checked through the functions the window is given (by
// default those of the user repository); three failed attempts lock the
// window and close it after a countdown. The remembered login of this
// computer, the user check of the session lock and the remembering itself
// come in as functions from the caller's configure procedure.

#include "uAppCodeForm.h"
#include "uUserRepository.h"

#include <QTimer>

#include <functional>

enum TLoginStage { lsCredentials, lsChangePassword, lsFinished };
enum TLoginOutcome { loPending, loSuccess, loCancelled, loLocked };

using TAuthenticateFunc =
    std::function<TLoginResult(const QString& login, const QString& password, TUser& user)>;
using TChangePasswordProc = std::function<void(qint32 userId, const QString& newPassword)>;
using TSaveScaleProc = std::function<void(qint32 userId, int scale)>;
// False refuses the login with the message.
using TCheckUserFunc = std::function<bool(const TUser& user, QString& message)>;
// Logs in with this computer's remembered login.
using TRememberedAuthenticateFunc = std::function<TLoginResult(TUser& user)>;
// Remembers the user on this computer.
using TRememberUserProc = std::function<void(const TUser& user)>;
// Forgets the remembered login of this computer.
using TForgetUserProc = std::function<void()>;
// Stamps the user's last login; the time stored.
using TStampLoginFunc = std::function<QDateTime(qint32 userId)>;

inline constexpr int LoginMaxAttempts = 3;
inline constexpr int LoginCloseSeconds = 5;
inline constexpr int LoginCloseIntervalMs = 1000;
inline constexpr int LoginMaxLength = 50;
// The modal result of a window closed after the lock-out.
inline constexpr int mrAbort = 3;

// The status of the first login after the administrator was created: where
// the initial password is kept, never the password itself.
QString FirstRunLoginStatus(const QString& ALogin);

class TfrmLogin;
// Receives the window after its creation and before it is shown.
using TLoginConfigureProc = std::function<void(TfrmLogin& form)>;

class TfrmLogin : public TAppCodeForm {
  Q_OBJECT
public:
  explicit TfrmLogin(QWidget* owner = nullptr);
  ~TfrmLogin() override;

  // Shows the window modally; an outcome still pending is a cancel. The
  // user is handed back on success only.
  static TLoginOutcome Execute(TUserRepository* ARepository, TUser& AUser, const QString& ATitle,
                               const TLoginConfigureProc& AConfigure);
  // The current password first, then the new one.
  static TLoginOutcome ExecuteChangePassword(TUserRepository* ARepository, const TUser& AUser,
                                             const QString& ATitle);

  // The repository's login (stamped once the user checks passed), password
  // change and window scale.
  void UseRepository(TUserRepository* ARepository);
  void SetRemembered(const QString& ALogin, const QString& ADisplayName);
  void ShowStatus(const QString& AText, bool AIsError);
  // The first run's note (where the initial password is): a line of its own
  // in the plain text colour, beside every error of the login, until the
  // user is in.
  void ShowFirstRunNote(const QString& ANote);

  bool TryLogin();
  bool TryChangePassword();
  bool TryRememberedLogin();
  void ForgetRemembered();

  TAuthenticateFunc AuthenticateFunc;
  TChangePasswordProc ChangePasswordProc;
  TSaveScaleProc SaveScaleProc;
  TCheckUserFunc CheckUserFunc;
  TForgetUserProc ForgetUserProc;
  // Called for a login that went through every check, so that a refused one
  // (the session lock's question answered "Nie") leaves the last login.
  TStampLoginFunc StampLoginFunc;

  // Setting these refreshes the remembered-login controls.
  const TRememberedAuthenticateFunc& RememberedAuthenticateFunc() const {
    return FRememberedAuthenticateFunc;
  }
  void SetRememberedAuthenticateFunc(TRememberedAuthenticateFunc AFunc);
  const TRememberUserProc& RememberUserProc() const { return FRememberUserProc; }
  void SetRememberUserProc(TRememberUserProc AProc);

  QString RememberedName() const { return FRememberedName; }
  bool UsedRemembered() const { return FUsedRemembered; }
  bool ScaleChosen() const { return FScaleChosen; }
  int FailedAttempts() const { return FFailedAttempts; }
  int RemainingAttempts() const;
  TLoginStage Stage() const { return FStage; }
  TLoginOutcome Outcome() const { return FOutcome; }
  const TUser& User() const { return FUser; }
  QString ProgramTitle() const;
  void SetProgramTitle(const QString& ATitle);
  // Filled before the window shows: "Admin" at the first run, or the user
  // whose password must change (the field is then locked).
  QString InitialLogin() const;
  void SetInitialLogin(const QString& ALogin);
  bool ChangePasswordMode() const { return FChangePasswordMode; }
  void SetChangePasswordMode(bool AOn);
  int CloseCountdown() const { return FCountdown; }

  QPushButton* RememberedButton() const { return FRememberedButton; }
  QPushButton* ForgetButton() const { return FForgetButton; }
  QCheckBox* RememberCheck() const { return FRememberCheck; }
  TAppLayoutGroup* RememberedGroup() const { return FRememberedGroup; }
  TAppLayoutItem* RememberCheckItem() const;
  QComboBox* ThemeCombo() const { return FThemeCombo; }
  TAppLayoutItem* ThemeItem() const;
  QComboBox* ScaleCombo() const { return FScaleCombo; }
  QLineEdit* LoginEdit() const { return FLoginEdit; }
  QLineEdit* PasswordEdit() const { return FPasswordEdit; }
  QLineEdit* NewPasswordEdit() const { return FNewPasswordEdit; }
  QLineEdit* RepeatPasswordEdit() const { return FRepeatPasswordEdit; }
  QPushButton* MainButton() const { return FMainButton; }
  QPushButton* CancelButton() const { return FCancelButton; }
  TAppLayoutGroup* CredentialsGroup() const { return FCredentialsGroup; }
  TAppLayoutGroup* PasswordGroup() const { return FPasswordGroup; }
  TAppLabel* PasswordInfo() const { return FPasswordInfo; }
  TAppLabel* FirstRunNote() const { return FFirstRunLabel; }
  QTimer* CloseTimer() const { return FCloseTimer; }

  void ThemeChanged() override;
  QWidget* InitialFocusControl() override;
  // Stops the countdown; a pending outcome becomes a cancel.
  void done(int result) override;

protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

private:
  // The window takes the size of its content: no spare height after content
  // went away, the same width for the same content.
  void QueueContentFit();
  void FitContentSize();
  void BuildControls();
  void RefreshRemembered();
  // The check shows whether the login typed in stays remembered, until the
  // user ticks or unticks it.
  void ShowRememberState();
  void MainButtonClick();
  void ForgetButtonClick();
  void LockOut();
  void CloseTick();
  void EnterPasswordStage();
  void Finish(TLoginOutcome AOutcome);
  // The login of FUser went through.
  void StampLogin();
  void ApplyUserScale();
  void RememberUser();
  void ScaleComboChanged(int AIndex);
  void ThemeComboChanged(int AIndex);
  void SelectCurrentTheme();
  void FocusLoginOrPassword();
  void SetSubtitle(const QString& AText);
  void UpdateCaption();

  TRememberedAuthenticateFunc FRememberedAuthenticateFunc;
  TRememberUserProc FRememberUserProc;
  QString FRememberedName;
  QString FRememberedLogin;
  bool FUsedRemembered = false;
  bool FRememberTouched = false;
  bool FScaleChosen = false;
  int FFailedAttempts = 0;
  TLoginStage FStage = lsCredentials;
  TLoginOutcome FOutcome = loPending;
  TUser FUser;
  bool FChangePasswordMode = false;
  bool FThemeLoading = false;
  bool FScaleLoading = false;
  int FCountdown = 0;
  bool FFitQueued = false;

  TAppLayoutGroup* FCredentialsGroup = nullptr;
  TAppLayoutGroup* FRememberedGroup = nullptr;
  TAppLayoutGroup* FPasswordGroup = nullptr;
  QPushButton* FRememberedButton = nullptr;
  QPushButton* FForgetButton = nullptr;
  QLineEdit* FLoginEdit = nullptr;
  QLineEdit* FPasswordEdit = nullptr;
  QCheckBox* FRememberCheck = nullptr;
  QComboBox* FScaleCombo = nullptr;
  QComboBox* FThemeCombo = nullptr;
  TAppLabel* FPasswordInfo = nullptr;
  TAppLabel* FFirstRunLabel = nullptr;
  QLineEdit* FNewPasswordEdit = nullptr;
  QLineEdit* FRepeatPasswordEdit = nullptr;
  QPushButton* FMainButton = nullptr;
  QPushButton* FCancelButton = nullptr;
  QTimer* FCloseTimer = nullptr;
};
