/*
 * Runs two sides of one user session conflict in a single process: an administrator's sessions
 * window and the lock of another user, Jan, each on its own database connection. The window lists
 * the sessions and sends a logout request, which Jan's program picks up by watching its own lock.
 * The tests follow that request until it is obeyed, left unanswered or refused because the
 * administrator's right is gone. The last test reaches the same window from the ribbon through the
 * user list. Locks, connections and the main window are shared by the fixture and must be taken
 * down in a fixed order.
 */
#include "UserAdminTestKit.h"

#include "uAppMdi.h"
#include "uAppRibbon.h"
#include "uModalKit.h"
#include "uUserSessionLock.h"
#include "uUserSessionsForm.h"
#include "uUsersForm.h"
#include "uWastrixProgramMainForm.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>

namespace WASTRIX_TEST_UNIT {

namespace {

using TestKit::TModalScript;

// Both locks are made with this one product name and differ in their connection and computer name.
const QString Product = QStringLiteral("VYX_WASTRIX");

// The administrator's program and another user's program on one database:
// each with its own connection and session lock.
class UserSessions : public TUserAdminTest {
protected:
  // The base SetUp() must come first, as it provides the session and the administrator used here.
  // Jan's lock sits on the fixture's own connection and the administrator's on a second one. If an
  // assertion fails here, the test body is skipped but TearDown() still runs, with some pointers
  // possibly null, which reset() accepts.
  void SetUp() override {
    TUserAdminTest::SetUp();
    Jan = NewUser(QStringLiteral("jan"), QStringLiteral("Jan Nowak"), false);
    AdminDatabase = std::make_unique<TdmDatabase>();
    ASSERT_TRUE(AdminDatabase->Connect(Session.ConnectionParams));
    AdminLock =
        std::make_unique<TUserSessionLock>(&AdminDatabase->Connection(), Product, QStringLiteral("SERWIS"));
    TUserSessionInfo info;
    ASSERT_TRUE(AdminLock->Acquire(Admin.Id, info));
    JanLock =
        std::make_unique<TUserSessionLock>(&Session.Database->Connection(), Product, QStringLiteral("TU"));
    ASSERT_TRUE(JanLock->Acquire(Jan.Id, info));
  }
  // The main window goes first because it may hold a plain pointer to one of the locks. The base
  // TearDown() comes last, since Jan's lock uses the connection of the base fixture.
  void TearDown() override {
    Main.reset();
    // The locks go before their connections.
    JanLock.reset();
    AdminLock.reset();
    AdminDatabase.reset();
    TUserAdminTest::TearDown();
  }

  // ALock may be null, which stands for an inactive session lock. The administrator check gets the
  // user's Id and not the AUser copy, so a later change saved to the stored user reaches an open
  // window. AWaitMs is how long a logout may stay unanswered before it is reported.
  std::unique_ptr<TfrmUserSessions> OpenSessions(TUserSessionLock* ALock, const TUser& AUser,
                                                 int AWaitMs = 10000) {
    return std::make_unique<TfrmUserSessions>(nullptr, ALock, AUser,
                                              TAdministratorCheck::StoredUser(&Users(), AUser.Id), AWaitMs);
  }

  // Looks the row up by user, so the checks do not depend on the sort order. It relies on
  // Sessions() and the grid having the same row order. An unknown user gives an invalid QVariant,
  // which reads as an empty text.
  static QVariant Cell(TfrmUserSessions& AForm, qint32 AUserId, int AColumn) {
    for (int row = 0; row < AForm.Sessions().size(); ++row)
      if (AForm.Sessions()[row].UserId == AUserId)
        return TAppCodeForm::GetGridValue(AForm.View(), row, AColumn);
    return {};
  }

