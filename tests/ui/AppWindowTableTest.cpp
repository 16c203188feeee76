// Every window of the program built through the code-form framework, from a
// table of their factories: shown at 100 % and 150 %, given a refused value
// in a focused edit and freed while shown, as the program frees its windows
// when the session is taken over; and closed with Esc after the user only
// sorted, searched and grouped its lists. Under the sanitizers a handler
// running on a window being destroyed reads freed memory and fails the run.

#include "UiTestKit.h"

#include "../app/AppTestKit.h"

#include "FormUserKit.h"
#include "uAppFormFit.h"
#include "uAppMdi.h"
#include "uAppMessagesForm.h"
#include "uAppRibbon.h"
#include "uBdoCommunePickForm.h"
#include "uBdoCompanyPickForm.h"
#include "uBdoKeoCardForm.h"
#include "uBdoKeoEntryForm.h"
#include "uBdoKeoListForm.h"
#include "uBdoKeoReceiveForm.h"
#include "uBdoKeokCardForm.h"
#include "uBdoKeokEntryForm.h"
#include "uBdoKeokListForm.h"
#include "uBdoKpoActionForm.h"
#include "uBdoKpoForm.h"
#include "uBdoKpoListForm.h"
#include "uBdoKpokForm.h"
#include "uBdoKpokListForm.h"
#include "uBdoPackagingEntryForm.h"
#include "uBdoPackagingForm.h"
#include "uBdoPackagingRepository.h"
#include "uBdoReportForm.h"
#include "uBdoSettingsForm.h"
#include "uBdoWasteCodePickForm.h"
#include "uBdoWindowFixture.h"
#include "uCompanyForm.h"
#include "uCompanySelectForm.h"
#include "uDatabase.h"
#include "uDbAutoBackupForm.h"
#include "uDbBackupForm.h"
#include "uDbConnectionForm.h"
#include "uDrainKit.h"
#include "uFakeBdoCards.h"
#include "uLoginForm.h"
#include "uModalKit.h"
#include "uProgramMigrations.h"
#include "uProgramSettingsForm.h"
#include "uUserForm.h"
#include "uUserPermissionForm.h"
#include "uUserRepository.h"
#include "uUserRoleForm.h"
#include "uUserRolesForm.h"
#include "uUserSessionLock.h"
#include "uUserSessionsForm.h"
#include "uUsersForm.h"
#include "uWastrixProgramApp.h"

#include "OffscreenScreens.h"

#include <QAbstractSpinBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace WASTRIX_TEST_UNIT {

namespace {

struct TProgramFiles : TAppTest {
  using TAppTest::SqliteConnection;
  using TAppTest::WriteList;
};

class WindowTable;

struct TWindowFactory {
  const char* Name;
  std::function<TAppCodeForm*(WindowTable&)> Make;
  // Esc closes the window (the role editor leaves it to "Anuluj" and the close box).
  bool EscCloses = true;
};

// The register windows' ground, with the program's own database (its
// administrator, a session lock) beside it.
class WindowTable : public TBdoWindowFixture {
public:
  using TBdoWindowFixture::Context;
  using TBdoWindowFixture::Dir;
  void SetUp() override {
    TBdoWindowFixture::SetUp();
    InitializeAppearance();
    ResetWindows();
    RegisterProgramMigrations(TDbMigrator::Global());
    TWastrixProgramApp::RegisterPermissionModules();
    TWastrixProgramApp::SetConnection(Session, ProgramDatabase());
    Session.Database = std::make_unique<TdmDatabase>();
    ASSERT_TRUE(Session.Database->Connect(Session.ConnectionParams))
        << Session.Database->LastError().toStdString();
    bool adminCreated = false;
    QString error;
    ASSERT_TRUE(TWastrixProgramApp::PrepareDatabase(Session, adminCreated, error)) << error.toStdString();
    ASSERT_TRUE(Session.Users->FindByLogin(QStringLiteral("Admin"), Admin));
    Session.User = Admin;
    Lock = std::make_unique<TUserSessionLock>(&Session.Database->Connection(), QStringLiteral("VYX_WASTRIX"),
                                              QStringLiteral("TU"));
    TUserSessionInfo info;
    ASSERT_TRUE(Lock->Acquire(Admin.Id, info));
    Api = Context().CreateApi();
    Municipal = std::make_unique<TBdoMunicipalApi>(Api.get());
    Packaging = std::make_unique<TBdoPackagingRepository>(Repo.get());
    Keo.KeoId = QString::fromStdString(Cards.AddKeo(
        {{"Year", 2026}, {"CardNumber", "KEO/2026/7"}, {"WasteCodeId", 150101}, {"WasteCode", "15 01 01"}},
        EupId));
    Keo.Year = 2026;
    Keo.CardNumber = QStringLiteral("KEO/2026/7");
    Keo.WasteCodeId = 150101;
    Keo.WasteCode = QStringLiteral("15 01 01");
    Keo.InstallationName = QStringLiteral("Linia 1");
    Keo.Activities = {bkeGenerating};
    Keok = NewKeok(2026);
    Keok.KeokId = QStringLiteral("5e000000-0000-4000-8000-000000000001");
    Keok.CardNumber = QStringLiteral("KEOK/2026/1");
    Keok.WasteCodeId = 200301;
    Keok.WasteCode = QStringLiteral("20 03 01");
    Messages.Product = QStringLiteral("VYX_WASTRIX");
    Messages.Connection = [this] { return &Session.Database->Connection(); };
    Messages.UserId = Admin.Id;
  }
  void TearDown() override {
    TAppMdi::FreeAll();
    TAppMdi::Finalize();
    Lock.reset();
    TWastrixProgramApp::ReleaseSession(Session);
    ResetWindows();
  }

