#pragma once
// The check that administrator-only commands and saves ask before they run:
// another administrator may have taken the right away since the login.

#include <QString>

#include <functional>

// The refusal of a function that only an active administrator may use (no
// right given in the user window opens it).
QString AdministratorOnlyMessage();

// Whether the acting user, as stored now, is still an active administrator;
// false with the reason to show.
using TAdministratorCheck = std::function<bool(QString& AReason)>;
// True without a check; otherwise its answer.
bool AdministratorAllows(const TAdministratorCheck& ACheck, QString& AReason);
