/*
 * Runs the permission rules of the menu against a real ribbon and real Qt menus and checks what a
 * given user ends up seeing. The fixture binds four buttons to rights and registers three
 * containers. Each test then changes some bindings, calls Apply with a user and reads the state
 * back from the widgets and actions themselves. Apply has to run again after a change to a
 * binding, a condition's answer or an item's visibility, because the tests look at the result only
 * after that call.
 */
#include "uAppError.h"
#include "uAppRibbon.h"
#include "uMenuPermissions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

namespace WASTRIX_TEST_UNIT {

namespace {

// An empty set adds no BDO entry at all, so MakeUser(false, true) is an active user whose
// permission list is empty, not one holding an entry without rights.
TUser MakeUser(bool admin, bool active, TUserPermissions bdo = {}) {
  TUser user;
  user.Id = 5;
  user.Login = QStringLiteral("jan");
  user.IsAdmin = admin;
  user.IsActive = active;
  if (!bdo.IsEmpty())
    user.Permissions.append({QStringLiteral("BDO"), bdo});
  return user;
}

const TUser AdminUser = MakeUser(true, true);
const TUser Viewer = MakeUser(false, true, {upView});
// Default constructed and not built by MakeUser, so it carries neither the login nor the Id 5 of
// the other two.
const TUser Nobody;

// A ribbon with a tab "Start" (group "Odpady": two BDO buttons and one
// unbound button) and a tab "Administracja" whose only group holds two
// administrator buttons.
class MenuPermissions : public ::testing::Test {
protected:
  // The order of the calls matters to the tests: Bindings() is read by index as Kpo, Keo, Users,
  // Backup, and VisibleItems is compared with a list in this same order. Start is left out of the
  // containers on purpose of the checks, so it stays visible even when its only group is hidden.
  void SetUp() override {
    Ribbon = std::make_unique<TAppRibbon>();
    Start = Ribbon->AddTab(QStringLiteral("Start"));
    Admin = Ribbon->AddTab(QStringLiteral("Administracja"));
    Waste = Start->AddGroup(QStringLiteral("Odpady"));
    Kpo = Waste->AddButton(QStringLiteral("KPO"), QString(), aiWaste, [] {});
    Keo = Waste->AddButton(QStringLiteral("KEO"), QString(), aiFolder, [] {});
    AdminBar = Admin->AddGroup(QStringLiteral("Administracja"));
    Users = AdminBar->AddButton(QStringLiteral("Użytkownicy"), QString(), aiUsers, [] {});
    Backup = AdminBar->AddButton(QStringLiteral("Kopia bazy"), QString(), aiSave, [] {});
    Menu.Bind(Kpo, QStringLiteral("BDO"), upView);
    Menu.Bind(Keo, QStringLiteral("BDO"), upView);
    Menu.BindAdminOnly(Users);
    Menu.BindAdminOnly(Backup);
    Menu.AddContainer(Waste);
    Menu.AddContainer(AdminBar);
    Menu.AddContainer(Admin);
  }