  static void ResetWindows() {
    CodeFormStatusHook = {};
    SetWindowScale(100, false);
    SetAppMainWindow(nullptr);
    SetThemeMode(tmLight, false);
  }

  // The program's database: a SQLite file as the first-run choice leaves it.
  TDbConnectionParams ProgramDatabase() {
    return TProgramFiles::SqliteConnection(QStringLiteral("Testowa"), Dir.File(QStringLiteral("program.db")));
  }

  // The administrator's flags as stored, as the program's windows ask them.
  TAdministratorCheck AdminCheck() { return TAdministratorCheck::StoredUser(Session.Users.get(), Admin.Id); }

  TBdoKpo Kpo() const {
    TBdoKpo kpo;
    NewKpo(kpo, bcrSender);
    kpo.KpoId = QStringLiteral("6b700000-0000-4000-8000-000000000001");
    kpo.CardNumber = QStringLiteral("KPO/2026/1");
    kpo.ReceiverCompanyId = Q(ReceiverId);
    kpo.ReceiverEupId = Q(ReceiverEupId);
    kpo.ReceiverName = QStringLiteral("Odzysk Recykling S.A. - Sortownia");
    kpo.CarrierCompanyId = Q(CarrierId);
    kpo.CarrierName = QStringLiteral("Odzysk Transport");
    kpo.WasteCodeId = 150101;
    kpo.WasteCode = QStringLiteral("15 01 01");
    kpo.WasteMass = 1.5;
    kpo.PlannedTransportTime = QDateTime(QDate(2026, 3, 12), QTime(8, 30));
    return kpo;
  }
  TBdoKpok Kpok() const {
    TBdoKpok kpok = NewKpok(bksTransfer, bcrSender);
    kpok.KpokId = QStringLiteral("6c700000-0000-4000-8000-000000000001");
    kpok.ReceiverCompanyId = Q(ReceiverId);
    kpok.ReceiverEupId = Q(ReceiverEupId);
    kpok.CarrierCompanyId = Q(CarrierId);
    kpok.WasteCodeId = 200301;
    kpok.WasteCode = QStringLiteral("20 03 01");
    kpok.WasteMass = 2.5;
    return kpok;
  }

  // A field the user can type into: a number or date edit before a text.
  static QLineEdit* TypingField(TAppCodeForm* form) {
    QLineEdit* text = nullptr;
    for (QLineEdit* edit : WindowWidgets<QLineEdit>(form)) {
      if (!edit->isVisible() || !edit->isEnabled() || edit->isReadOnly() ||
          edit->focusPolicy() == Qt::NoFocus)
        continue;
      if (qobject_cast<TAppNumberEdit*>(edit) || qobject_cast<TAppDateEdit*>(edit))
        return edit;
      if (!text && !qobject_cast<QComboBox*>(edit->parentWidget()))
        text = edit;
    }
    return text;
  }

  static QString RefusedText(QLineEdit* edit) {
    if (qobject_cast<TAppNumberEdit*>(edit))
      return QStringLiteral("3,25 Mg");
    if (auto* date = qobject_cast<TAppDateEdit*>(edit))
      return date->ShowTime() ? QStringLiteral("29.03.2026 02:30") : QStringLiteral("31.02.2026");
    return QStringLiteral("Zmieniony tekst");
  }

