// Every window of the program built through the code-form framework, from a
// table of their factories: shown at 100 % and 150 %, given a refused value
// in a focused edit and freed while shown, as the program frees its windows
// when the session is taken over; and closed with Esc after the user only
// sorted, searched and grouped its lists. Under the sanitizers a handler
// running on a window being destroyed reads freed memory and fails the run.

#include "UiTestKit.h"

#include "../app/AppTestKit.h"

#include "FocusUserKit.h"
#include "FormUserKit.h"
#include "uAppFormFit.h"
#include "uAppMdi.h"
#include "uAppMessagesForm.h"
#include "uAppRibbon.h"
#include "uAppWindowState.h"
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
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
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

// Values that tell a list's rows apart or count: card numbers and codes,
// the numbers of companies and places, every date and number.
bool TellsRowsApart(const QString& caption, const QString& value) {
  static const QStringList captions = {QStringLiteral("Numer karty"),   QStringLiteral("Kod odpadu"),
                                       QStringLiteral("Kod"),           QStringLiteral("Karta"),
                                       QStringLiteral("Karta KPO"),     QStringLiteral("Karta KPOK"),
                                       QStringLiteral("NIP"),           QStringLiteral("Numer BDO"),
                                       QStringLiteral("Numer miejsca"), QStringLiteral("TERYT")};
  static const QRegularExpression number(QStringLiteral(R"(^[-+]?\d[\d .,:]*$)"));
  return captions.contains(caption) || number.match(value).hasMatch();
}

