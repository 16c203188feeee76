#include "uAdministratorCheck.h"

QString AdministratorOnlyMessage() {
  return QStringLiteral("Ta funkcja jest dostępna tylko dla aktywnego administratora programu.");
}

bool AdministratorAllows(const TAdministratorCheck& ACheck, QString& AReason) {
  AReason.clear();
  return !ACheck || ACheck(AReason);
}