  TWastrixProgramSession Session;
  TUser Admin;
  std::unique_ptr<TUserSessionLock> Lock;
  std::unique_ptr<TBdoApi> Api;
  std::unique_ptr<TBdoMunicipalApi> Municipal;
  std::unique_ptr<TBdoPackagingRepository> Packaging;
  TFakeBdoCards Cards{Server};
  TBdoKeo Keo;
  TBdoKeok Keok;
  TAppMessageSettings Messages;
};

// Every class built on the code-form framework, in app/, cards/, dbadmin/ and
// reports/; a window with modes is here in each mode that builds other fields.
const std::vector<TWindowFactory>& AllFactories() {
  using W = WindowTable;
  static const std::vector<TWindowFactory> all = {
      {"login", [](W&) { return static_cast<TAppCodeForm*>(new TfrmLogin); }},
      {"company",
       [](W& t) {
         auto* form = new TfrmCompany;
         TCompany company;
         InitCompany(company, ckBusiness);
         form->Initialize(company, t.Session.Companies.get());
         form->SetAdministratorCheck(t.AdminCheck());
         return static_cast<TAppCodeForm*>(form);
       }},
      {"company choice",
       [](W& t) {
         auto* form = new TfrmCompanySelect;
         form->SetAdministratorCheck(t.AdminCheck());
         form->Initialize(t.Session.Companies.get(), 0);
         return static_cast<TAppCodeForm*>(form);
       }},
      {"program settings",
       [](W& t) {
         auto* form = new TfrmProgramSettings;
         TProgramSettingsOptions options;
         options.Parameters = t.Session.Parameters.get();
         options.ConnectionParams = t.Session.ConnectionParams;
         options.CanEditBackup = options.WhiteList = options.CanEditWhiteList = true;
         options.Registries = options.CanEditRegistries = true;
         options.AdministratorCheck = t.AdminCheck();
         form->Initialize(options);
         return static_cast<TAppCodeForm*>(form);
       }},
      {"users",
       [](W& t) {
         auto* form = new TfrmUsers;
         form->Initialize(t.Session.Users.get(), t.Admin);
         form->SetAdministratorCheck(t.AdminCheck());
         return static_cast<TAppCodeForm*>(form);
       }},
      {"user",
       [](W& t) {
         auto* form = new TfrmUser;
         form->SetRepository(t.Session.Users.get());
         form->SetCurrentUserId(t.Admin.Id);
         form->SetAdministratorCheck(t.AdminCheck());
         TUser user;
         InitUser(user);
         form->LoadUser(user);
         return static_cast<TAppCodeForm*>(form);
       }},
      {"user permission",
       [](W& t) {
         auto* form = new TfrmUserPermission;
         form->SetAdministratorCheck(t.AdminCheck());
         TAppFunction function{QStringLiteral("BDO"), QStringLiteral("Karty"), QStringLiteral("BDO"),
                               TUserPermissions{upView, upAdd, upEdit, upDelete, upSend, upReceive}};
         form->LoadPermissions(function, {upView}, QStringLiteral("jan"), false);
         return static_cast<TAppCodeForm*>(form);
       }},
      {"user roles",
       [](W& t) {
         auto* form = new TfrmUserRoles(nullptr, t.Session.Users.get(), t.Admin);
         form->SetAdministratorCheck(t.AdminCheck());
         return static_cast<TAppCodeForm*>(form);
       }},
      {"user role",
       [](W& t) {
         TUserRole role;
         InitRole(role);
         role.Name = QStringLiteral("Magazyn");
         auto* form = new TfrmUserRole(nullptr, t.Session.Users.get(), role, true);
         form->MayEdit = t.AdminCheck();
         return static_cast<TAppCodeForm*>(form);
       },
       false},
      {"user sessions",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmUserSessions(nullptr, t.Lock.get(), t.Admin, t.AdminCheck()));
       }},
      {"messages",
       [](W& t) { return static_cast<TAppCodeForm*>(new TfrmAppMessages(nullptr, t.Messages, 0)); }},
      {"connections",
       [](W& t) {
         // A server named longer than its field shows.
         TDbConnectionParams server;
         server.Name = QStringLiteral("Wastrix - baza na serwerze firmy");
         server.Provider = QStringLiteral("SQL Server");
         server.Server = QStringLiteral("localhost\\SQLEXPRESS2022-WASTRIX-ODPADY");
         server.Database = QStringLiteral("WASTRIX_BAZA_ODPADOW_FIRMY");
         const QString list = t.Dir.File(QStringLiteral("Polaczenia.dat"));
         TProgramFiles::WriteList(list, {server, t.ProgramDatabase()});
         auto* form = new TfrmDbConnection;
         form->SetAdministratorCheck(t.AdminCheck());
         form->LoadFromFile(list);
         return static_cast<TAppCodeForm*>(form);
       }},
      {"backup",
       [](W& t) {
         auto* form = new TfrmDbBackup;
         form->AdministratorCheck = t.AdminCheck();
         form->LoadDatabase(t.Session.ConnectionParams);
         return static_cast<TAppCodeForm*>(form);
       }},
      {"automatic backup", [](W&) { return static_cast<TAppCodeForm*>(new TfrmDbAutoBackup); }},
      {"KPO list",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKpoList(nullptr, t.Context(), QDate(2026, 3, 10), true));
       }},
      {"KPO card",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKpo(nullptr, t.Context(), t.Api.get(), t.Kpo(), kfmPlanned));
       }},
      {"KPO card approved",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKpo(nullptr, t.Context(), t.Api.get(), t.Kpo(), kfmApproved));
       }},
      {"KPO card of the carrier",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKpo(nullptr, t.Context(), t.Api.get(), t.Kpo(), kfmCarrier));
       }},
      {"KPO decision, receive",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKpoAction(nullptr, t.Context(), t.Api.get(), t.Kpo(), bkaConfirmReceive));
       }},
      {"KPO decision, reject",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKpoAction(nullptr, t.Context(), t.Api.get(), t.Kpo(), bkaReject));
       }},
      {"KPO decision, withdraw",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKpoAction(nullptr, t.Context(), t.Api.get(), t.Kpo(), bkaWithdraw));
       }},
      {"KPOK list",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKpokList(nullptr, t.Context(), QDate(2026, 3, 10), true));
       }},
      {"KPOK card",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKpok(nullptr, t.Context(), t.Municipal.get(), t.Kpok(), kkmPlanned));
       }},
      {"KPOK card in transport",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKpok(nullptr, t.Context(), t.Municipal.get(), t.Kpok(), kkmTransport));
       }},
      {"KEO list",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKeoList(nullptr, t.Context(), QDate(2026, 3, 10), true));
       }},
      {"KEO card",
       [](W& t) {
         return static_cast<TAppCodeForm*>(new TfrmBdoKeoCard(nullptr, t.Context(), t.Api.get(), t.Keo));
       }},
      {"KEO entry, generated",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKeoEntry(nullptr, t.Context(), t.Api.get(), t.Keo, kemGenerated, TBdoKeoGenerated()));
       }},
      {"KEO entry, forwarded",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKeoEntry(nullptr, t.Context(), t.Api.get(), t.Keo, kemForwarded, TBdoKeoGenerated()));
       }},
      {"KEO entry, excavated",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKeoEntry(nullptr, t.Context(), t.Api.get(), t.Keo, TBdoKeoExcavated()));
       }},
      {"KEO receipt, collected",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKeoReceive(nullptr, t.Context(), t.Api.get(), t.Keo, krmCollected));
       }},
      {"KEO receipt, treated",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKeoReceive(nullptr, t.Context(), t.Api.get(), t.Keo, krmTreated));
       }},
      {"KEOK list",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKeokList(nullptr, t.Context(), QDate(2026, 3, 10), true));
       }},
      {"KEOK card",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKeokCard(nullptr, t.Context(), t.Municipal.get(), t.Keok));
       }},
      {"KEOK entry, collected",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKeokEntry(nullptr, t.Context(), t.Municipal.get(), t.Keok, kekCollected));
       }},
      {"KEOK entry, received",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKeokEntry(nullptr, t.Context(), t.Municipal.get(), t.Keok, kekReceived));
       }},
      {"KEOK entry, transferred",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKeokEntry(nullptr, t.Context(), t.Municipal.get(), t.Keok, kekTransferred));
       }},
      {"KEOK entry, processed",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoKeokEntry(nullptr, t.Context(), t.Municipal.get(), t.Keok, kekProcessed));
       }},
      {"register settings",
       [](W& t) { return static_cast<TAppCodeForm*>(new TfrmBdoSettings(nullptr, t.Context())); }},
      {"waste code choice",
       [](W& t) {
         return static_cast<TAppCodeForm*>(new TfrmBdoWasteCodePick(nullptr, t.Context(), QString(), true));
       }},
      {"company choice of the register",
       [](W& t) {
         return static_cast<TAppCodeForm*>(new TfrmBdoCompanyPick(nullptr, t.Context(), true, QString()));
       }},
      {"commune choice",
       [](W& t) {
         return static_cast<TAppCodeForm*>(new TfrmBdoCommunePick(nullptr, t.Context(), QString()));
       }},
      {"annual reports",
       [](W& t) {
         return static_cast<TAppCodeForm*>(new TfrmBdoReport(nullptr, t.Context(), QDate(2026, 3, 10)));
       }},
      {"packaging",
       [](W& t) {
         return static_cast<TAppCodeForm*>(new TfrmBdoPackaging(nullptr, t.Context(), QDate(2026, 3, 10)));
       }},
      {"packaging entry",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoPackagingEntry(nullptr, t.Context(), t.Packaging.get(), pemEntry, {}, {}, {}));
       }},
      {"packaging recycling",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoPackagingEntry(nullptr, t.Context(), t.Packaging.get(), pemRecycling, {}, {}, {}));
       }},
      {"packaging rate",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             new TfrmBdoPackagingEntry(nullptr, t.Context(), t.Packaging.get(), pemRate, {}, {}, {}));
       }},
      {"bag entry",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             TfrmBdoPackagingEntry::CreateBag(nullptr, t.Context(), t.Packaging.get(), {}));
       }},
      {"bag rate",
       [](W& t) {
         return static_cast<TAppCodeForm*>(
             TfrmBdoPackagingEntry::CreateBagRate(nullptr, t.Context(), t.Packaging.get(), {}, true));
       }},
  };
  return all;
}