QString Caption(const QTableView* grid, int column) {
  return grid->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// The width a list's cell needs to show a text whole.
int NeededWidth(const QTableView* grid, const QString& text) {
  const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
  return grid->fontMetrics().horizontalAdvance(text) + margin;
}

// The shown values of a list's column.
QStringList ShownValues(const QTableView* grid, int column) {
  QStringList values;
  for (int row = 0; row < std::min(grid->model()->rowCount(), 50); ++row)
    if (const QString value = grid->model()->index(row, column).data().toString(); !value.isEmpty())
      values << value;
  return values;
}

// A column of free text, wider than the first characters of its values,
// while the list scrolls sideways: it gave the others no room.
QStringList WideTextColumns(const QTableView* grid) {
  QStringList found;
  const QHeaderView* header = grid->horizontalHeader();
  for (int c = 0; c < header->count(); ++c) {
    if (header->isSectionHidden(c))
      continue;
    const QStringList values = ShownValues(grid, c);
    if (std::any_of(values.begin(), values.end(),
                    [&](const QString& value) { return TellsRowsApart(Caption(grid, c), value); }) ||
        TellsRowsApart(Caption(grid, c), QString()))
      continue;
    if (grid->columnWidth(c) > 20 * grid->fontMetrics().averageCharWidth())
      found << QStringLiteral("the text column \"%1\" stays %2 px wide")
                   .arg(Caption(grid, c))
                   .arg(grid->columnWidth(c));
  }
  return found;
}

// A list scrolls sideways only after its text columns gave way.
bool TextColumnsGaveWay(const QTableView* grid) { return WideTextColumns(grid).isEmpty(); }

// What the user cannot read whole on the window's shown page: a cut text
// without an ellipsis, a control cut at the side, a body or list scrolling
// sideways before its texts gave way.
QStringList UnreadableParts(TAppCodeForm* form) {
  QStringList found;
  for (TAppScrollBox* box : WindowWidgets<TAppScrollBox>(form))
    if (box->isVisible() && box->horizontalScrollBar()->isVisible())
      found << QStringLiteral("the body scrolls sideways: ") + box->objectName();
  for (QTableView* grid : WindowWidgets<QTableView>(form)) {
    if (!grid->isVisible())
      continue;
    if ((grid->horizontalHeader()->length() > grid->viewport()->width() ||
         grid->horizontalScrollBar()->isVisible()) &&
        !TextColumnsGaveWay(grid))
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

// ---------------------------------------------------------------------------
// The windows by the keyboard alone.

namespace {

// The register settings open on "Pobierz miejsca z BDO" once their keys are
// filled in (the step left to do), as their window is made to.
bool OpensOnItsNextStep(const TWindowFactory& factory) {
  return factory.Name == std::string("register settings");
}

// The stops of the shown page that show no mark of the focus, and the steps
// of the walk that go against the order the screen reads: of a walk round
// all stops exactly one step goes back, from the last stop to the first.
QStringList UnmarkedOrUnorderedStops(TAppCodeForm* form) {
  QStringList found;
  if (!FocusUser::Focus(form))
    QTest::keyClick(form, Qt::Key_Tab);
  const QList<QWidget*> stops = FocusUser::TabStops(form);
  if (stops.isEmpty())
    return {QStringLiteral("Tab reaches no control")};
  QStringList back;
  for (qsizetype i = 0; i < stops.size(); ++i) {
    if (!FocusUser::ShowsFocus(stops[i]))
      found << QStringLiteral("no mark of the focus: ") + FocusUser::Describe(stops[i]);
    const QWidget* next = stops[(i + 1) % stops.size()];
    if (stops.size() > 1 && !FocusUser::ReadsBefore(stops[i], next))
      back << FocusUser::Describe(stops[i]) + QStringLiteral(" -> ") + FocusUser::Describe(next);
  }
  if (back.size() > 1)
    found << QStringLiteral("Tab goes back: ") + back.join(QStringLiteral(", "));
  return found;
}

// The connections window looks the databases of a server row up on its
// server once the server's field is left, a lookup that here waits long for
// no server: the keyboard walks go over the row of the file database, chosen
// with the arrows in the list as a user chooses it.
void ChooseTheFileDatabaseRow(TAppCodeForm* form) {
  auto* connections = dynamic_cast<TfrmDbConnection*>(form);
  if (!connections)
    return;
  // The list may stand sorted or grouped as an earlier user left it: down
  // from its top through every line it shows.
  TAppGridView* list = connections->View();
  list->setFocus(Qt::TabFocusReason);
  QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier);
  const auto onFile = [connections] {
    return connections->Connections(connections->SelectedIndex()).Provider == QStringLiteral("SQLite");
  };
  for (int i = 0; i < 3 * connections->ConnectionCount() + 2 && !onFile(); ++i)
    QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(connections->Connections(connections->SelectedIndex()).Provider, QStringLiteral("SQLite"));
  connections->FocusFirstControl();
}

// The rows of the keyboard, each a suite of its own: they run beside the
// table's other rows.
class WindowTabOrder : public WindowTable {};
class WindowFocusAfterCommands : public WindowTable {};
class WindowEscQuestion : public WindowTable {
protected:
  // The row over every other window of the table, from the first (0) or
  // the second (1): the two halves run beside each other.
  void EscRow(std::size_t AFrom);
};
class WindowEscQuestionOther : public WindowEscQuestion {};
class WindowDefaultButton : public WindowTable {};

} // namespace

// Every window opens with the focus on a field that shows it; Tab goes
// round the stops of every page, each showing the focus when it has it, in
// the order the screen reads.
TEST_F(WindowTabOrder, EveryWindowOpensOnAFieldAndTabGoesRoundMarkedStopsInTheOrderTheScreenReads) {
  for (const TWindowFactory& factory : AllFactories()) {
    SCOPED_TRACE(factory.Name);
    std::unique_ptr<TAppCodeForm> form(factory.Make(*this));
    ASSERT_TRUE(TestKit::ShowActive(form.get()));
    QWidget* first = FocusUser::Focus(form.get());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible() && first->isEnabled()) << FocusUser::Describe(first).toStdString();
    const QList<QWidget*> widgets = WindowWidgets<QWidget>(form.get());
    const bool hasField = std::any_of(widgets.cbegin(), widgets.cend(),
                                      [](const QWidget* w) { return FocusUser::IsEditable(w); });
    if (hasField && !OpensOnItsNextStep(factory)) {
      EXPECT_TRUE(FocusUser::IsEditable(first)) << FocusUser::Describe(first).toStdString();
    }
    EXPECT_TRUE(FocusUser::ShowsFocus(first)) << FocusUser::Describe(first).toStdString();
    ChooseTheFileDatabaseRow(form.get());
    const QStringList found = OnEveryPage(form.get(), UnmarkedOrUnorderedStops);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
  }
}

// A command run from the keyboard leaves the focus on a shown, enabled
// control of the window: after every button of the footer that keeps the
// window open, whatever the command did (a refused save, a question, a
// button disabled).
TEST_F(WindowFocusAfterCommands, AfterEachCommandOfTheFooterTheFocusStandsOnAShownEnabledControl) {
  for (const TWindowFactory& factory : AllFactories()) {
    SCOPED_TRACE(factory.Name);
    std::unique_ptr<TAppCodeForm> form(factory.Make(*this));
    ASSERT_TRUE(TestKit::ShowActive(form.get()));
    ChooseTheFileDatabaseRow(form.get());
    QList<QPointer<QPushButton>> commands;
    for (QPushButton* button : WindowWidgets<QPushButton>(form.get()))
      if (form->Footer()->isAncestorOf(button) &&
          button->property(CodeFormModalResultProperty).toInt() == mrNone)
        commands << button;
    for (const QPointer<QPushButton>& button : commands) {
      if (!button || !form->isVisible() || !button->isVisible() || !button->isEnabled())
        continue;
      SCOPED_TRACE(button->text().toStdString());
      TestKit::TModalScript script;
      button->setFocus(Qt::TabFocusReason);
      QTest::keyClick(button, Qt::Key_Space);
      ASSERT_TRUE(TestKit::DrainEvents());
      if (!form->isVisible())
        break;
      QWidget* focused = FocusUser::Focus(form.get());
      ASSERT_NE(focused, nullptr);
      EXPECT_TRUE(focused->isVisible() && focused->isEnabled()) << FocusUser::Describe(focused).toStdString();
    }
  }
}

// In every window that asks before Esc drops changes: each control that
// edits a value, changed as a user changes it, makes Esc ask (and "Nie"
// keeps the window); changed back, Esc closes without a question. On every
// page of the window.
void WindowEscQuestion::EscRow(std::size_t AFrom) {
  // The editing controls of every page of the shown window, with their
  // pages, in the same order for every copy of the window.
  const auto editingControls = [](TAppCodeForm* AForm) {
    QList<std::pair<int, QWidget*>> controls;
    QTabWidget* pages = nullptr;
    for (QTabWidget* tab : WindowWidgets<QTabWidget>(AForm))
      if (!pages && tab->isVisible())
        pages = tab;
    for (int page = 0; page < (pages ? pages->count() : 1); ++page) {
      if (pages) {
        if (!pages->isTabVisible(page))
          continue;
        pages->setCurrentIndex(page);
        QCoreApplication::processEvents();
      }
      for (QWidget* control : FocusUser::EditingControls(AForm))
        if (std::none_of(controls.cbegin(), controls.cend(),
                         [control](const auto& c) { return c.second == control; }))
          controls.append({page, control});
    }
    if (pages)
      pages->setCurrentIndex(0);
    return std::make_pair(pages, controls);
  };
  // What the window shows in its controls and its texts, but for its
  // status line.
  const auto shows = [](TAppCodeForm* AForm, const QList<std::pair<int, QWidget*>>& AControls) {
    QStringList shown;
    for (const QLabel* label : WindowWidgets<QLabel>(AForm))
      if (label != AForm->StatusLabel())
        shown << label->text();
    for (const auto& [page, control] : AControls)
      shown << FocusUser::Held(control);
    return shown;
  };
  int asking = 0;
  for (std::size_t at = AFrom; at < AllFactories().size(); at += 2) {
    const TWindowFactory& factory = AllFactories()[at];
    std::unique_ptr<TAppCodeForm> form(factory.Make(*this));
    if (!form->AsksBeforeDiscard())
      continue;
    ++asking;
    SCOPED_TRACE(factory.Name);
    // The role editor leaves Esc to its "Anuluj": its close box (Alt+F4)
    // asks as Esc does in the others.
    const auto dismiss = [&](QWidget* AControl) {
      if (factory.EscCloses)
        QTest::keyClick(AControl, Qt::Key_Escape);
      else
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
            AControl->window()->windowHandle());
    };
    // Each control in a window of its own, as the user opens it: a window
    // closed with Esc is not shown again.
    for (int i = 0;; ++i) {
      if (i > 0)
        form.reset(factory.Make(*this));
      ASSERT_TRUE(TestKit::ShowActive(form.get()));
      ChooseTheFileDatabaseRow(form.get());
      const auto [pages, controls] = editingControls(form.get());
      if (i == 0) {
        EXPECT_FALSE(controls.isEmpty());
      }
      if (i >= controls.size())
        break;
      const auto [page, control] = controls[i];
      if (pages)
        pages->setCurrentIndex(page);
      QCoreApplication::processEvents();
      if (!control->isVisible() || !control->isEnabled())
        continue;
      SCOPED_TRACE(FocusUser::Describe(control).toStdString());
      const QString held = FocusUser::Held(control);
      const QStringList before = shows(form.get(), controls);
      Qt::Key used = Qt::Key_unknown;
      FocusUser::ChangeAsUser(control, used);
      ASSERT_NE(FocusUser::Held(control), held) << "the control did not change";
      {
        TestKit::TModalScript script;
        script.Answer(dbNo);
        dismiss(control);
        QCoreApplication::processEvents();
        ASSERT_EQ(script.Dialogs().size(), 1) << "Esc asked nothing";
        EXPECT_EQ(script.Dialogs().first().Message, DiscardChangesQuestion());
        ASSERT_TRUE(form->isVisible());
      }
      ASSERT_TRUE(FocusUser::ChangeBack(control, used, held)) << FocusUser::Held(control).toStdString();
      // A change that took something else with it (the register's place
      // goes with its environment) is not undone by changing it back: the
      // window may ask.
      const bool undone = shows(form.get(), controls) == before;
      TestKit::TModalScript script;
      if (!undone)
        script.Answer(dbYes);
      dismiss(control);
      QCoreApplication::processEvents();
      if (undone) {
        EXPECT_TRUE(script.Dialogs().isEmpty()) << "Esc asked after the change was undone";
        EXPECT_EQ(script.Unexpected(), 0);
      }
      EXPECT_FALSE(form->isVisible());
    }
  }
  EXPECT_GT(asking, 0);
}