  TUser Jan;
  std::unique_ptr<TdmDatabase> AdminDatabase;
  std::unique_ptr<TUserSessionLock> AdminLock;
  std::unique_ptr<TUserSessionLock> JanLock;
  std::unique_ptr<TfrmWastrixProgramMain> Main;
};

} // namespace

TEST_F(UserSessions, TheOtherProgramIsListedInLocalTimeAndItsWatcherObeysTheLogout) {
  // Jan's program, watching its session a little faster than usual.
  Session.User = Jan;
  // A copy of the session gets Jan's lock, so the main window plays Jan's program while AdminLock
  // stays with the sessions window.
  TWastrixProgramSessionView session = Session;
  session.UserLock = JanLock.get();
  Main = std::make_unique<TfrmWastrixProgramMain>();
  int logins = 0;
  // The comma expression counts the call and then returns loCancelled, so no login window opens
  // and the count shows that the program logged out.
  Main->FExecuteLogin = [&](TUser&) { return ++logins, loCancelled; };
  // An empty hook keeps a request to end the program from touching the test process.
  Main->FTerminateProgram = [] {};
  Main->Initialize(session);
  Main->SetSessionWatchInterval(50);
  Main->show();

  auto form = OpenSessions(AdminLock.get(), Admin);
  ASSERT_EQ(form->Sessions().size(), 2);
  EXPECT_EQ(form->Sessions()[0].UserId, Admin.Id);
  EXPECT_EQ(Cell(*form, Admin.Id, TfrmUserSessions::colState).toString(), u"ten program");
  EXPECT_EQ(Cell(*form, Jan.Id, TfrmUserSessions::colUser).toString(), u"Jan Nowak");
  EXPECT_EQ(Cell(*form, Jan.Id, TfrmUserSessions::colComputer).toString(), u"TU");
  EXPECT_EQ(Cell(*form, Jan.Id, TfrmUserSessions::colState).toString(), QString());
  const QDateTime started = Cell(*form, Jan.Id, TfrmUserSessions::colStarted).toDateTime();
  const QDateTime stored = form->Sessions()[1].StartedAt;
  EXPECT_EQ(stored.timeSpec(), Qt::UTC);
  EXPECT_EQ(started.timeSpec(), Qt::LocalTime);
  // QDateTime compares moments, not clock faces: 10:00 UTC equals 12:00 in a zone two hours ahead.
  // The hour check after it therefore needs a local zone that differs from UTC.
  EXPECT_EQ(started, stored);
  EXPECT_NE(started.time().hour(), stored.time().hour());
  EXPECT_EQ(form->SummaryText(),
            u"Zalogowanych: 2. Jeden użytkownik może pracować w programie tylko w jednym "
            u"miejscu naraz; wylogowany program uruchomi się ponownie z oknem logowania.");
  // The own row is not logged out.
  ASSERT_TRUE(form->SelectUser(Admin.Id));
  EXPECT_FALSE(form->LogoutButton()->isEnabled());
  // The method is called directly although the button is disabled, so the refusal has to come from
  // the method itself.
  EXPECT_FALSE(form->LogoutSelected());
  EXPECT_EQ(form->StatusText(), u"Nie można wylogować własnej sesji - użyj zmiany użytkownika.");

  QStringList questions;
  form->FConfirm = [&](const QString& AQuestion) { return questions.append(AQuestion), true; };
  ASSERT_TRUE(form->SelectUser(Jan.Id));
  EXPECT_TRUE(form->LogoutButton()->isEnabled());
  // Success means that the request was sent, not that Jan is gone: his row stays in the list and
  // its state changes.
  ASSERT_TRUE(form->LogoutSelected());
  EXPECT_EQ(questions,
            QStringList{QStringLiteral("Wylogować użytkownika Jan Nowak (komputer TU)? Zmiany "
                                       "niezapisane w oknach otwartych w jego programie mogą zostać "
                                       "utracone.")});
  EXPECT_EQ(form->StatusText(),
            u"Wysłano wylogowanie użytkownika Jan Nowak - jego program wyloguje się w ciągu kilku sekund.");
  EXPECT_EQ(Cell(*form, Jan.Id, TfrmUserSessions::colState).toString(), u"wylogowywanie...");

  QElapsedTimer clock;
  clock.start();
  // qWait() runs the event loop, which lets the 50 ms watch of Jan's program fire. The loop ends
  // with the first login call or after 3 seconds.
  while (logins == 0 && clock.elapsed() < 3000)
    QTest::qWait(10);
  EXPECT_EQ(logins, 1);
  form->LoadSessions();
  ASSERT_EQ(form->Sessions().size(), 1);
  EXPECT_EQ(form->Sessions()[0].UserId, Admin.Id);
  // Both sides write to the log. The administrator's entry names the computer being logged out,
  // TU, and the entry of Jan's program names the one the request came from, SERWIS.
  const QString log = NewLog();
  EXPECT_TRUE(log.contains(u"Administrator Admin wylogował użytkownika jan (komputer TU)."));
  EXPECT_TRUE(
      log.contains(u"Administrator Administrator (Admin) zażądał wylogowania użytkownika jan (komputer "
                   u"SERWIS) - wylogowanie."));
}

TEST_F(UserSessions, ALogoutNotObeyedInTimeIsSaidOnTheNextRefreshAndAnEndedSessionIsReported) {
  // No main window is created here, so nothing watches Jan's lock and the request stays
  // unanswered. The wait is cut to 100 ms.
  auto form = OpenSessions(AdminLock.get(), Admin, 100);
  form->FConfirm = [](const QString&) { return true; };
  ASSERT_TRUE(form->SelectUser(Jan.Id));
  ASSERT_TRUE(form->LogoutSelected());
  // This refresh comes right after the request, within the 100 ms, so it must not report an error
  // yet.
  form->LoadSessions();
  EXPECT_FALSE(form->StatusIsError());
  QTest::qWait(150);
  form->LoadSessions();
  EXPECT_TRUE(form->StatusIsError());
  // The 100 ms wait is shown as 1 s, not as 0 s.
  EXPECT_EQ(form->StatusText(),
            u"Program użytkownika Jan Nowak nie wylogował się w ciągu 1 s - może trwać w nim "
            u"długa operacja albo być otwarte okno; wyloguje się, gdy je zakończy.");
  // The focus stays on Jan through the refreshes; asking again is allowed.
  EXPECT_EQ(form->Sessions()[form->SelectedIndex()].UserId, Jan.Id);
  EXPECT_TRUE(form->LogoutButton()->isEnabled());

  // His program ended meanwhile: the list is read again and says so.
  JanLock->Release();
  // The row was still selected from the last refresh, but the session behind it is gone, so no
  // request is sent and the result is false.
  EXPECT_FALSE(form->LogoutSelected());
  EXPECT_EQ(form->StatusText(), u"Użytkownik Jan Nowak nie jest już zalogowany.");
  ASSERT_EQ(form->Sessions().size(), 1);
  EXPECT_EQ(form->SelectedIndex(), 0);
}

TEST_F(UserSessions, WithoutTheLockOrTheRightTheWindowSaysWhyTheListIsEmpty) {
  struct TCase {
    const char* Name;
    bool Lock;
    bool Admin;
    const char16_t* Summary;
    const char16_t* Status;
  } cases[] = {
      {"no lock", false, true, u"Blokada sesji jest nieaktywna - lista może być niepełna.",
       u"Blokada sesji jest nieaktywna - lista może być niepełna."},
      {"not an administrator", true, false, u"Lista zalogowanych jest dostępna tylko dla administratora.",
       u""},
  };
  // Each case lacks one of the two conditions for reading the list. Without them there is nothing
  // to refresh, so the buttons are disabled and the timer stands still.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto form = OpenSessions(c.Lock ? AdminLock.get() : nullptr, c.Admin ? Admin : Jan);
    EXPECT_TRUE(form->Sessions().isEmpty());
    EXPECT_EQ(form->SummaryText(), QString::fromUtf16(c.Summary));
    EXPECT_EQ(form->StatusText(), QString::fromUtf16(c.Status));
    EXPECT_FALSE(form->RefreshButton()->isEnabled());
    EXPECT_FALSE(form->LogoutButton()->isEnabled());
    EXPECT_FALSE(form->Timer()->isActive());
  }
  auto form = OpenSessions(AdminLock.get(), Admin);
  EXPECT_TRUE(form->Timer()->isActive());
  EXPECT_EQ(form->Timer()->interval(), 5000);
  // An administrator who lost the right meanwhile reads nothing more.
  NewUser(QStringLiteral("szef"), QString(), true);
  // The change goes to the stored user while the window is open, and the next LoadSessions() has
  // to notice it.
  Admin.IsActive = false;
  Users().Save(Admin);
  form->LoadSessions();
  EXPECT_TRUE(form->Sessions().isEmpty());
  EXPECT_EQ(form->SummaryText(), u"Lista zalogowanych jest dostępna tylko dla administratora.");
  // The status gives the session's reason.
  EXPECT_EQ(form->StatusText(), u"Twoje konto wyłączono - funkcje administracji programu są niedostępne.");
}