enum TPlace { plWindow, plTab };

} // namespace

TEST_F(WindowTable, EveryWindowFreedWhileShownWithARefusedValueInItsFocusedEdit) {
  QWidget main;
  auto* layout = new QVBoxLayout(&main);
  layout->addWidget(new TAppTabHost, 1);
  auto* status = new TAppStatusBar;
  status->AddPane(280);
  layout->addWidget(status);
  main.resize(1200, 800);
  for (const int scale : {100, 150})
    for (const TPlace place : {plWindow, plTab})
      for (const TWindowFactory& factory : AllFactories()) {
        SCOPED_TRACE(testing::Message() << factory.Name << " at " << scale << " %"
                                        << (place == plTab ? " in a tab" : " as a window"));
        SetWindowScale(scale, false);
        TestKit::TModalScript script;
        TAppCodeForm* form = nullptr;
        if (place == plWindow) {
          SetAppMainWindow(nullptr);
          form = factory.Make(*this);
          TAppMdi::RegisterWindow(QStringLiteral("OKNO"), form);
          form->show();
        } else {
          SetAppMainWindow(&main);
          TAppMdi::Initialize(&main);
          main.show();
          TAppMdi::Open(QStringLiteral("OKNO"), [&] { return form = factory.Make(*this); });
        }
        ASSERT_NE(form, nullptr);
        form->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form->window()));
        if (QLineEdit* edit = TypingField(form)) {
          edit->setFocus();
          edit->selectAll();
          QTest::keyClicks(edit, RefusedText(edit));
          // A number or date edit refuses the text; a text edit gets the
          // error of a check about it.
          if (form->CommitEdits())
            form->SetFieldError(edit, QStringLiteral("Pole wymaga poprawy."));
          EXPECT_EQ(QApplication::focusWidget(), edit);
          EXPECT_TRUE(form->StatusIsError());
        }
        TAppMdi::FreeAll();
        QCoreApplication::processEvents();
        EXPECT_EQ(TAppMdi::WindowCount(), 0);
        EXPECT_EQ(script.Unexpected(), 0);
        TAppMdi::Finalize();
      }
}