TEST_F(WindowEscQuestion, EscAsksAfterEveryEditedValueAndNotAfterItWasChangedBack) { EscRow(0); }

TEST_F(WindowEscQuestionOther, EscAsksAfterEveryEditedValueAndNotAfterItWasChangedBack) { EscRow(1); }

// A button drawn as the window's default one is the button Enter in a field
// runs, and a button that Enter does not run is not drawn so, in every
// window: not even while it has the focus.
TEST_F(WindowDefaultButton, OnlyTheButtonEnterRunsIsDrawnAsTheDefault) {
  for (const TWindowFactory& factory : AllFactories()) {
    SCOPED_TRACE(factory.Name);
    std::unique_ptr<TAppCodeForm> form(factory.Make(*this));
    ASSERT_TRUE(TestKit::ShowActive(form.get()));
    // Enter in a box to tick goes to the window; without one Enter goes to
    // the window itself, the focus in a field (a picker's search field runs
    // the choice itself).
    QWidget* field = nullptr;
    QWidget* box = nullptr;
    for (QWidget* w : WindowWidgets<QWidget>(form.get())) {
      if (!FocusUser::IsEditable(w))
        continue;
      if (!field)
        field = w;
      if (qobject_cast<QCheckBox*>(w)) {
        box = w;
        break;
      }
    }
    QStringList fired;
    QStringList drawn;
    for (QPushButton* button : WindowWidgets<QPushButton>(form.get())) {
      if (!button->isVisible())
        continue;
      const QString name = button->text();
      // QPushButton draws itself as the default button while it is one.
      if (button->isDefault())
        drawn << name;
      QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
      QObject::connect(button, &QAbstractButton::clicked, form.get(), [&fired, name] { fired << name; });
    }
    EXPECT_LE(drawn.size(), 1) << drawn.join(QStringLiteral(", ")).toStdString();
    if (field) {
      SCOPED_TRACE(FocusUser::Describe(box ? box : field).toStdString());
      TestKit::TModalScript script;
      (box ? box : field)->setFocus(Qt::TabFocusReason);
      QTest::keyClick(box ? box : static_cast<QWidget*>(form.get()), Qt::Key_Return);
      QCoreApplication::processEvents();
      EXPECT_EQ(fired, drawn);
    }
    // Nor does a button with the focus look like the default one.
    QStringList alike;
    for (QPushButton* button : WindowWidgets<QPushButton>(form.get()))
      if (form->isVisible() && button->isVisible() && button->isEnabled() &&
          !drawn.contains(button->text()) && (button->focusPolicy() & Qt::TabFocus) &&
          !FocusUser::FocusLooksApartFromDefault(button))
        alike << button->text();
    EXPECT_TRUE(alike.isEmpty()) << alike.join(QStringLiteral(", ")).toStdString();
  }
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

namespace {

// The values a list on the window's shown page cuts that tell its rows apart,
// and a list that scrolls sideways before its texts gave way.
QStringList CutValuesThatTellRowsApart(TAppCodeForm* form, int& checked) {
  QStringList found;
  for (QTableView* grid : WindowWidgets<QTableView>(form)) {
    if (!grid->isVisible())
      continue;
    const QHeaderView* header = grid->horizontalHeader();
    for (int c = 0; c < header->count(); ++c) {
      if (header->isSectionHidden(c))
        continue;
      for (const QString& value : ShownValues(grid, c))
        if (TellsRowsApart(Caption(grid, c), value) && ++checked &&
            NeededWidth(grid, value) > grid->columnWidth(c))
          found << QStringLiteral("\"%1\" of \"%2\" cut: %3 of %4 px")
                       .arg(value, Caption(grid, c))
                       .arg(grid->columnWidth(c))
                       .arg(NeededWidth(grid, value));
    }
    if (header->length() > grid->viewport()->width())
      for (const QString& wide : WideTextColumns(grid))
        found << QStringLiteral("the list scrolls sideways while ") + wide;
  }
  return found;
}

// The sums of a list's entries, written over it.
QStringList CutSums(TAppCodeForm* form) {
  QStringList found;
  for (TAppLabel* label : WindowWidgets<TAppLabel>(form))
    if (label->isVisible() && label->text().startsWith(u"Wpisów:") && label->IsTextCut())
      found << label->ShownText();
  return found;
}

} // namespace

// At 150 % on a 1400 x 900 screen the register lists show the card numbers,
// the codes, the dates and the masses whole on every page: a long text gives
// way first, and a list may scroll sideways once its texts gave way. The
// sums over the entries stand whole.
TEST_F(WindowTable, TheRegisterListsAt150PercentShowWholeTheValuesThatTellCardsApart) {
  TOffscreenScreens screens({QRect(0, 0, 1400, 900)});
  std::string firstKpo;
  for (int card = 1; card <= 3; ++card) {
    const std::string id =
        Cards.AddKpo({{"CardStatusCodeName", "Potwierdzenie transportu"},
                      {"CardNumber", "KPO/00000213/2026/" + std::to_string(card)},
                      {"SenderCompanyId", OwnCompanyId},
                      {"ReceiverCompanyId", ReceiverId},
                      {"CarrierCompanyId", CarrierId},
                      {"SenderName", "Przedsiębiorstwo Gospodarki Komunalnej Alfa sp. z o.o."},
                      {"ReceiverName", "Odzysk Recykling S.A. - Sortownia odpadów opakowaniowych"},
                      {"WasteCodeId", 150101},
                      {"WasteCode", "15 01 01"},
                      {"WasteCodeDescription", "Opakowania z papieru i tektury"},
                      {"WasteMass", 2.5},
                      {"VehicleRegNumber", "WX 12345"},
                      {"PlannedTransportTime", "2026-03-09T08:00:00+01:00"},
                      {"RealTransportTime", "2026-03-09T08:30:00+01:00"}});
    if (firstKpo.empty())
      firstKpo = id;
  }
  for (int card = 1; card <= 2; ++card)
    TBdoWindowFixture::Municipal.AddKpok(
        {{"CardNumber", "KPOK/00000031/2026/" + std::to_string(card)},
         {"CardSubtype", "RECEIVE"},
         {"CardStatusCodeName", "APPROVED"},
         {"Year", 2026},
         {"SenderCompanyId", OwnCompanyId},
         {"ReceiverCompanyId", ReceiverId},
         {"ReceiverName", "Regionalna Instalacja Przetwarzania Odpadów Komunalnych"},
         {"WasteCodeId", 200301},
         {"WasteCode", "20 03 01"},
         {"WasteMass", 4.0},
         {"PlannedTransportTime", "2026-03-09T08:00:00+01:00"}});
  TBdoWindowFixture::Municipal.AddKeok({{"Year", 2026},
                                        {"CardNumber", "KEOK/00000031/2026"},
                                        {"WasteCodeId", 200301},
                                        {"WasteCode", "20 03 01"},
                                        {"IsWasteCollecting", true},
                                        {"WasteOriginTerytId", "1261011"},
                                        {"InitialWasteMass", 1.25}},
                                       EupId);
  for (int day = 1; day <= 2; ++day) {
    TBdoKeoGenerated generated;
    generated.KeoId = Keo.KeoId;
    generated.ManufactureDate = QDateTime(QDate(2026, 3, day), QTime(0, 0));
    generated.MassInstallation = 1.25;
    generated.MassExcludingInstallation = 0.5;
    generated.InstallationName = QStringLiteral("Linia 2");
    Api->CreateKeoGenerated(generated);
  }
  TBdoKeoForwarded forwarded;
  forwarded.KeoId = Keo.KeoId;
  forwarded.KpoId = QString::fromStdString(firstKpo);
  forwarded.KpoCardNumber = QStringLiteral("KPO/00000213/2026/1");
  forwarded.WasteMass = 1.75;
  forwarded.TransportDate = QDateTime(QDate(2026, 3, 9), QTime(8, 30));
  Api->CreateKeoForwarded(forwarded);
  SetWindowScale(150, false);
  int lists = 0;
  for (const TWindowFactory& factory : AllFactories()) {
    if (!QString::fromLatin1(factory.Name).endsWith(u" list"))
      continue;
    SCOPED_TRACE(factory.Name);
    ++lists;
    std::unique_ptr<TAppCodeForm> form(factory.Make(*this));
    ASSERT_TRUE(TestKit::ShowActive(form.get()));
    ASSERT_TRUE(TestKit::DrainEvents());
    int checked = 0;
    const QStringList found = OnEveryPage(form.get(), [&checked](TAppCodeForm* shown) {
      return CutValuesThatTellRowsApart(shown, checked) + CutSums(shown);
    });
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
    // Each list has its cards, the KEO list its entries.
    EXPECT_GT(checked, 0);
  }
  EXPECT_EQ(lists, 4);
}

// At 150 % on a 1400 x 900 screen the users list shows its captions and
// values whole: the empty "Role" gives its room to the ones that hold more.
TEST_F(WindowTable, TheUsersListAt150PercentShowsItsCaptionsAndValuesWhole) {
  TOffscreenScreens screens({QRect(0, 0, 1400, 900)});
  Session.Users->StampLogin(Admin.Id);
  SetWindowScale(150, false);
  TfrmUsers form;
  form.Initialize(Session.Users.get(), Admin);
  form.SetCompanies({{1, QStringLiteral("Alfa"), QStringLiteral("1234563218")},
                     {2, QStringLiteral("Beta"), QStringLiteral("5260250274")}});
  ASSERT_TRUE(TestKit::ShowActive(&form));
  ASSERT_TRUE(TestKit::DrainEvents());
  QStringList found;
  int shown = 0;
  for (QTableView* grid : WindowWidgets<QTableView>(&form)) {
    if (!grid->isVisible())
      continue;
    const QHeaderView* header = grid->horizontalHeader();
    for (int c = 0; c < header->count(); ++c) {
      if (header->isSectionHidden(c))
        continue;
      const QString caption = Caption(grid, c);
      if (header->sectionSizeHint(c) > grid->columnWidth(c))
        found << QStringLiteral("caption \"%1\" cut: %2 of %3 px")
                     .arg(caption)
                     .arg(grid->columnWidth(c))
                     .arg(header->sectionSizeHint(c));
      for (const QString& value : ShownValues(grid, c)) {
        ++shown;
        if (NeededWidth(grid, value) > grid->columnWidth(c))
          found << QStringLiteral("\"%1\" of \"%2\" cut: %3 of %4 px")
                       .arg(value, caption)
                       .arg(grid->columnWidth(c))
                       .arg(NeededWidth(grid, value));
      }
    }
    EXPECT_LE(header->length(), grid->viewport()->width());
  }
  EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
  // The administrator's login, name, last login and companies.
  EXPECT_GE(shown, 4);
}

// ---------------------------------------------------------------------------
// Where the windows open and reopen

namespace {

class WindowPlacement : public WindowTable {};

std::string Describe(const QRect& rect) { return DescribeRect(rect); }

// The window's footer buttons the user can press, by caption.
QStringList FooterButtons(TAppCodeForm* form) {
  QStringList captions;
  for (QPushButton* button : WindowWidgets<QPushButton>(form))
    if (button->isVisible() && button->isEnabled() && form->Footer()->isAncestorOf(button) &&
        !button->text().isEmpty() && !button->menu())
      captions << button->text();
  return captions;
}

} // namespace

// Every window opens centred over the window it was opened from (kept in the
// work area), at 100 % and at 150 %. Moved by the user and closed, it reopens
// where it was closed: by its close box and by Esc at 100 %, by Enter on each
// footer button that closes it at 150 %. The table runs on an X display with
// a window manager (WindowPlacementUnderAWindowManager), which frames and
// places the windows late, as a desktop does.
TEST_F(WindowPlacement, EveryWindowOpensOverItsOpenerAndReopensWhereItWasClosedEachWay) {
  const std::unique_ptr<TOffscreenScreens> screens = TOffscreenScreens::WindowManagerSized();
  // Where a window stands: offscreen to the pixel (a window fitted anew to
  // its content may come a few pixels taller or shorter after it was
  // placed). Under a window manager on a loaded machine the frame comes late
  // and may take the window its title bar's height off: far less than a
  // window put in the screen's corner.
  const int late = QGuiApplication::platformName() == u"offscreen" ? 0 : 40;
  const auto standsCentredOver = [&](const QWidget* window, const QRect& over, const QSize& placed) {
    const QRect framed = WindowFrameGeometry(window);
    const int grown = std::abs(framed.width() - placed.width()) + std::abs(framed.height() - placed.height());
    return (framed.topLeft() -
            CentredOverIn(over, framed.size(), window->screen()->availableGeometry()).topLeft())
               .manhattanLength() <= 2 + (grown + 1) / 2 + late;
  };
  // The window the others are opened from, off the middle of the screen.
  QWidget opener;
  opener.setWindowTitle(QStringLiteral("Wastrix"));
  ASSERT_TRUE(TestKit::ShowActive(&opener));
  const QRect work = opener.screen()->availableGeometry();
  const QPoint openerAt = work.topLeft() + QPoint(40, 30);
  const QString closeBox = QStringLiteral("the close box"), esc = QStringLiteral("Esc");
  int closings = 0;
  // Where the user last closed a window of each kind (the windows of a kind
  // in several modes share their placement).
  QHash<QString, QRect> closedKinds;
  for (const int scale : {100, 150}) {
    closedKinds.clear();
    SetWindowScale(scale, false);
    const QPoint openerWas = opener.geometry().topLeft();
    opener.setGeometry(QRect(openerAt, QSize(640, 480)));
    (void)QTest::qWaitFor(
        [&] {
          return opener.geometry().topLeft() != openerWas &&
                 (opener.geometry().topLeft() - openerAt).manhattanLength() <= 40;
        },
        5000);
    AppSettings::DeleteKey(TAppFormState::KeyPath(QStringLiteral("Okna")));
    for (const TWindowFactory& factory : AllFactories()) {
      SCOPED_TRACE(testing::Message() << factory.Name << " at " << scale << " %");
      TestKit::TModalScript script;
      std::unique_ptr<TAppCodeForm> form;
      // The user opens the window from the opener.
      const auto open = [&] {
        form.reset();
        if (!TestKit::ShowActive(&opener))
          return false;
        form.reset(factory.Make(*this));
        return TestKit::ShowActive(form.get());
      };
      ASSERT_TRUE(open());
      const QString kind = QString::fromLatin1(form->metaObject()->className());
      if (const auto known = closedKinds.constFind(kind); known != closedKinds.cend()) {
        // A window of its kind was closed: it stands centred where that one
        // stood.
        const auto there = [&] { return standsCentredOver(form.get(), *known, known->size()); };
        (void)QTest::qWaitFor(there, 3000);
        EXPECT_TRUE(there()) << Describe(WindowFrameGeometry(form.get())) << " where " << Describe(*known);
      } else {
        // Never placed before: over the opener. Under a window manager the
        // frame and the place come late on a loaded machine.
        const QSize placed = WindowFrameGeometry(form.get()).size();
        const auto centred = [&] {
          return standsCentredOver(form.get(), WindowFrameGeometry(&opener), placed);
        };
        (void)QTest::qWaitFor(centred, 3000);
        EXPECT_TRUE(centred()) << Describe(WindowFrameGeometry(form.get())) << " over "
                               << Describe(WindowFrameGeometry(&opener));
      }
      QStringList ways;
      if (scale == 100) {
        ways << closeBox;
        if (factory.EscCloses)
          ways << esc;
      } else {
        ways = FooterButtons(form.get());
      }
      int step = 0, closed = 0;
      for (const QString& way : ways) {
        SCOPED_TRACE(testing::Message() << "closed by " << way.toStdString());
        // The user moves the window somewhere else each time.
        ++step;
        const QSize size = WindowFrameGeometry(form.get()).size();
        const QPoint from = form->geometry().topLeft();
        const QPoint there(std::min(work.left() + 16 * step, work.right() + 1 - size.width()),
                           std::min(work.top() + 40 + 12 * step, work.bottom() + 1 - size.height()));
        // A window as large as the work area stays where it is.
        if ((WindowFrameGeometry(form.get()).topLeft() - there).manhattanLength() > 4) {
          form->move(there);
          // The window manager puts the frame or the client there.
          ASSERT_TRUE(QTest::qWaitFor(
              [&] {
                return form->geometry().topLeft() != from &&
                       (WindowFrameGeometry(form.get()).topLeft() - there).manhattanLength() <= 40;
              },
              5000))
              << Describe(WindowFrameGeometry(form.get()));
        }
        const QRect leftFramed = WindowFrameGeometry(form.get());
        if (way == closeBox) {
          QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
              form->windowHandle());
        } else if (way == esc) {
          QWidget* focused = QApplication::focusWidget();
          QTest::keyClick(focused && form->isAncestorOf(focused) ? focused : form.get(), Qt::Key_Escape);
        } else {
          QPushButton* button = nullptr;
          for (QPushButton* each : WindowWidgets<QPushButton>(form.get()))
            if (each->text() == way && form->Footer()->isAncestorOf(each))
              button = each;
          ASSERT_NE(button, nullptr);
          button->setFocus(Qt::TabFocusReason);
          QTest::keyClick(button, Qt::Key_Return);
        }
        ASSERT_TRUE(TestKit::DrainEvents());
        // A button that does not close the window (a command, a refused
        // save) is no way of closing it.
        if (form->isVisible())
          continue;
        ++closed;
        closedKinds[kind] = leftFramed;
        ASSERT_TRUE(open());
        // Centred where it stood.
        const auto reopened = [&] { return standsCentredOver(form.get(), leftFramed, leftFramed.size()); };
        (void)QTest::qWaitFor(reopened, 3000);
        EXPECT_TRUE(reopened()) << Describe(WindowFrameGeometry(form.get())) << " closed at "
                                << Describe(leftFramed);
      }
      // Every window closes one of these ways.
      EXPECT_GT(closed, 0) << ways.join(u", ").toStdString();
      closings += closed;
    }
  }
  EXPECT_GE(closings, 2 * static_cast<int>(AllFactories().size()));
}

} // namespace WASTRIX_TEST_UNIT
