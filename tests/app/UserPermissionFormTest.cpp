/*
 * Checks how a set of permissions for one program function is edited, from the bare rule up to the
 * window. ApplyPermissionTick() is tested first as a plain calculation on sets, without a window.
 * The form tests then load a function with its granted set, change the check boxes and read the
 * result back through Permissions(), the status text and the button states. Execute() is driven by
 * a queued modal script, because it does not return until its window closes. The last test
 * measures the laid out window at two scales.
 */
#include "../ui/UiTestKit.h"

#include "uAdministratorKit.h"
#include "uAppFormFit.h"
#include "uModalKit.h"
#include "uUserPermissionForm.h"

#include <QPushButton>

namespace WASTRIX_TEST_UNIT {

namespace {

class UserPermissionForm : public TUiTest {};

// The group is fixed, so the subtitles expected below start with "Grupa: BDO". An empty caption
// makes the window fall back to the code, as the RAPORT case shows.
TAppFunction Function(const QString& code, const QString& caption, TUserPermissions available) {
  TAppFunction function;
  function.Code = code;
  function.Caption = caption;
  function.Group = QStringLiteral("BDO");
  function.Available = available;
  return function;
}

const TUserPermissions AllSeven = StandardPermissions | ExchangePermissions;

} // namespace

TEST(UserPermissionRule, TickAndUntick) {
  struct TCase {
    TUserPermissions Current;
    TUserPermissions Available;
    TUserPermission Permission;
    bool Checked;
    TUserPermissions Expected;
  };
  // Each row gives the set before, the set offered, the tick and the set after. For example {view,
  // edit, print} with edit unticked gives {view, print}, while the same set with view unticked
  // gives the empty set. In the last row the function offers add without view, so ticking add does
  // not bring view along.
  const TCase cases[] = {
      // Ticking anything brings view along.
      {{}, AllSeven, upAdd, true, {upView, upAdd}},
      {{}, AllSeven, upSend, true, {upView, upSend}},
      {{}, AllSeven, upView, true, {upView}},
      {{upView}, AllSeven, upPrint, true, {upView, upPrint}},
      // Unticking view clears everything, unticking another removes only it.
      {{upView, upEdit, upPrint}, AllSeven, upView, false, {}},
      {{upView, upEdit, upPrint}, AllSeven, upEdit, false, {upView, upPrint}},
      {{upView, upEdit}, AllSeven, upEdit, false, {upView}},
      {{}, AllSeven, upDelete, false, {}},
      // A permission the function does not offer changes nothing.
      {{upView}, StandardPermissions, upSend, true, {upView}},
      {{upView, upEdit}, StandardPermissions, upReceive, false, {upView, upEdit}},
      // Only what the function offers stays.
      {{upView, upSend}, StandardPermissions, upAdd, true, {upView, upAdd}},
      {{}, TUserPermissions{upAdd}, upAdd, true, {upAdd}},
  };
  // The message prints the bits and the permission as numbers, which is enough to find the failing
  // row, as the rows carry no names.
  for (const TCase& c : cases)
    EXPECT_EQ(ApplyPermissionTick(c.Current, c.Available, c.Permission, c.Checked).Bits(), c.Expected.Bits())
        << "current " << int(c.Current.Bits()) << " permission " << int(c.Permission) << " checked "
        << c.Checked;
}

TEST_F(UserPermissionForm, LoadsTheRuleAndTheTexts) {
  TfrmUserPermission form;
  // The last argument chooses the wording: false names a user in the subtitle and the hint, true
  // names a role.
  form.LoadPermissions(Function(QStringLiteral("BDO"), QStringLiteral("Karty"), AllSeven), {upAdd},
                       QStringLiteral("jan"), false);
  // Add without view opens with view too.
  EXPECT_TRUE(form.chkView->isChecked());
  EXPECT_TRUE(form.chkAdd->isChecked());
  EXPECT_EQ(form.windowTitle(), u"Uprawnienia - Karty");
  EXPECT_EQ(form.TitleText()->text(), u"Karty");
  EXPECT_EQ(form.SubtitleText()->text(), u"Grupa: BDO · Użytkownik: jan");
  EXPECT_TRUE(form.lblHint->text().endsWith(u"Zmiany zostaną zapisane razem z użytkownikiem."));
  EXPECT_EQ(form.StatusText(), u"Uprawnienia: podgląd, dodawanie");
  EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText), InfoTextColor());
  // The window is not shown in this test, so isVisible() would be false for each child. isHidden()
  // reads the check box's own state, whatever its parents do.
  EXPECT_FALSE(form.FSendCheck->isHidden());

  // Ticking edit by the user keeps view; unticking view clears everything.
  form.chkEdit->setChecked(true);
  // The extra parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ(form.Permissions(), (TUserPermissions{upView, upAdd, upEdit}));
  // setChecked() does not emit clicked(), so the rule has to run on a change of state and not just
  // on a mouse click.
  form.chkView->setChecked(false);
  EXPECT_TRUE(form.Permissions().IsEmpty());
  EXPECT_FALSE(form.chkAdd->isChecked());
  EXPECT_EQ(form.StatusText(), u"Uprawnienia: brak");
  EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());
  EXPECT_FALSE(form.btnNone->isEnabled());
  EXPECT_TRUE(form.btnAll->isEnabled());
  // click() does nothing on a disabled button, so the enabled state checked above is also what
  // lets this click through.
  form.btnAll->click();
  EXPECT_EQ(form.Permissions(), AllSeven);
  EXPECT_FALSE(form.btnAll->isEnabled());
  form.btnNone->click();
  EXPECT_TRUE(form.Permissions().IsEmpty());

  // A role, a function of the five standard permissions and no caption.
  form.LoadPermissions(Function(QStringLiteral("RAPORT"), QString(), StandardPermissions),
                       {upView, upSend, upPrint}, QStringLiteral("Księgowość"), true);
  // The same form is loaded a second time, so nothing of the first function may remain. Send was
  // passed in but is not offered, so {view, send, print} is cut to {view, print}.
  EXPECT_EQ(form.Permissions(), (TUserPermissions{upView, upPrint}));
  EXPECT_EQ(form.windowTitle(), u"Uprawnienia - RAPORT");
  EXPECT_EQ(form.SubtitleText()->text(), u"Grupa: BDO · Rola: Księgowość");
  EXPECT_TRUE(form.lblHint->text().endsWith(u"Zmiany zostaną zapisane razem z rolą."));
  EXPECT_TRUE(form.FSendCheck->isHidden());
  EXPECT_TRUE(form.FReceiveCheck->isHidden());
  EXPECT_FALSE(form.FSendCheck->isEnabled());
  EXPECT_EQ(form.FSendCheck->toolTip(), u"Uprawnienie niedostępne dla tej funkcji.");
  // This call goes past the hidden and disabled check box, so the limit to the offered permissions
  // must hold here too.
  form.SetPermission(upSend, true);
  EXPECT_EQ(form.Permissions(), (TUserPermissions{upView, upPrint}));
}

