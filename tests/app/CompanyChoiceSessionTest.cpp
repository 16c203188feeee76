/*
 * Runs the session's company choice on a real SQLite file and answers its window from a script.
 * The fixture connects and prepares the database first, because the tests save companies and users
 * through the session's repositories. Both tests set the user and company in the session by hand,
 * queue the script and then call SelectCompany, whose modal window the script answers. The outcome
 * is read back from the session.
 */
#include "AppTestKit.h"

#include "uCompanySelectForm.h"
#include "uDatabase.h"
#include "uDbTestKit.h"
#include "uModalKit.h"
#include "uUserRepository.h"
#include "uWastrixProgramApp.h"

namespace WASTRIX_TEST_UNIT {

namespace {

using TestKit::TModalScript;

class CompanyChoiceSession : public TAppTest {
protected:
  void SetUp() override {
    TAppTest::SetUp();
    Session.Database = std::make_unique<TdmDatabase>();
    ASSERT_TRUE(Session.Database->Connect(SqliteConnection(u"Testowa"_qs, Dir.File(u"baza.db"_qs))));
    bool adminCreated = false;
    QString error;
    ASSERT_TRUE(TWastrixProgramApp::PrepareDatabase(Session, adminCreated, error)) << error.toStdString();
  }
  void TearDown() override {
    // The session lets go of its database before the base class resets the hooks and the log
    // connection, the reverse of SetUp.
    TWastrixProgramApp::ReleaseSession(Session);
    TAppTest::TearDown();
  }

  TWastrixProgramSession Session;
};

} // namespace

TEST_F(CompanyChoiceSession, OnlyActiveAdministratorsMayAddOrChangeCompanies) {
  const TCompany alfa = SaveCompany(*Session.Companies, ckBusiness, u"Alfa"_qs, u"5260250274"_qs);
  struct TCase {
    const char* Name;
    bool IsAdmin;
    bool IsActive;
    bool CanManage;
  };
  const TCase cases[] = {
      {"active administrator", true, true, true},
      {"inactive administrator", true, false, false},
      {"user", false, true, false},
  };
  int number = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TUser user;
    InitUser(user);
    // All rounds share one database, so the counter gives each user a login of its own: osoba1,
    // osoba2, osoba3.
    user.Login = u"osoba"_qs + QString::number(++number);
    user.PasswordHash = HashPassword(u"hasło"_qs);
    user.IsAdmin = c.IsAdmin;
    user.IsActive = c.IsActive;
    Session.Users->Save(user);
    Session.User = user;
    // Clears the company chosen in the round before; otherwise the check of its Id below could
    // pass without a new choice.
    Session.Company = TCompany();

    TModalScript script;
    script.Then([&c](QWidget* AModal) {
      auto* window = qobject_cast<TfrmCompanySelect*>(AModal);
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(window->CanManage(), c.CanManage);
      EXPECT_EQ(FindLayoutItem(window->btnNew)->Visible(), c.CanManage);
      EXPECT_EQ(FindLayoutItem(window->btnEdit)->Visible(), c.CanManage);
      window->btnSelect->click();
    });
    // "Firma" asks even when one company is offered.
    ASSERT_TRUE(TWastrixProgramApp::SelectCompany(Session, true, TWastrixProgramApp::StartCheck(Session)));
    EXPECT_EQ(script.Unexpected(), 0);
    EXPECT_EQ(Session.Company.Id, alfa.Id);
    EXPECT_EQ(Session.User.PermissionsCompanyId, alfa.Id);
  }
  // Three rounds log one choice each, the inactive administrator and the plain user included:
  // lacking the right to manage companies does not stop them from choosing one.
  EXPECT_EQ(NewLog().count(u"[INFORMACJA] Wybrano firmę Alfa."_qs), 3);
}

TEST_F(CompanyChoiceSession, AFailedChangeKeepsTheOldCompanyWithItsRights) {
  const TCompany alfa = SaveCompany(*Session.Companies, ckBusiness, u"Alfa"_qs, u"5260250274"_qs);
  const TCompany beta = SaveCompany(*Session.Companies, ckBusiness, u"Beta"_qs, u"7740001454"_qs);
  TUser user;
  InitUser(user);
  user.Login = u"osoba"_qs;
  user.PasswordHash = HashPassword(u"hasło"_qs);
  user.IsAdmin = true;
  Session.Users->Save(user);
  Session.User = user;
  Session.Company = alfa;
  TWastrixProgramApp::ApplyCompany(Session);
  ASSERT_EQ(Session.User.PermissionsCompanyId, alfa.Id);

  TModalScript script;
  script.Then([&](QWidget* AModal) {
    auto* window = qobject_cast<TfrmCompanySelect*>(AModal);
    ASSERT_NE(window, nullptr);
    // Moves the choice away from the current company. With Alfa still selected, the checks at the
    // end could not tell a kept company from a changed one.
    window->SelectById(beta.Id);
    // The rights can no longer be read.
    TestKit::ExecSql(Session.Database->Connection(), u"DROP TABLE rola"_qs);
    // The window is already open with its companies when the table goes, so the failure falls
    // after the choice, while the change to Beta is under way.
    window->btnSelect->click();
  });
  EXPECT_ANY_THROW(TWastrixProgramApp::SelectCompany(Session, true, TWastrixProgramApp::StartCheck(Session)));
  EXPECT_EQ(script.Unexpected(), 0);
  // Company and rights must stay a pair: Beta with the rights of Alfa, or the reverse, would let
  // the user act under the wrong permissions.
  EXPECT_EQ(Session.Company.Id, alfa.Id);
  EXPECT_EQ(Session.User.PermissionsCompanyId, alfa.Id);
}

} // namespace WASTRIX_TEST_UNIT