TEST_F(WindowTable, EveryWindowClosesWithEscWithoutAQuestionAfterItsListsWereOnlyShownAnotherWay) {
  for (const TWindowFactory& factory : AllFactories()) {
    SCOPED_TRACE(factory.Name);
    std::unique_ptr<TAppCodeForm> form(factory.Make(*this));
    ASSERT_TRUE(TestKit::ShowActive(form.get()));
    FormUser::SortLists(form.get());
    FormUser::SearchLists(form.get(), QStringLiteral("a"));
    FormUser::GroupLists(form.get());
    QCoreApplication::processEvents();
    TestKit::TModalScript script;
    QWidget* target = form.get();
    if (const QList<TAppGrid*> grids = FormUser::ShownGrids(form.get()); !grids.isEmpty())
      target = grids.first()->View();
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_EQ(script.Unexpected(), 0);
    EXPECT_TRUE(script.Dialogs().isEmpty());
    EXPECT_EQ(form->isVisible(), !factory.EscCloses);
  }
}

// Enter, the keypad's Enter and Space on a focused button of a window's
// footer or body run that button and no other: the default button answers
// Enter only while the focus is not on a button. The buttons' commands are
// taken off them, so that only which button fired is seen, and the window
// stays.
TEST_F(WindowTable, EnterOnAFocusedButtonRunsThatButtonAndNoOther) {
  struct TKey {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    const char* Name;
  };
  const TKey keys[] = {{Qt::Key_Return, Qt::NoModifier, "Enter"},
                       {Qt::Key_Enter, Qt::KeypadModifier, "keypad Enter"},
                       {Qt::Key_Space, Qt::NoModifier, "Space"}};
  for (const TWindowFactory& factory : AllFactories()) {
    SCOPED_TRACE(factory.Name);
    std::unique_ptr<TAppCodeForm> form(factory.Make(*this));
    ASSERT_TRUE(TestKit::ShowActive(form.get()));
    QStringList fired;
    QList<QPushButton*> buttons;
    for (QPushButton* button : WindowWidgets<QPushButton>(form.get())) {
      if (!button->isVisible() || !button->isEnabled() || !(button->focusPolicy() & Qt::TabFocus) ||
          button->menu())
        continue;
      buttons << button;
      const QString name = button->text().isEmpty() ? button->objectName() : button->text();
      QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
      QObject::connect(button, &QAbstractButton::clicked, form.get(), [&fired, name] { fired << name; });
    }
    EXPECT_FALSE(buttons.isEmpty());
    TestKit::TModalScript script;
    for (const TKey& key : keys)
      for (QPushButton* button : buttons) {
        const QString name = button->text().isEmpty() ? button->objectName() : button->text();
        SCOPED_TRACE(testing::Message() << key.Name << " on \"" << name.toStdString() << "\"");
        fired.clear();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button);
        QTest::keyClick(button, key.Key, key.Modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(fired, QStringList{name});
        EXPECT_TRUE(form->isVisible());
      }
    EXPECT_EQ(script.Unexpected(), 0);
  }
}