TEST_F(UserPermissionForm, ExecuteHandsBackOnlyAConfirmedSet) {
  const TAppFunction function = Function(QStringLiteral("BDO"), QStringLiteral("Karty"), StandardPermissions);
  // The steps are queued before the first Execute(), which blocks the test while its window is
  // open. The first step serves the cancelled window, the second the confirmed one.
  TestKit::TModalScript script;
  script.Then([](QWidget* modal) {
    auto* form = qobject_cast<TfrmUserPermission*>(modal);
    ASSERT_NE(form, nullptr);
    // A real change is made before cancelling, so the test would notice if it leaked into the
    // caller's set.
    form->chkDelete->setChecked(true);
    form->btnCancel->click();
  });
  script.Then([](QWidget* modal) {
    auto* form = qobject_cast<TfrmUserPermission*>(modal);
    ASSERT_NE(form, nullptr);
    form->btnOk->click();
  });
  // Send is not offered by this function, which tells the two endings apart: cancelling leaves
  // {view, send} as it was, confirming gives {view}.
  TUserPermissions permissions{upView, upSend};
  EXPECT_FALSE(TfrmUserPermission::Execute(function, permissions, QStringLiteral("jan"), false,
                                           TestKit::StandingAdministrator()));
  EXPECT_EQ(permissions, (TUserPermissions{upView, upSend}));
  // Confirming without changes gives the set cut to what the function offers.
  EXPECT_TRUE(TfrmUserPermission::Execute(function, permissions, QStringLiteral("jan"), false,
                                          TestKit::StandingAdministrator()));
  EXPECT_EQ(permissions, TUserPermissions{upView});
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(script.Unexpected(), 0);
}

TEST_F(UserPermissionForm, TheRightsSitInTheirGroupAndTheWindowFitsThem) {
  for (const int scale : {100, 150}) {
    SetWindowScale(scale, false);
    TfrmUserPermission form;
    // All seven permissions are offered so that send and receive are shown and have a place to
    // measure.
    form.LoadPermissions(Function(QStringLiteral("BDO"),
                                  QStringLiteral("BDO - karty przekazania i ewidencji odpadów, sprawozdania"),
                                  AllSeven),
                         {}, QString(), false);
    form.show();
    // Showing and fitting the window can post further layout events, so several rounds run before
    // anything is measured.
    for (int i = 0; i < 20; ++i)
      QCoreApplication::processEvents();
    auto* group = form.findChild<QWidget*>(QStringLiteral("grpPermissions"));
    ASSERT_NE(group, nullptr);
    // Positions are taken relative to the group, so widgets with different direct parents can be
    // compared. mapTo() needs the group to be an ancestor of the widget.
    const auto inGroup = [&](const QWidget* w) { return QRect(w->mapTo(group, QPoint(0, 0)), w->size()); };
    const QRect print = inGroup(form.chkPrint);
    const QRect send = inGroup(form.FSendCheck);
    const QRect receive = inGroup(form.FReceiveCheck);
    // Send and receive close the group, after the buttons and the hint, in
    // the column of the other rights.
    EXPECT_TRUE(group->rect().contains(send)) << scale;
    EXPECT_TRUE(group->rect().contains(receive)) << scale;
    EXPECT_EQ(send.left(), print.left()) << scale;
    EXPECT_EQ(receive.left(), print.left()) << scale;
    EXPECT_LT(inGroup(form.btnAll).bottom(), send.top()) << scale;
    EXPECT_LT(inGroup(form.lblHint).bottom(), send.top()) << scale;
    EXPECT_LT(send.bottom(), receive.top()) << scale;
    // No spare height: the footer follows the group, and the window is as
    // tall as its content needs.
    auto* footer = form.findChild<QWidget*>(QStringLiteral("grpFooter"));
    ASSERT_NE(footer, nullptr);
    // Top of the footer less the bottom of the group, both in form coordinates: a group at 60 with
    // height 200 and a footer at 270 give a gap of 10.
    const int gap =
        footer->mapTo(&form, QPoint(0, 0)).y() - group->mapTo(&form, QPoint(0, 0)).y() - group->height();
    // The limit grows with the scale: 24 pixels at 100 and 36 at 150.
    EXPECT_LT(gap, 24 * scale / 100) << scale;
    EXPECT_EQ(form.height(), TAppFormFit::ContentMinimum(&form).height()) << scale;
  }
}

} // namespace WASTRIX_TEST_UNIT