  // The raw pointers below are borrowed; the fixture does not delete them at the end. Menu is
  // declared last and so destroyed first, while the ribbon and its items still exist.
  std::unique_ptr<TAppRibbon> Ribbon;
  TAppRibbonTab* Start = nullptr;
  TAppRibbonTab* Admin = nullptr;
  TAppRibbonGroup* Waste = nullptr;
  TAppRibbonGroup* AdminBar = nullptr;
  QAction* Kpo = nullptr;
  QAction* Keo = nullptr;
  QAction* Users = nullptr;
  QAction* Backup = nullptr;
  TMenuPermissions Menu;
};

} // namespace

TEST_F(MenuPermissions, ApplyShowsWhatTheUserMayUseAndHidesEmptyContainers) {
  struct TCase {
    const char* Name;
    TUser User;
    bool Bdo;
    bool AdminItems;
  };
  const TCase cases[] = {
      {"administrator", AdminUser, true, true},
      {"view right on BDO", Viewer, true, false},
      {"no rights", MakeUser(false, true), false, false},
      {"inactive administrator", MakeUser(true, false), false, false},
      {"nobody logged in", Nobody, false, false},
  };
  // Every case after every other one: each Apply recomputes from the user
  // alone.
  for (const TCase& before : cases)
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(before.Name) + " -> " + c.Name);
      // The first Apply only leaves a state behind for the second to overwrite. Five cases give 25
      // ordered pairs, so a flag left over from an administrator would show up when "nobody logged
      // in" follows.
      Menu.Apply(before.User);
      Menu.Apply(c.User);
      EXPECT_EQ(Kpo->isVisible(), c.Bdo);
      EXPECT_EQ(Kpo->isEnabled(), c.Bdo);
      EXPECT_EQ(Keo->isVisible(), c.Bdo);
      // isHidden is asked instead of isVisible because the ribbon is not shown in this test, and a
      // widget inside a window that is not shown reports itself as not visible.
      EXPECT_EQ(!Waste->isHidden(), c.Bdo);
      EXPECT_EQ(Users->isVisible(), c.AdminItems);
      EXPECT_EQ(!AdminBar->isHidden(), c.AdminItems);
      EXPECT_EQ(Ribbon->IsTabVisible(Admin), c.AdminItems);
      EXPECT_TRUE(Ribbon->IsTabVisible(Start));
      // Items come first in binding order, then containers in the order they were added. The
      // viewer gets Kpo, Keo, Waste; the administrator gets all four buttons, then Waste,
      // AdminBar, Admin.
      QList<QObject*> expected;
      if (c.Bdo)
        expected << Kpo << Keo;
      if (c.AdminItems)
        expected << Users << Backup;
      if (c.Bdo)
        expected << Waste;
      if (c.AdminItems)
        expected << AdminBar << Admin;
      EXPECT_EQ(Menu.VisibleItems(c.User), expected);
    }
}

TEST_F(MenuPermissions, AnUnboundButtonKeepsItsGroupVisible) {
  QAction* free = Waste->AddButton(QStringLiteral("Inne"), QString(), aiInfo, [] {});
  // Both bound buttons disappear for Nobody, so the unbound one alone holds the group open.
  Menu.Apply(Nobody);
  EXPECT_FALSE(Kpo->isVisible());
  EXPECT_FALSE(Waste->isHidden());
  // Its own visibility counts: hidden elsewhere, the group goes too.
  free->setVisible(false);
  Menu.Apply(Nobody);
  EXPECT_TRUE(Waste->isHidden());
}

TEST_F(MenuPermissions, ABindingOfAContainerCanHideItButNeverShowItEmpty) {
  // Waste is now a bound item and a container at once, and both tests must pass: the viewer still
  // has a visible Kpo inside, yet the administrator binding hides the group.
  Menu.BindAdminOnly(Waste);
  EXPECT_TRUE(Menu.IsBound(Waste));
  Menu.Apply(Viewer);
  EXPECT_TRUE(Kpo->isVisible());
  EXPECT_TRUE(Waste->isHidden());
  Menu.Apply(AdminUser);
  EXPECT_FALSE(Waste->isHidden());
  // Treated as a container, it is not listed among the items.
  EXPECT_EQ(Menu.VisibleItems(AdminUser).count(Waste), 1);

  Menu.Unbind(Waste);
  // The opposite case: the group's own condition holds for the viewer, but both its buttons are
  // for administrators, so it has nothing to show and stays hidden.
  Menu.BindCondition(AdminBar, [] { return true; });
  Menu.Apply(Viewer);
  EXPECT_TRUE(AdminBar->isHidden());
}

TEST_F(MenuPermissions, ConditionsDecideOnlyAfterThePermissionTestPassed) {
  int calls = 0;
  bool answer = false;
  // Replaces the fixture's binding of Kpo. The padded lower-case code must still match the
  // viewer's "BDO" right, or the condition would not be reached.
  Menu.Bind(Kpo, QStringLiteral("  bdo "), upView, [&] {
    ++calls;
    return answer;
  });
  Menu.Apply(Viewer);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(Kpo->isVisible());
  answer = true;
  Menu.Apply(Viewer);
  EXPECT_TRUE(Kpo->isVisible());
  calls = 0;
  // The answer is still true here, so only the missing right can hide Kpo; the zero count shows
  // the condition was not even asked.
  Menu.Apply(MakeUser(false, true));
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(Kpo->isVisible());

  // A condition alone needs an active user.
  Menu.BindCondition(Keo, [] { return true; });
  // BindCondition replaced the BDO binding of Keo, so an active user without any right now sees
  // it.
  Menu.Apply(MakeUser(false, true));
  EXPECT_TRUE(Keo->isVisible());
  Menu.Apply(MakeUser(false, false));
  EXPECT_FALSE(Keo->isVisible());
}