// A window whose content cannot use more room than it got cannot be resized:
// a window manager draws no resize handle along its bottom, a strip that
// reads as an empty status bar. A window with a list or a memo stays
// sizeable. Both at 100 % and at 150 %, after a change of the scale too.
TEST_F(WindowTable, AWindowWithNothingToStretchHasNoResizeHandleAndOneWithAListKeepsIt) {
  const auto check = [](TAppCodeForm* form) {
    const bool stretches = TAppFormFit::HasStretchableContent(form);
    EXPECT_EQ(form->minimumSize() == form->maximumSize(), !stretches)
        << form->minimumWidth() << "x" << form->minimumHeight() << " to " << form->maximumWidth() << "x"
        << form->maximumHeight();
    if (!stretches) {
      EXPECT_EQ(form->size(), form->minimumSize());
    }
  };
  for (const int scale : {100, 150})
    for (const TWindowFactory& factory : AllFactories()) {
      SCOPED_TRACE(testing::Message() << factory.Name << " at " << scale << " %");
      SetWindowScale(scale, false);
      std::unique_ptr<TAppCodeForm> form(factory.Make(*this));
      ASSERT_TRUE(TestKit::ShowActive(form.get()));
      check(form.get());
      SetWindowScale(scale == 100 ? 150 : 100, false);
      QCoreApplication::processEvents();
      SCOPED_TRACE("after a change of the scale");
      check(form.get());
    }
}

namespace {

const QChar Ellipsis(0x2026);

// Where a widget is cut at the side by a widget it lies in (the body's view
// port, a group, the window); empty when it lies whole between their sides.
QString CutSideways(QWidget* widget, QWidget* form) {
  for (QWidget* outer = widget->parentWidget(); outer; outer = outer->parentWidget()) {
    const QRect at(widget->mapTo(outer, QPoint(0, 0)), widget->size());
    if (at.left() < 0 || at.right() > outer->width() - 1)
      return QString::fromLatin1(outer->metaObject()->className()) + QLatin1Char(' ') + outer->objectName();
    if (outer == form)
      break;
  }
  return QString();
}

QString Named(const QWidget* widget, const QString& text) {
  return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" \"") + text +
         QLatin1Char('"');
}

