/*
 * Holds the ordered table of migration modules and registers with a migrator those whose names it
 * does not know yet.
 */
#include "uProgramMigrations.h"

#include "uAppMessageRepository.h"
#include "uBdoRepository.h"
#include "uCompanyRepository.h"
#include "uProgramParameters.h"
#include "uUserRepository.h"
#include "uUserSessionLock.h"

// Built at the first call and shared afterwards, so the returned reference stays valid.
const QList<TProgramMigrationModule>& ProgramMigrationModules() {
  static const QList<TProgramMigrationModule> modules = {
      {u"Log", &RegisterLogMigrations},
      {UserMigrationModule, &RegisterUserMigrations},
      {CompanyMigrationModule, &RegisterCompanyMigrations},
      {UserSessionMigrationModule, &RegisterUserSessionMigrations},
      {u"ParametryProgramu", &RegisterProgramParameterMigrations},
      {BdoMigrationModule, &RegisterBdoMigrations},
      {MessageMigrationModule, &RegisterMessageMigrations},
  };
  return modules;
}

// Modules are recognised by the table's name, which must therefore match the name its function
// registers.
void RegisterProgramMigrations(TDbMigrator& migrator) {
  for (const TProgramMigrationModule& module : ProgramMigrationModules())
    if (!migrator.HasModule(QString::fromUtf16(module.Name)))
      module.Register(migrator);
}
