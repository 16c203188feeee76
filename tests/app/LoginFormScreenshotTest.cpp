/*
 * Measures the login window on screen instead of its logic. One test saves a picture of the
 * first-run window and compares the rectangles of its controls; the other compares the window's
 * height with the height its content needs, before and after that content changes. Sizes are read
 * only after pending events have run, because showing a window or changing its content can leave
 * layout work in the queue.
 */
#include "LoginTestKit.h"

#include "uAppFormFit.h"
#include "uInstallationSettings.h"
#include "uLoginForm.h"

#include <QDir>
#include <QImage>

namespace WASTRIX_TEST_UNIT {

namespace {

class LoginFormScreenshot : public TLoginTest {};

// A widget's own position is relative to its parent, so it is mapped into the form to make boxes
// with different parents comparable.
QRect InForm(const QWidget* form, const QWidget* w) { return QRect(w->mapTo(form, QPoint(0, 0)), w->size()); }

} // namespace

// The first-run login as the start-up shows it, drawn to a file of the test
// root and measured.
TEST_F(LoginFormScreenshot, FirstRunLogin) {
  const QString folder = TestKit::Root() + QStringLiteral("/screenshots");
  // QPixmap::save() does not create folders, so without this the assertion on the picture would
  // fail.
  QDir().mkpath(folder);
  TfrmLogin form;
  form.SetProgramTitle(QStringLiteral("Wastrix"));
  form.SetInitialLogin(QStringLiteral("Admin"));
  form.SetRememberUserProc([](const TUser&) {});
  form.ShowFirstRunNote(FirstRunLoginStatus(QStringLiteral("Admin")));
  form.show();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  ASSERT_TRUE(form.grab().save(folder + QStringLiteral("/logowanie.png")));

  const QString note = form.FirstRunNote()->text();
  EXPECT_TRUE(note.contains(InstallationSettings::FileName()));
  EXPECT_TRUE(note.contains(QStringLiteral("Admin")));
  // The note names the settings file where the initial password is found but must not show the
  // password itself.
  EXPECT_FALSE(note.contains(InstallationSettings::InitialAdminPassword()));
  EXPECT_EQ(form.focusWidget(), form.PasswordEdit());
  const QRect login = InForm(&form, form.LoginEdit());
  const QRect password = InForm(&form, form.PasswordEdit());
  const QRect check = InForm(&form, form.RememberCheck());
  const QRect scale = InForm(&form, form.ScaleCombo());
  const QRect theme = InForm(&form, form.ThemeCombo());
  const QRect status = InForm(&form, form.FirstRunNote());
  const QRect ok = InForm(&form, form.MainButton());
  const QRect cancel = InForm(&form, form.CancelButton());
  // QRect::bottom() is the last pixel row inside, top + height - 1: a box at 10 with height 20
  // ends at 29. A strict comparison therefore means that the two boxes share no row.
  EXPECT_LT(login.bottom(), password.top());
  EXPECT_LT(password.bottom(), check.top());
  EXPECT_LT(check.bottom(), scale.top());
  EXPECT_LT(scale.right(), theme.left());
  EXPECT_LT(theme.bottom(), status.top());
  EXPECT_LE(status.bottom(), ok.top());
  EXPECT_LT(ok.right(), cancel.left());
  EXPECT_LE(cancel.right(), form.width());
  EXPECT_LE(ok.bottom(), form.height());
  // The whole note is shown, wrapped onto more lines where needed.
  EXPECT_GE(status.height(), form.FirstRunNote()->heightForWidth(status.width()));
  EXPECT_TRUE(form.rect().contains(status));
}

namespace {

// Handling a resize can post further layout events, so one round may stop between two sizes;
// twenty rounds let the chain run out.
void Settle() {
  for (int i = 0; i < 20; ++i)
    QCoreApplication::processEvents();
}

// The client height the content needs, measured by the window framework.
int ContentHeight(TfrmLogin& form) { return TAppFormFit::ContentMinimum(&form).height(); }

} // namespace

// The window follows its content: it grows and shrinks with the status and the
// remembered-login row, and comes out alike for alike content.
TEST_F(LoginFormScreenshot, TheWindowFitsItsContentWhenItChanges) {
  for (const int scale : {100, 150}) {
    SCOPED_TRACE(scale);
    // Set before the windows are built, so they open at this scale.
    SetWindowScale(scale, false);
    TfrmLogin first;
    first.SetInitialLogin(QStringLiteral("Admin"));
    first.ShowStatus(FirstRunLoginStatus(QStringLiteral("Admin")), false);
    // One wrong password out of three allowed gives the "Pozostało prób: 2" text below.
    first.AuthenticateFunc = [](const QString&, const QString&, TUser& user) {
      user = TUser();
      return lrWrongPassword;
    };
    first.show();
    Settle();
    const int withNotice = first.height();
    EXPECT_EQ(withNotice, ContentHeight(first));
    first.PasswordEdit()->setText(QStringLiteral("zle-haslo"));
    EXPECT_FALSE(first.TryLogin());
    Settle();
    EXPECT_EQ(first.StatusText(), u"Nieprawidłowy login lub hasło. Pozostało prób: 2.");
    // The failure message is shorter than the first-run note it replaces, so the window has to
    // shrink and not just stay large enough.
    EXPECT_LT(first.height(), withNotice);
    EXPECT_EQ(first.height(), ContentHeight(first));

    TfrmLogin remembered;
    remembered.SetRememberedAuthenticateFunc([](TUser&) { return lrSuccess; });
    remembered.SetRemembered(QStringLiteral("ewa"), QStringLiteral("Ewa"));
    remembered.show();
    Settle();
    const int withRow = remembered.height();
    EXPECT_EQ(withRow, ContentHeight(remembered));
    // No ForgetUserProc is set, and the row must still disappear and give its height back.
    remembered.ForgetButton()->click();
    Settle();
    EXPECT_FALSE(remembered.RememberedGroup()->Visible());
    EXPECT_LT(remembered.height(), withRow);
    EXPECT_EQ(remembered.height(), ContentHeight(remembered));

    // Alike content, alike width, whatever the status was at showing.
    TfrmLogin plain;
    // This window never had a note or a remembered row, so its width is the measure for the other
    // two.
    plain.show();
    Settle();
    EXPECT_EQ(first.width(), plain.width());
    EXPECT_EQ(remembered.width(), plain.width());
  }
}

} // namespace WASTRIX_TEST_UNIT