// What the user cannot read whole on the window's shown page: a cut text
// without an ellipsis, a control cut at the side, a body or list scrolling
// sideways.
QStringList UnreadableParts(TAppCodeForm* form) {
  QStringList found;
  for (TAppScrollBox* box : WindowWidgets<TAppScrollBox>(form))
    if (box->isVisible() && box->horizontalScrollBar()->isVisible())
      found << QStringLiteral("the body scrolls sideways: ") + box->objectName();
  for (QTableView* grid : WindowWidgets<QTableView>(form)) {
    if (!grid->isVisible())
      continue;
    if (grid->horizontalHeader()->length() > grid->viewport()->width() ||
        grid->horizontalScrollBar()->isVisible())
      found << QStringLiteral("the list's columns run past its view: %1 of %2 px")
                   .arg(grid->horizontalHeader()->length())
                   .arg(grid->viewport()->width());
  }
  for (QLabel* label : WindowWidgets<QLabel>(form)) {
    if (!label->isVisible() || label->text().isEmpty() || label->textFormat() == Qt::RichText ||
        Qt::mightBeRichText(label->text()))
      continue;
    const QString side = CutSideways(label, form);
    if (!side.isEmpty())
      found << Named(label, label->text()) + QStringLiteral(" cut at the side of ") + side;
    auto* own = qobject_cast<TAppLabel*>(label);
    if (own && own->IsTextCut()) {
      if (!own->ShownText().endsWith(Ellipsis))
        found << Named(label, own->ShownText()) + QStringLiteral(" cut without an ellipsis");
    } else if (!label->wordWrap()) {
      const int text = label->fontMetrics().horizontalAdvance(StripAccelerator(label->text()));
      if (text > label->contentsRect().width())
        found << Named(label, label->text()) +
                     QStringLiteral(" cut: %1 of %2 px").arg(label->contentsRect().width()).arg(text);
    }
  }
  for (QAbstractButton* button : WindowWidgets<QAbstractButton>(form)) {
    if (!button->isVisible() || button->text().isEmpty() || !qobject_cast<QWidget*>(button->parent()))
      continue;
    if (qobject_cast<QTabBar*>(button->parentWidget()))
      continue;
    const QString side = CutSideways(button, form);
    if (!side.isEmpty())
      found << Named(button, button->text()) + QStringLiteral(" cut at the side of ") + side;
    if (button->width() < button->sizeHint().width())
      found << Named(button, button->text()) +
                   QStringLiteral(" cut: %1 of %2 px").arg(button->width()).arg(button->sizeHint().width());
  }
  for (QWidget* field : WindowWidgets<QWidget>(form)) {
    if (!field->isVisible() || !(qobject_cast<QLineEdit*>(field) || qobject_cast<QComboBox*>(field)))
      continue;
    if (const QString side = CutSideways(field, form); !side.isEmpty())
      found << QString::fromLatin1(field->metaObject()->className()) +
                   QStringLiteral(" cut at the side of ") + side;
  }
  return found;
}

// What `look` finds on the window's shown page and on every page of its tabs,
// each found once.
QStringList OnEveryPage(TAppCodeForm* form, const std::function<QStringList(TAppCodeForm*)>& look) {
  QStringList found = look(form);
  for (QTabWidget* tabs : WindowWidgets<QTabWidget>(form)) {
    if (!tabs->isVisible())
      continue;
    for (int page = 0; page < tabs->count(); ++page) {
      if (!tabs->isTabVisible(page))
        continue;
      tabs->setCurrentIndex(page);
      QCoreApplication::processEvents();
      for (const QString& part : look(form))
        found << tabs->tabText(page) + QStringLiteral(": ") + part;
    }
  }
  found.removeDuplicates();
  return found;
}

} // namespace

// At 150 % on a 1400 x 900 screen no window's body scrolls sideways, its
// lists' columns stand within their views, and every text is whole or ends in
// an ellipsis, on every page of its tabs.
TEST_F(WindowTable, EveryWindowAt150PercentShowsItsTextsWholeOrEllipsedWithoutScrollingSideways) {
  TOffscreenScreens screens({QRect(0, 0, 1400, 900)});
  SetWindowScale(150, false);
  for (const TWindowFactory& factory : AllFactories()) {
    SCOPED_TRACE(factory.Name);
    std::unique_ptr<TAppCodeForm> form(factory.Make(*this));
    ASSERT_TRUE(TestKit::ShowActive(form.get()));
    const QStringList found = OnEveryPage(form.get(), UnreadableParts);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
  }
}

