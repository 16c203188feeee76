/*
 * Opens an SQLite database, lets the program prepare it and signs its administrator in, so that
 * the window tests work on stored rows. SetUp fills the session in steps that build on each other:
 * connection parameters, database, prepared tables, then the signed-in user. The helpers write
 * through the session's repository, and TearDown releases the session before the base fixture is
 * torn down.
 */
#pragma once
// Shared pieces of the user administration window tests: the program's
// database prepared in a temporary folder (its administrator "Admin"), the
// program's functions, and small helpers to store users and roles.

#include "AppTestKit.h"

#include "uDatabase.h"
#include "uUserRepository.h"
#include "uWastrixProgramApp.h"

#include <gtest/gtest.h>

class TUserAdminTest : public TAppTest {
protected:
  void SetUp() override {
    TAppTest::SetUp();
    TWastrixProgramApp::RegisterPermissionModules();
    TWastrixProgramApp::SetConnection(
        Session, SqliteConnection(QStringLiteral("Testowa"), Dir.File(QStringLiteral("baza.db"))));
    Session.Database = std::make_unique<TdmDatabase>();
    // A fatal failure here makes googletest skip the test body, though TearDown still runs.
    ASSERT_TRUE(Session.Database->Connect(Session.ConnectionParams))
        << Session.Database->LastError().toStdString();
    bool adminCreated = false;
    QString error;
    ASSERT_TRUE(TWastrixProgramApp::PrepareDatabase(Session, adminCreated, error)) << error.toStdString();
    ASSERT_TRUE(Session.Users->FindByLogin(QStringLiteral("Admin"), Admin));
    Session.User = Admin;
  }
  void TearDown() override {
    TWastrixProgramApp::ReleaseSession(Session);
    TAppTest::TearDown();
  }

  TUser NewUser(const QString& ALogin, const QString& AFullName, bool AAdmin,
                const TUserRoleIds& ARoles = {}) {
    TUser user;
    InitUser(user);
    user.Login = ALogin;
    user.FullName = AFullName;
    user.IsAdmin = AAdmin;
    user.RoleIds = ARoles;
    // The password follows the login: "ola" gets "Haslo-ola-1".
    SetUserPassword(user, QStringLiteral("Haslo-") + ALogin + QStringLiteral("-1"));
    Session.Users->Save(user);
    return user;
  }

  TUserRole NewRole(const QString& AName) {
    TUserRole role;
    InitRole(role);
    role.Name = AName;
    Session.Users->SaveRole(role);
    return role;
  }

  TUserRepository& Users() { return *Session.Users; }

  TWastrixProgramSession Session;
  TUser Admin;
};