// Another administrator takes the right away while the window is open.
TEST_F(UserSessions, AnAdministratorDemotedMeanwhileStopsTheRefreshAndIsToldOnlyTheRefusal) {
  // The two texts have separate places: the refusal goes to the summary, the reason for the lost
  // right to the status.
  const QString refusal = QStringLiteral("Lista zalogowanych jest dostępna tylko dla administratora.");
  const QString reason = QStringLiteral(
      "Odebrano Ci uprawnienia administratora - funkcje administracji programu są niedostępne.");
  enum { byRefreshButton, byTimer, byLogout };
  // With a second administrator present, demoting Admin does not leave the program without one.
  NewUser(QStringLiteral("szef"), QString(), true);
  for (int road : {byRefreshButton, byTimer, byLogout}) {
    SCOPED_TRACE(road);
    // The previous pass left Admin demoted, so the right is given back before a new window opens.
    Admin.IsAdmin = true;
    Users().Save(Admin);
    auto form = OpenSessions(AdminLock.get(), Admin);
    form->FConfirm = [](const QString&) { return true; };
    form->show();
    ASSERT_EQ(form->Sessions().size(), 2);
    ASSERT_TRUE(form->Timer()->isActive());
    Admin.IsAdmin = false;
    Users().Save(Admin);
    if (road == byRefreshButton) {
      QTest::mouseClick(form->RefreshButton(), Qt::LeftButton);
    } else if (road == byTimer) {
      // A new interval restarts a running QTimer, so the tick comes after about 5 ms instead of 5
      // seconds. The wait below is limited to 200 rounds of 25 ms.
      form->Timer()->setInterval(5);
      // A loaded machine may be late with the tick: wait for it, bounded.
      for (int i = 0; i < 200 && form->Timer()->isActive(); ++i)
        QTest::qWait(25);
    } else {
      // FConfirm answers yes, so a missing logout comes from the lost right and not from a
      // declined question.
      ASSERT_TRUE(form->SelectUser(Jan.Id));
      QTest::mouseClick(form->LogoutButton(), Qt::LeftButton);
    }
    EXPECT_FALSE(form->Timer()->isActive());
    EXPECT_TRUE(form->Sessions().isEmpty());
    EXPECT_EQ(form->SummaryText(), refusal);
    EXPECT_EQ(form->StatusText(), reason);
    EXPECT_FALSE(form->RefreshButton()->isEnabled());
    EXPECT_FALSE(form->LogoutButton()->isEnabled());
    TUserSessionInfo request;
    // Jan's side confirms that no request reached his lock, which matters most on the logout road.
    EXPECT_FALSE(JanLock->TakeoverRequested(request));
  }
}

