#pragma once
// Shared state of the login tests: the window services put back around each
// test, a real user database in a temporary folder, and the program log read
// back.

#include "uAppScale.h"
#include "uAppSettings.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uDbTestKit.h"
#include "uLogger.h"
#include "uLoginForm.h"
#include "uModalKit.h"
#include "uTestKit.h"
#include "uUserRepository.h"

#include <gtest/gtest.h>

#include <QFile>

class TLoginTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitializeAppearance();
    Reset();
    LogStart = QFile(LogFileName()).size();
  }
  void TearDown() override { Reset(); }

  static void Reset() {
    WindowScaleSaveHook = {};
    SetWindowScale(100, false);
    SetThemeMode(tmLight, false);
    const QString key = QString::fromLatin1(AppSettings::ProgramRoot);
    AppSettings::DeleteValue(key, QStringLiteral("SkalaOkien"));
    AppSettings::DeleteValue(key, QStringLiteral("TrybWygladu"));
  }

  // What the program log got since the test began.
  QString LogSinceStart() const {
    QFile file(LogFileName());
    if (!file.open(QIODevice::ReadOnly))
      return {};
    file.seek(LogStart);
    return QString::fromUtf8(file.readAll());
  }

  qint64 LogStart = 0;
};

// The step of a modal script that answers the login window: logs in and,
// when the window asks for it, sets the new password.
inline TestKit::TModalScript::TStep LoginStep(const QString& ALogin, const QString& APassword,
                                              const QString& ANewPassword = QString()) {
  return [=](QWidget* AModal) {
    auto* form = qobject_cast<TfrmLogin*>(AModal);
    ASSERT_NE(form, nullptr);
    form->LoginEdit()->setText(ALogin);
    form->PasswordEdit()->setText(APassword);
    form->MainButton()->click();
    if (form->Stage() != lsChangePassword)
      return;
    form->NewPasswordEdit()->setText(ANewPassword);
    form->RepeatPasswordEdit()->setText(ANewPassword);
    form->MainButton()->click();
  };
}

// A migrated user database in a temporary folder.
class TUserDb {
public:
  TUserDb() : Db(TestKit::OpenSqlite(Dir.File(QStringLiteral("baza.db")))) {
    TDbMigrator migrator;
    RegisterUserMigrations(migrator);
    QString error;
    EXPECT_TRUE(migrator.Migrate(Db.get(), error)) << error.toStdString();
    Repo = std::make_unique<TUserRepository>(Db.get());
  }

  TUser NewUser(const QString& login, const QString& password, bool admin = false) {
    TUser user;
    InitUser(user);
    user.Login = login;
    user.FullName = login + QStringLiteral(" Kowalski");
    user.IsAdmin = admin;
    SetUserPassword(user, password);
    Repo->Save(user);
    return user;
  }

  TTempDir Dir;
  std::unique_ptr<TDbConnection> Db;
  std::unique_ptr<TUserRepository> Repo;
};
