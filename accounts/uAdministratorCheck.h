#pragma once
// The check that administrator-only commands and saves ask before they run:
// another administrator may have taken the right away since the login.
//
// No check lets everything through by default: there is none to pass by
// leaving it out, and one made without a question refuses. The one check
// that needs no administrator says so by its name.

#include <QString>
#include <QtGlobal>

#include <exception>
#include <functional>

class TUserRepository;
struct TUser;

// The refusal of a function that only an active administrator may use (no
// right given in the user window opens it).
QString AdministratorOnlyMessage();

// Whether the user of that id, as stored now, is an active administrator;
// false with the reason to show (the account deleted, switched off or
// demoted). AStored is the stored user (empty when there is none).
bool CheckActiveAdministrator(TUserRepository* ARepository, qint32 AUserId, TUser& AStored, QString& AReason);
// The refusal when the user's flags could not be read.
QString AdministratorReadFailure(const std::exception& AError);

class TAdministratorCheck {
public:
  // Whether the acting user, as stored now, is still an active
  // administrator; false with the reason to show.
  using TQuestion = std::function<bool(QString& AReason)>;

  // Asks AQuestion; an empty question refuses.
  explicit TAdministratorCheck(TQuestion AQuestion);

  // What a window holds until it is given the session's check: a refusal.
  static TAdministratorCheck Refusing();
  // The windows of the start before anybody logged in (the connection
  // editor of the first run and of the connect loop): whoever starts the
  // program sets up its database.
  static TAdministratorCheck BeforeLogin();
  // The user of that id as stored, asked every time; once refused it keeps
  // refusing with that reason (the session's administration is gone).
  static TAdministratorCheck StoredUser(TUserRepository* AUsers, qint32 AUserId);

  // True when allowed; false with the reason, never empty.
  bool Allows(QString& AReason) const;

private:
  TQuestion FQuestion;
};