TEST_F(MenuPermissions, BindingAgainReplacesInPlaceWithTheCodeNormalised) {
  Menu.Bind(Kpo, QStringLiteral(" bdo_settings "), upEdit);
  const QList<TMenuPermissionBinding> bindings = Menu.Bindings();
  // Still four, not five: Kpo keeps index 0 and only its code and right change.
  ASSERT_EQ(bindings.size(), 4);
  EXPECT_EQ(bindings[0].Item, Kpo);
  EXPECT_EQ(bindings[0].FunctionCode, u"BDO_SETTINGS");
  EXPECT_EQ(bindings[0].Permission, upEdit);
  EXPECT_EQ(bindings[1].Item, Keo);

  Menu.Unbind(Keo);
  EXPECT_FALSE(Menu.IsBound(Keo));
  // Removing Keo closes the gap, so Users moves from index 2 to 1.
  EXPECT_EQ(Menu.Bindings()[1].Item, Users);
  // Waste is already registered, and adding it a second time leaves the count at three.
  Menu.AddContainer(Waste);
  EXPECT_EQ(Menu.Containers().size(), 3);
  Menu.Clear();
  EXPECT_TRUE(Menu.Bindings().isEmpty());
  EXPECT_TRUE(Menu.Containers().isEmpty());
}

TEST_F(MenuPermissions, FreedItemsAndContainersAreForgotten) {
  delete Keo;
  Keo = nullptr;
  EXPECT_EQ(Menu.Bindings().size(), 3);
  // Taking the tab out of the ribbon does not free it, hence the separate delete. Its group and
  // both buttons go with it, which leaves Waste as the only container.
  Ribbon->removeTab(Ribbon->indexOf(Admin));
  delete Admin;
  Admin = nullptr;
  EXPECT_FALSE(Menu.IsBound(Users));
  EXPECT_EQ(Menu.Containers(), QList<QObject*>{Waste});
  Menu.Apply(Viewer);
  EXPECT_TRUE(Kpo->isVisible());
  EXPECT_FALSE(Waste->isHidden());
}

