#pragma once
// The names of the register's printouts.

#include <QString>

// The name of a printout: APrefix ("KPO", "Potwierdzenie KPO") and the card's
// number; a number that starts with the prefix's last word (the card's own
// "KPO/...") does not repeat it.
QString BdoPrintoutName(const QString& APrefix, const QString& ANumber);
