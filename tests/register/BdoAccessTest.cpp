/*
 * Checks what a user may do in BDO and how a window's context is put together. TBdoAccess holds
 * two permission sets, one for BDO and one for its settings, and its predicates and refusal texts
 * are computed from them; a separate administrator mark guards the shared rates. TBdoContext joins
 * such access with a company, a user name and a repository, and gives the settings needed to
 * create the API client.
 */
#include "BdoServerFixture.h"
#include "uBdoUi.h"
#include "uCompanyRepository.h"
#include "uDbTestKit.h"
#include "uTestKit.h"

namespace WASTRIX_TEST_UNIT {

using TestKit::RaisedMessage;

TEST(BdoAccess, PredicatesAndReasonsOverPermissionSets) {
  const QString noChanges = QStringLiteral("Nie masz uprawnień do zmian w BDO.");
  const QString noBdo = QStringLiteral("Nie masz uprawnień do BDO.");
  const QString noSend = MissingPermissionMessage(upSend);
  const QString noReceive = MissingPermissionMessage(upReceive);
  // Without upView the other rights count for nothing, as the {upReceive} row shows. CanEditData
  // takes upAdd or upEdit, and CanEdit takes upSend as well: {upView, upEdit} gives EditData but
  // not Edit, and the read-only reason then names the lacking send permission instead of the
  // general refusal.
  const struct {
    TUserPermissions Bdo;
    bool View, Receive, Edit, Delete, Send, EditData, DeleteData;
    QString ReadOnly, ReceiveDenied;
  } cases[] = {
      {{}, false, false, false, false, false, false, false, noChanges, noBdo},
      {{upView, upReceive}, true, true, false, false, false, false, false, noChanges, {}},
      {{upView, upEdit}, true, false, false, false, false, true, false, noSend, noReceive},
      {{upView, upAdd}, true, false, false, false, false, true, false, noSend, noReceive},
      {{upReceive}, false, false, false, false, false, false, false, noChanges, noBdo},
      {{upView, upAdd, upSend}, true, false, true, false, true, true, false, {}, noReceive},
      {{upView, upDelete}, true, false, false, false, false, false, true, noChanges, noReceive},
      {{upView, upDelete, upSend}, true, false, false, true, true, false, true, noChanges, noReceive},
      {StandardPermissions | ExchangePermissions, true, true, true, true, true, true, true, {}, {}},
  };
  for (const auto& c : cases) {
    TBdoAccess access;
    access.Bdo = c.Bdo;
    SCOPED_TRACE(int(c.Bdo.Bits()));
    EXPECT_EQ(access.CanView(), c.View);
    EXPECT_EQ(access.CanReceive(), c.Receive);
    EXPECT_EQ(access.CanEdit(), c.Edit);
    EXPECT_EQ(access.CanDelete(), c.Delete);
    EXPECT_EQ(access.CanSend(), c.Send);
    EXPECT_EQ(access.CanEditData(), c.EditData);
    EXPECT_EQ(access.CanDeleteData(), c.DeleteData);
    EXPECT_EQ(access.ReadOnlyReason(), c.ReadOnly);
    EXPECT_EQ(access.ReceiveDeniedReason(), c.ReceiveDenied);
    // Settings was left empty, so rights in Bdo must not leak into the settings predicates; the
    // next loop checks the reverse.
    EXPECT_FALSE(access.CanEditSettings() || access.CanReceiveSettings());
  }

  const struct {
    TUserPermissions Settings;
    bool Edit, Receive;
  } settings[] = {{{upView}, false, false},
                  {{upView, upAdd}, true, false},
                  {{upView, upEdit}, true, false},
                  {{upView, upReceive}, false, true}};
  for (const auto& c : settings) {
    TBdoAccess access;
    access.Settings = c.Settings;
    EXPECT_EQ(access.CanEditSettings(), c.Edit);
    EXPECT_EQ(access.CanReceiveSettings(), c.Receive);
    EXPECT_FALSE(access.CanView());
  }
  const TBdoAccess full = TBdoAccess::Full();
  EXPECT_EQ(full.Bdo, StandardPermissions | ExchangePermissions);
  EXPECT_EQ(full.Settings, full.Bdo);
}

TEST(BdoAccess, TheSharedRatesNeedTheSettingsRightOfAnActiveAdministrator) {
  // The id must be other than 0 and both marks set; in each row after the first, one failing
  // condition turns the result off.
  const struct {
    qint32 Id;
    bool Admin, Active, Administrator;
  } cases[] = {
      {5, true, true, true}, {5, true, false, false}, {5, false, true, false}, {0, true, true, false}};
  for (const auto& c : cases) {
    TUser user;
    user.Id = c.Id;
    user.IsAdmin = c.Admin;
    user.IsActive = c.Active;
    TBdoAccess access = TBdoAccess::ForUser(user);
    EXPECT_EQ(access.Administrator, c.Administrator) << c.Id << c.Admin << c.Active;
    // The settings right is replaced by hand, so that CanEditRates depends here on the
    // administrator mark alone; with upView by itself it is refused even to an administrator.
    access.Settings = TUserPermissions{upView, upEdit};
    EXPECT_EQ(access.CanEditRates(), c.Administrator);
    access.Settings = TUserPermissions{upView};
    EXPECT_FALSE(access.CanEditRates());
  }
  EXPECT_TRUE(TBdoAccess::Full().CanEditRates());
}

TEST(BdoAccess, FunctionsAreRegisteredInTheGroupWithEveryPermission) {
  RegisterBdoFunctions(QStringLiteral("BDO"));
  TAppFunction bdo, settings;
  ASSERT_TRUE(FindAppFunction(QStringLiteral("BDO"), bdo));
  ASSERT_TRUE(FindAppFunction(QStringLiteral("BDO_SETTINGS"), settings));
  EXPECT_EQ(bdo.Caption, u"BDO - karty przekazania i ewidencji odpadów, sprawozdania");
  EXPECT_EQ(settings.Caption, u"BDO - ustawienia połączenia (klucze API)");
  EXPECT_EQ(bdo.Group, u"BDO");
  EXPECT_EQ(settings.Group, u"BDO");
  EXPECT_EQ(bdo.Available, StandardPermissions | ExchangePermissions);
  EXPECT_EQ(settings.Available, StandardPermissions | ExchangePermissions);
}

TEST(BdoContext, MadeFromItsPartsWithTheCompanySubtitle) {
  TCompany company;
  InitCompany(company, ckBusiness);
  company.Id = 7;
  company.ShortName = QStringLiteral("Eko");
  EXPECT_EQ(
      RaisedMessage([&] { TBdoContext::Make(nullptr, company, u"jan"_qs, TBdoAccess::Full(), nullptr); }),
      "Okna BDO wymagają repozytorium BDO.");

  TTempDir dir;
  // The migrator is shared by the whole process, and another test may have registered these
  // modules before, so each is registered here just when it is not there yet.
  if (!TDbMigrator::Global().HasModule(u"Firmy"_qs))
    RegisterCompanyMigrations(TDbMigrator::Global());
  if (!TDbMigrator::Global().HasModule(u"BDO"_qs))
    RegisterBdoMigrations(TDbMigrator::Global());
  const auto db = TestKit::OpenSqlite(dir.File(u"bdo.db"_qs));
  TBdoRepository repository(db.get());
  repository.CreateSchema();
  const TBdoContext context = TBdoContext::Make(&repository, company, u"jan"_qs, TBdoAccess::Full(), nullptr);
  EXPECT_EQ(context.Repository, &repository);
  EXPECT_EQ(context.UserName, u"jan");
  EXPECT_EQ(context.Settings().CompanyId, 7);
  // Nothing has been saved for company 7: Settings still carries its id, but CreateApi refuses
  // because the client ID is empty.
  EXPECT_EQ(RaisedMessage([&] { context.CreateApi(); }),
            "Ustawienia BDO są niekompletne: Podaj identyfikator klienta API (Client ID) z konta BDO firmy.");

  // The subtitle grows with what the company has: the name alone, the name with NIP in brackets
  // and the BDO number, or the name and BDO number without brackets.
  EXPECT_EQ(context.Subtitle(), u"Eko");
  TBdoContext both = context;
  both.Company.Nip = QStringLiteral("1234563218");
  both.Company.Bdo = QStringLiteral("000012345");
  EXPECT_EQ(both.Subtitle(),
            QStringLiteral("Eko (NIP ") + CompanyNipText(both.Company) + QStringLiteral("), BDO 000012345"));
  TBdoContext registerOnly = context;
  registerOnly.Company.Bdo = QStringLiteral("000012345");
  EXPECT_EQ(registerOnly.Subtitle(), u"Eko, BDO 000012345");
}

} // namespace WASTRIX_TEST_UNIT