// A field the window filled in code shows the start of its text, not its
// end, where the text is longer than the field: at 150 % on a 1400 x 900
// screen, on every page of every window.
TEST_F(WindowTable, EveryFieldFilledLongerThanItShowsShowsItsStart) {
  TOffscreenScreens screens({QRect(0, 0, 1400, 900)});
  SetWindowScale(150, false);
  int longFields = 0;
  const auto hiddenStarts = [&longFields](TAppCodeForm* form) {
    QStringList found;
    for (QLineEdit* edit : WindowWidgets<QLineEdit>(form)) {
      if (!edit->isVisible() || edit->echoMode() != QLineEdit::Normal)
        continue;
      // A text field has room for a dozen characters.
      if (!qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) && !qobject_cast<TAppNumberEdit*>(edit) &&
          !qobject_cast<TAppDateEdit*>(edit) && edit->width() < 12 * edit->fontMetrics().averageCharWidth())
        found << QStringLiteral("a field %1 px wide").arg(edit->width()) + QLatin1Char(' ') +
                     edit->objectName() + QLatin1Char(' ') +
                     QString::fromLatin1(edit->parentWidget()->metaObject()->className());
      const QRect room = edit->contentsRect();
      if (edit->fontMetrics().horizontalAdvance(edit->text()) + 8 <= room.width())
        continue;
      ++longFields;
      const int shownFirst = edit->cursorPositionAt(QPoint(room.left() + 4, room.center().y()));
      if (shownFirst != 0)
        found << QStringLiteral("\"%1\" shown from character %2").arg(edit->text()).arg(shownFirst);
    }
    return found;
  };
  for (const TWindowFactory& factory : AllFactories()) {
    SCOPED_TRACE(factory.Name);
    std::unique_ptr<TAppCodeForm> form(factory.Make(*this));
    ASSERT_TRUE(TestKit::ShowActive(form.get()));
    const QStringList found = OnEveryPage(form.get(), hiddenStarts);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
  }
  // The windows above hold such fields: the backup folder, the server.
  EXPECT_GT(longFields, 0);
}

// The annual report's summary of section XI, long with large masses, stands
// whole at 150 % on a 1400 x 900 screen once the user recalculated it.
TEST_F(WindowTable, TheAnnualReportsSummaryLineStandsWholeAt150Percent) {
  TOffscreenScreens screens({QRect(0, 0, 1400, 900)});
  SetWindowScale(150, false);
  const std::pair<const char*, int> codes[] = {{"15 01 02", 150102}, {"20 03 01", 200301}};
  for (const auto& [code, id] : codes) {
    TBdoKeoGenerated entry;
    entry.KeoId = QString::fromStdString(Cards.AddKeo({{"Year", 2025},
                                                       {"CardNumber", std::string("KEO/2025/") + code},
                                                       {"WasteCodeId", id},
                                                       {"WasteCode", code},
                                                       {"IsWasteGenerating", true}},
                                                      EupId));
    entry.ManufactureDate = QDateTime(QDate(2025, 6, 1), QTime(0, 0));
    entry.MassInstallation = 12345.6789;
    entry.MassExcludingInstallation = 98765.4321;
    entry.InstallationName = QStringLiteral("Linia 1");
    Api->CreateKeoGenerated(entry);
  }
  TfrmBdoReport form(nullptr, Context(), QDate(2026, 3, 10));
  ASSERT_TRUE(TestKit::ShowActive(&form));
  QTest::mouseClick(form.FRecalcButton, Qt::LeftButton);
  ASSERT_TRUE(TestKit::DrainEvents());
  ASSERT_TRUE(form.FSumLabel->text().startsWith(u"Odpady wytworzone w instalacji: 24"))
      << form.FSumLabel->text().toStdString();
  // The user looks at the page of the lines.
  for (QTabWidget* tabs : WindowWidgets<QTabWidget>(&form))
    for (int page = 0; page < tabs->count(); ++page)
      if (tabs->widget(page)->isAncestorOf(form.FSumLabel))
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(page).center());
  ASSERT_TRUE(TestKit::DrainEvents());
  EXPECT_TRUE(form.FSumLabel->isVisible());
  EXPECT_FALSE(form.FSumLabel->IsTextCut()) << form.FSumLabel->ShownText().toStdString();
  const QStringList found = UnreadableParts(&form);
  EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace WASTRIX_TEST_UNIT