TEST_F(UserSessions, UzytkownicyOnTheRibbonOpensTheUserListWithTheLoggedInUsers) {
  TWastrixProgramSessionView session = Session;
  session.UserLock = AdminLock.get();
  Main = std::make_unique<TfrmWastrixProgramMain>();
  Main->Initialize(session);
  Main->show();
  EXPECT_TRUE(Main->Ribbon()->IsTabVisible(Main->FAdminTab));
  ASSERT_TRUE(Main->FUsersButton->isVisible());
  Main->FUsersButton->trigger();
  auto* list = qobject_cast<TfrmUsers*>(TAppMdi::FindWindow(QStringLiteral("Uzytkownicy")));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Users().size(), 2);
  EXPECT_FALSE(list->FSessionsButton->isHidden());
  EXPECT_FALSE(list->btnClose->isVisible());

  TModalScript script;
  // Starts at -1, so the final 2 proves that the scripted step ran and read the list.
  int listed = -1;
  script.Then([&](QWidget* AModal) {
    auto* sessions = qobject_cast<TfrmUserSessions*>(AModal);
    ASSERT_NE(sessions, nullptr);
    listed = static_cast<int>(sessions->Sessions().size());
    // The step must close the window, as the click that opened it does not return before that.
    AModal->close();
  });
  list->FSessionsButton->click();
  EXPECT_EQ(listed, 2);
  EXPECT_EQ(script.Unexpected(), 0);
}

} // namespace WASTRIX_TEST_UNIT
