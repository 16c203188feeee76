/*
 * Decides whether an administrator-only command may run now by reading the acting user's stored
 * flags again rather than relying on what was true at login. Allows is the single entry: it runs
 * the held question and turns its answer into true or a non-empty reason. StoredUser builds its
 * question around CheckActiveAdministrator, and a refusal found there is remembered while a failed
 * read is not.
 */
#include "uAdministratorCheck.h"

#include "uAppError.h"
#include "uUserRepository.h"

#include <memory>

QString AdministratorOnlyMessage() {
  return QStringLiteral("Ta funkcja jest dostępna tylko dla aktywnego administratora programu.");
}

bool CheckActiveAdministrator(TUserRepository* ARepository, qint32 AUserId, TUser& AStored,
                              QString& AReason) {
  AStored = TUser();
  AReason.clear();
  if (!ARepository || AUserId <= 0) {
    AReason = AdministratorOnlyMessage();
    return false;
  }
  const bool found = ARepository->FindById(AUserId, AStored);
  if (found && AStored.IsActive && AStored.IsAdmin)
    return true;
  // The first failing condition picks the wording, so a deleted account is never described as
  // switched off or demoted.
  const QString what = !found              ? QStringLiteral("Twoje konto usunięto")
                       : !AStored.IsActive ? QStringLiteral("Twoje konto wyłączono")
                                           : QStringLiteral("Odebrano Ci uprawnienia administratora");
  AReason = what + QStringLiteral(" - funkcje administracji programu są niedostępne.");
  return false;
}

TAdministratorCheck::TAdministratorCheck(TQuestion AQuestion) : FQuestion(std::move(AQuestion)) {}

TAdministratorCheck TAdministratorCheck::Refusing() { return TAdministratorCheck(TQuestion()); }

TAdministratorCheck TAdministratorCheck::BeforeLogin() {
  return TAdministratorCheck([](QString& AReason) {
    AReason.clear();
    return true;
  });
}

TAdministratorCheck TAdministratorCheck::StoredUser(TUserRepository* AUsers, qint32 AUserId) {
  // The refusal lives behind a shared pointer because std::function copies its callable: copies of
  // one check share it, and a refusal met through one holds for the others.
  auto refusal = std::make_shared<QString>();
  return TAdministratorCheck([AUsers, AUserId, refusal](QString& AReason) {
    if (!refusal->isEmpty()) {
      AReason = *refusal;
      return false;
    }
    TUser stored;
    try {
      if (CheckActiveAdministrator(AUsers, AUserId, stored, AReason))
        return true;
    } catch (const std::exception& e) {
      // A failed read takes nothing away: the next question reads again.
      AReason = AdministratorReadFailure(e);
      return false;
    }
    *refusal = AReason;
    return false;
  });
}

bool TAdministratorCheck::Allows(QString& AReason) const {
  AReason.clear();
  if (FQuestion && FQuestion(AReason))
    return true;
  if (AReason.isEmpty())
    AReason = AdministratorOnlyMessage();
  return false;
}

QString AdministratorReadFailure(const std::exception& AError) {
  return QStringLiteral("Nie udało się sprawdzić uprawnień administratora: ") + ExceptionMessage(AError);
}