TEST_F(MenuPermissions, WrongBindingsAreRefusedAndNothingIsStored) {
  QObject plain;
  plain.setObjectName(QStringLiteral("obiekt"));
  struct TCase {
    const char* Name;
    std::function<void()> Call;
    QString Message;
    // Tells which of the two exception types is expected: true for a missing object or condition,
    // false for an argument that is present but unusable.
    bool Nil;
  };
  const TCase cases[] = {
      {"no item", [&] { Menu.Bind(nullptr, QStringLiteral("BDO"), upView); },
       QStringLiteral("Nie podano pozycji menu do powiązania z uprawnieniem."), true},
      {"no code", [&] { Menu.Bind(Kpo, QStringLiteral("  "), upView); },
       QStringLiteral("Nie podano kodu funkcji programu dla pozycji menu."), false},
      {"no condition", [&] { Menu.BindCondition(Kpo, {}); },
       QStringLiteral("Nie podano warunku widoczności pozycji menu."), true},
      {"unsupported item", [&] { Menu.BindAdminOnly(&plain); },
       QStringLiteral("Pozycja \"obiekt\" (QObject) nie może być powiązana z "
                      "uprawnieniem - "
                      "obsługiwane są akcje, pozycje menu, elementy pasków "
                      "DevExpress i kontrolki."),
       false},
      {"no container", [&] { Menu.AddContainer(nullptr); }, QStringLiteral("Nie podano kontenera menu."),
       true},
      {"unsupported container", [&] { Menu.AddContainer(Kpo); },
       QStringLiteral("Komponent \"\" (QAction) nie jest obsługiwanym "
                      "kontenerem menu - obsługiwane "
                      "są podmenu, TdxBarSubItem, TdxBar i TdxRibbonTab."),
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      c.Call();
      ADD_FAILURE() << "no exception";
    } catch (const EArgumentNilException& e) {
      // Handlers are tried in order, so the narrower type is caught ahead of the general one;
      // otherwise the Nil flag could not tell them apart.
      EXPECT_TRUE(c.Nil);
      EXPECT_EQ(e.Message(), c.Message);
    } catch (const EArgumentException& e) {
      EXPECT_FALSE(c.Nil);
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  // Two of the refused calls aimed at Kpo, which was already bound, so its old code must survive
  // as well as the counts.
  EXPECT_EQ(Menu.Bindings().size(), 4);
  EXPECT_EQ(Menu.Bindings()[0].FunctionCode, u"BDO");
  EXPECT_EQ(Menu.Containers().size(), 3);
}

TEST_F(MenuPermissions, SubMenusAreHiddenWhenEveryEntryIsHidden) {
  QMenu top;
  QMenu* sub = top.addMenu(QStringLiteral("Rejestr"));
  QAction* open = sub->addAction(QStringLiteral("Otwórz"));
  // The separator must not count as an entry: for Nobody the submenu is hidden although the
  // separator is still in it.
  sub->addSeparator();
  QMenu* nested = sub->addMenu(QStringLiteral("Więcej"));
  QAction* deep = nested->addAction(QStringLiteral("Ustawienia"));
  TMenuPermissions menu;
  menu.Bind(open, QStringLiteral("BDO"), upView);
  menu.BindAdminOnly(deep);
  menu.AddContainer(sub);
  menu.AddContainer(nested);

  menu.Apply(Viewer);
  EXPECT_TRUE(open->isVisible());
  // A submenu is shown or hidden through its menuAction, the entry in the parent menu. The viewer
  // loses nested, whose single entry is for administrators, while open keeps sub in place.
  EXPECT_FALSE(nested->menuAction()->isVisible());
  EXPECT_TRUE(sub->menuAction()->isVisible());
  menu.Apply(Nobody);
  EXPECT_FALSE(sub->menuAction()->isVisible());
  menu.Apply(AdminUser);
  EXPECT_TRUE(nested->menuAction()->isVisible());
  EXPECT_TRUE(sub->menuAction()->isVisible());
  EXPECT_TRUE(TMenuPermissions::IsItemVisible(sub));
}

TEST_F(MenuPermissions, DisableModeEnablesAndLeavesVisibilityAlone) {
  QPushButton control;
  control.setObjectName(QStringLiteral("btnZapisz"));
  Menu.Bind(&control, QStringLiteral("BDO"), upEdit);
  // Set before the first Apply, so no earlier pass has hidden anything and the visibility checks
  // below see the untouched state.
  Menu.SetMode(mpDisable);
  Menu.Apply(Viewer);
  EXPECT_TRUE(Kpo->isEnabled());
  EXPECT_FALSE(Users->isEnabled());
  // The viewer has upView on BDO but this button asks for upEdit, so the right function code alone
  // is not enough.
  EXPECT_FALSE(control.isEnabled());
  EXPECT_TRUE(Users->isVisible());
  EXPECT_FALSE(AdminBar->isHidden());
  EXPECT_TRUE(Ribbon->IsTabVisible(Admin));
  Menu.Apply(AdminUser);
  EXPECT_TRUE(Users->isEnabled());
  EXPECT_TRUE(control.isEnabled());
}

TEST_F(MenuPermissions, AFailingConditionLeavesTheRibbonUpdatingAndPassesOn) {
  Ribbon->show();
  Menu.BindCondition(Keo, []() -> bool { throw EInvalidOperation(QStringLiteral("awaria")); });
  EXPECT_THROW(Menu.Apply(Viewer), EInvalidOperation);
  // The exception leaves Apply halfway, and updates must be on again by then, or the ribbon would
  // stop repainting.
  EXPECT_TRUE(Ribbon->updatesEnabled());
  Menu.BindCondition(Keo, [] { return true; });
  // Items already right are not touched.
  int changes = 0;
  // Counting starts with Kpo already visible and enabled, as the viewer may see it. QAction emits
  // changed on a real change of state, so zero shows that neither pass altered it.
  QObject::connect(Kpo, &QAction::changed, [&] { ++changes; });
  Menu.Apply(Viewer);
  Menu.Apply(Viewer);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(Ribbon->updatesEnabled());
}

} // namespace WASTRIX_TEST_UNIT
