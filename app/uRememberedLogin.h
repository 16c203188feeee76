#pragma once
// Remembered logins: a user who ticks "Zapamiętaj mnie na tym komputerze"
// logs in next time on this computer, to the same database and under the same
// account, with one button and no password. The per-user settings hold the
// token's selector and secret, protected for the account; the database holds
// only the selector, a digest of the secret, the station and the validity.

#include "uAppError.h"
#include "uWindowsDataProtection.h"

#include <QString>

class TDbConnection;
class TfrmLogin;
class TUserRepository;

WASTRIX_DECLARE_ERROR(ERememberedLogin, EAppError);

// The key of the remembered logins; the program key is its subkey.
inline constexpr const char* RememberedLoginKey = "Software\\Vid Arividur\\ZapamietaneLogowanie";
// The fixed start of every value's entropy (35 characters, the last "|").
inline constexpr const char* RememberedLoginEntropyPrefix = "VidArividur|ZapamietaneLogowanie|1|";
inline constexpr int RememberedLoginFormatVersion = 1;

struct TRememberedLogin {
  QString Selector; // 32 lower-case hexadecimal digits
  QString Secret;   // 64 lower-case hexadecimal digits
  qint32 UserId = 0;
  QString Login;
  QString DisplayName;
  // No selector, no secret or no user.
  bool IsEmpty() const;
};

// The one stored remembered login of a program and database.
struct TRememberedLoginStore {
  TProtectedRegistryValue Value;

  // Key "<registry key>\<program key>", the value named by the scope, the
  // entropy from the prefix, the key and the scope.
  static TRememberedLoginStore Make(const QString& AProgramKey, const QString& AScope,
                                    const QString& ARegistryKey);
  // "provider|server|database" of the connection, trimmed and lower-cased;
  // empty without a connection.
  static QString ScopeOf(const TDbConnection* AConnection);

  // False with an empty record when nothing valid is stored; a value that is
  // not a record of this format is deleted.
  bool Load(TRememberedLogin& ALogin) const;
  // Raises ERememberedLogin for an empty record.
  void Save(const TRememberedLogin& ALogin) const;
  void Clear() const;
};

// The stored text: {"v":1,"selector":…,"secret":…,"userId":…,"login":…,"name":…}.
QString RememberedLoginText(const TRememberedLogin& ALogin);

class TRememberedLoginSetup {
public:
  // Gives the window the remembered login of the store and the functions
  // that log in with it, remember a user and forget; nothing without a
  // window or a repository. The repository must outlive the window.
  static void Configure(TfrmLogin* AForm, TUserRepository* ARepository, const TRememberedLoginStore& AStore,
                        const QString& AStation);
};
