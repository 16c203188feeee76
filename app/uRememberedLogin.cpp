/*
 * Keeps one remembered login for each program and database in a protected registry value and ties
 * it to the login window. The record is stored as versioned JSON text, and Load erases text it
 * cannot accept. Configure reads the store once and hands the window callbacks. Logging in uses
 * the record read at that moment, while remembering and forgetting read the store again.
 */
#include "uRememberedLogin.h"

#include "uAppText.h"
#include "uBdoJson.h"
#include "uCrypto.h"
#include "uDbConnection.h"
#include "uLogger.h"
#include "uLoginForm.h"
#include "uUserRepository.h"

#include <string>

// The prefix goes into the entropy, and a value protected under one prefix cannot be read under
// another, so a change of its length stops the build.
static_assert(std::char_traits<char>::length(RememberedLoginEntropyPrefix) == 35);

bool TRememberedLogin::IsEmpty() const { return Selector.isEmpty() || Secret.isEmpty() || UserId == 0; }

TRememberedLoginStore TRememberedLoginStore::Make(const QString& AProgramKey, const QString& AScope,
                                                  const QString& ARegistryKey) {
  QString base = ARegistryKey;
  // Trailing backslashes are dropped so that both spellings of the same key give one path and one
  // entropy.
  while (base.endsWith(QLatin1Char('\\')))
    base.chop(1);
  const QString key = base + QLatin1Char('\\') + TrimText(AProgramKey);
  const QString scope = TrimText(AScope).toLower();
  // Half of the SHA-256 digest, 32 hexadecimal digits, makes a name of fixed length whatever
  // characters the server or database name holds.
  const QString name = QString::fromLatin1(Crypto::Sha256(scope.toUtf8()).toHex()).left(32);
  // The key is lower-cased here because registry paths ignore case and the entropy does not.
  const QByteArray entropy =
      QByteArray(RememberedLoginEntropyPrefix) + key.toLower().toUtf8() + QByteArray("|") + scope.toUtf8();
  TRememberedLoginStore store;
  store.Value = TProtectedRegistryValue::Make(key, name, entropy);
  return store;
}

QString TRememberedLoginStore::ScopeOf(const TDbConnection* AConnection) {
  if (!AConnection)
    return {};
  const TDbConnectSettings& s = AConnection->Settings();
  return QStringList{TrimText(s.Provider), TrimText(s.Server), TrimText(s.Database)}
      .join(QLatin1Char('|'))
      .toLower();
}

QString RememberedLoginText(const TRememberedLogin& ALogin) {
  TBdoJsonObject json;
  json.AddInt("v", RememberedLoginFormatVersion);
  json.AddString("selector", ALogin.Selector);
  json.AddString("secret", ALogin.Secret);
  json.AddInt("userId", ALogin.UserId);
  json.AddString("login", ALogin.Login);
  json.AddString("name", ALogin.DisplayName);
  return JsonText(json);
}

bool TRememberedLoginStore::Load(TRememberedLogin& ALogin) const {
  ALogin = TRememberedLogin();
  QString text;
  if (!Value.LoadText(text))
    return false;
  TBdoJson json;
  if (ParseJson(text.toUtf8(), json) && json.is_object() &&
      JsonInt(json, "v") == RememberedLoginFormatVersion) {
    ALogin.Selector = JsonStr(json, "selector");
    ALogin.Secret = JsonStr(json, "secret");
    ALogin.UserId = JsonInt(json, "userId");
    ALogin.Login = JsonStr(json, "login");
    ALogin.DisplayName = JsonStr(json, "name");
    if (!ALogin.IsEmpty())
      return true;
  }
  // Reached for unparsable text, another format version or a record without selector, secret or
  // user; half-filled fields must not reach the caller.
  ALogin = TRememberedLogin();
  Value.Clear();
  return false;
}

void TRememberedLoginStore::Save(const TRememberedLogin& ALogin) const {
  if (ALogin.IsEmpty())
    throw ERememberedLogin(QStringLiteral("Brak klucza zapamiętanego logowania."));
  Value.SaveText(RememberedLoginText(ALogin));
}

void TRememberedLoginStore::Clear() const { Value.Clear(); }

void TRememberedLoginSetup::Configure(TfrmLogin* AForm, TUserRepository* ARepository,
                                      const TRememberedLoginStore& AStore, const QString& AStation) {
  if (!AForm || !ARepository)
    return;
  const TRememberedLoginStore store = AStore;
  const QString station = TrimText(AStation);
  TRememberedLogin remembered;
  // An unreadable value must not block the ordinary login, so it is logged and treated as nothing
  // remembered.
  try {
    AStore.Load(remembered);
  } catch (const std::exception& e) {
    LogWarning(QStringLiteral("Nie można odczytać zapamiętanego logowania: ") + ExceptionMessage(e));
    remembered = TRememberedLogin();
  }
  AForm->SetRememberedAuthenticateFunc([ARepository, remembered, station](TUser& user) {
    // The login window stamps the login once its checks passed.
    return ARepository->AuthenticateToken(remembered.Selector, remembered.Secret, station, user, false);
  });
  // A stamping function set earlier by the caller is kept.
  if (!AForm->StampLoginFunc)
    AForm->StampLoginFunc = [ARepository](qint32 id) { return ARepository->StampLogin(id); };
  AForm->SetRememberUserProc([ARepository, store, station](const TUser& user) {
    TRememberedLogin previous;
    if (store.Load(previous))
      ARepository->DeleteRememberToken(previous.Selector);
    // The record can be saved only after CreateRememberToken has filled in its selector and
    // secret.
    TRememberedLogin next;
    ARepository->CreateRememberToken(user.Id, station, next.Selector, next.Secret);
    next.UserId = user.Id;
    next.Login = user.Login;
    next.DisplayName = UserDisplayName(user);
    store.Save(next);
  });
  // The selector has to be read before the store is cleared, because the database token is deleted
  // by it.
  AForm->ForgetUserProc = [ARepository, store] {
    TRememberedLogin previous;
    if (store.Load(previous))
      ARepository->DeleteRememberToken(previous.Selector);
    store.Clear();
  };
  if (!remembered.IsEmpty())
    AForm->SetRemembered(remembered.Login, remembered.DisplayName);
}
