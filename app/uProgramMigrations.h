#pragma once
// The program's migration modules, registered by one explicit call each in
// the order in which they are applied (the register's tables reference
// "firma", so "Firmy" comes before "BDO").

#include "uDbMigrations.h"

#include <QList>

struct TProgramMigrationModule {
  const char16_t* Name;
  void (*Register)(TDbMigrator& migrator);
};

// "Log", "Uzytkownicy", "Firmy", "UzytkownicySesje", "ParametryProgramu",
// "BDO", "Wiadomosci": each unit that owns tables adds its entry here.
const QList<TProgramMigrationModule>& ProgramMigrationModules();

// Registers, in their order, the modules the migrator does not have yet.
void RegisterProgramMigrations(TDbMigrator& migrator);
