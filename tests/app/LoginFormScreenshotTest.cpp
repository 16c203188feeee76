#include "LoginTestKit.h"

#include "uInstallationSettings.h"
#include "uLoginForm.h"

#include <QDir>
#include <QImage>

namespace {

class LoginFormScreenshot : public TLoginTest {};

QRect InForm(const QWidget* form, const QWidget* w) {
  return QRect(w->mapTo(form, QPoint(0, 0)), w->size());
}

} // namespace

// The first-run login as the start-up shows it, drawn to a file of the test
// root and measured.
TEST_F(LoginFormScreenshot, FirstRunLogin) {
  const QString folder = TestKit::Root() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  TfrmLogin form;
  form.SetProgramTitle(QStringLiteral("Wastrix"));
  form.SetInitialLogin(QStringLiteral("Admin"));
  form.SetRememberUserProc([](const TUser&) {});
  form.ShowStatus(FirstRunLoginStatus(QStringLiteral("Admin")), false);
  form.show();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  ASSERT_TRUE(form.grab().save(folder + QStringLiteral("/logowanie.png")));

  EXPECT_TRUE(form.StatusText().contains(InstallationSettings::FileName()));
  EXPECT_TRUE(form.StatusText().contains(QStringLiteral("Admin")));
  EXPECT_FALSE(form.StatusText().contains(InstallationSettings::InitialAdminPassword()));
  EXPECT_EQ(form.focusWidget(), form.PasswordEdit());
  const QRect login = InForm(&form, form.LoginEdit());
  const QRect password = InForm(&form, form.PasswordEdit());
  const QRect check = InForm(&form, form.RememberCheck());
  const QRect scale = InForm(&form, form.ScaleCombo());
  const QRect theme = InForm(&form, form.ThemeCombo());
  const QRect status = InForm(&form, form.StatusLabel());
  const QRect ok = InForm(&form, form.MainButton());
  const QRect cancel = InForm(&form, form.CancelButton());
  EXPECT_LT(login.bottom(), password.top());
  EXPECT_LT(password.bottom(), check.top());
  EXPECT_LT(check.bottom(), scale.top());
  EXPECT_LT(scale.right(), theme.left());
  EXPECT_LE(theme.bottom(), ok.top());
  EXPECT_LT(ok.right(), cancel.left());
  EXPECT_LE(cancel.right(), form.width());
  EXPECT_LE(ok.bottom(), form.height());
  // The whole status is shown, wrapped onto more lines where needed.
  EXPECT_GE(status.height(), form.StatusLabel()->heightForWidth(status.width()));
  EXPECT_TRUE(form.rect().contains(status));
}
