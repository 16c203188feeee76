/*
 * Drives the three picker windows, for waste codes, for companies with their places and for
 * communes, against the test database and a fake register server. Tests either build a form and
 * call its methods directly, or go through Execute and DefaultPick, which open it modally; the
 * step that closes the window must then be queued in a TModalScript beforehand. Request counts run
 * on through a test, so an expected number includes the requests of earlier steps. Recurring
 * checks are that a refused action sends no request and that a failed search or download keeps the
 * previous list.
 */
#include "uAppWindowServices.h"
#include "uBdoCommunePickForm.h"
#include "uBdoCompanyPickForm.h"
#include "uBdoWasteCodePickForm.h"
#include "uBdoWindowClient.h"
#include "uBdoWindowFixture.h"
#include "uDbQuery.h"
#include "uModalKit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace WASTRIX_TEST_UNIT {

namespace {

class BdoPickers : public TBdoWindowFixture {
protected:
  // Closes the next modal window with the footer button of the caption.
  static TestKit::TModalScript::TStep Press(const QString& ACaption,
                                            std::function<void(QWidget*)> ABefore = nullptr) {
    // Copies both arguments, as the step runs only once the modal window is open, after Press has
    // returned. ABefore runs before the buttons are looked through, so a search it makes can
    // enable the one to press.
    return [ACaption, ABefore](QWidget* AModal) {
      if (ABefore)
        ABefore(AModal);
      for (QPushButton* button : AModal->findChildren<QPushButton*>())
        if (button->text() == ACaption && button->isEnabled()) {
          button->click();
          return;
        }
      // Without a matching enabled button the window would stay open and block the test, so it is
      // rejected once the failure is recorded.
      ADD_FAILURE() << "no button " << ACaption.toStdString();
      qobject_cast<QDialog*>(AModal)->reject();
    };
  }

  int CompanySearches() const { return Sent("GET", "/Search/searchcompany"); }
  // Adds up both place endpoints, so the counts hold whichever of them the window asks.
  int EupLoads() const {
    return Sent("GET", "/Search/geteupsbycompanyid") + Sent("GET", "/Search/searcheupsbycompanyid");
  }
};

QStringList Codes(const TfrmBdoWasteCodePick& AForm) {
  QStringList codes;
  for (const TBdoWasteCode& code : AForm.Visible())
    codes << code.Code;
  return codes;
}

} // namespace

// ---------------------------------------------------------------------------
// Waste codes

TEST_F(BdoPickers, TheWasteCodeFilterFollowsTheTextAndKeepsTheFocusedCode) {
  TfrmBdoWasteCodePick form(nullptr, Context(), QString(), true);
  EXPECT_EQ(Sent("GET", "/WasteCode"), 0);
  EXPECT_EQ(Codes(form), (QStringList{QStringLiteral("15 01 01"), QStringLiteral("15 01 02"),
                                      QStringLiteral("15 01 10*")}));
  EXPECT_EQ(form.InfoText(), u"Kodów: 3 z 3. Enter albo dwuklik - wybór.");
  EXPECT_EQ(TAppCodeForm::GetGridValue(form.FView, 2, 3).toString(), u"tak");
  EXPECT_EQ(TAppCodeForm::GetGridValue(form.FView, 0, 4).toString(), u"15 01 - Opakowania");

  // The text is matched against the code and the description, ignoring case: "15 01 0" leaves out
  // 15 01 10*, whose next digit is 1, and "TWORZYW" finds 15 01 02 by its description. "99" comes
  // last because it empties the list for the checks that follow.
  const struct {
    const char16_t* Text;
    QStringList Codes;
  } cases[] = {
      {u"15 01 0", {QStringLiteral("15 01 01"), QStringLiteral("15 01 02")}},
      {u"TWORZYW", {QStringLiteral("15 01 02")}},
      {u"substancji", {QStringLiteral("15 01 10*")}},
      {u"99", {}},
  };
  for (const auto& c : cases) {
    form.SetSearchText(QString::fromUtf16(c.Text));
    EXPECT_EQ(Codes(form), c.Codes) << QString::fromUtf16(c.Text).toStdString();
  }
  // The disabled button is not the only guard: Choose called directly refuses too.
  EXPECT_FALSE(form.FChooseButton->isEnabled());
  EXPECT_FALSE(form.Choose());
  EXPECT_EQ(form.StatusText(), u"Zaznacz kod odpadu na liście.");

  form.SetSearchText(QString());
  // The 2 is an id looked up in column 0, not a row index: it selects 15 01 02, the second row,
  // where index 2 would be 15 01 10*.
  ASSERT_TRUE(TAppCodeForm::SelectGridRowById(form.FView, 2, 0));
  // A code typed without spaces still matches, and the focus stays on 15 01 02 although the list
  // is filtered anew.
  form.SetSearchText(QStringLiteral("1501"));
  EXPECT_EQ(form.Visible()[form.SelectedIndex()].Code, u"15 01 02");
  form.SetSearchText(QStringLiteral("papier"));
  EXPECT_EQ(form.SelectedIndex(), 0);
  EXPECT_TRUE(form.FChooseButton->isEnabled());
}

TEST_F(BdoPickers, AWasteCodeIsChosenByEnterOrButtonAndACancelLeavesTheCodeEmpty) {
  TBdoWasteCode code;
  // A stale id, to show that a cancel clears the output instead of leaving the caller's old code
  // in it.
  code.Id = 5;
  {
    TestKit::TModalScript script;
    script.Then(Press(QStringLiteral("Anuluj")));
    EXPECT_FALSE(TfrmBdoWasteCodePick::Execute(Context(), code, QString()));
    EXPECT_EQ(code.Id, 0);
  }
  {
    TestKit::TModalScript script;
    script.Then([](QWidget* AModal) {
      auto* form = qobject_cast<TfrmBdoWasteCodePick*>(AModal);
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->FSearch->text(), u"tworzyw");
      // Return in the search field chooses the focused row; the prefilled text has already
      // narrowed the list to 15 01 02, whose id is its digits, 150102.
      QTest::keyClick(form->FSearch, Qt::Key_Return);
    });
    EXPECT_TRUE(TfrmBdoWasteCodePick::Execute(Context(), code, QStringLiteral("tworzyw")));
    EXPECT_EQ(code.Id, 150102);
  }
  // The arrow moves from the search to the list, Enter there chooses.
  TfrmBdoWasteCodePick form(nullptr, Context(), QStringLiteral("15"), false);
  form.show();
  form.FSearch->setFocus();
  QTest::keyClick(form.FSearch, Qt::Key_Down);
  EXPECT_EQ(form.FSearch->text(), u"15");
  QTest::keyClick(form.FView, Qt::Key_Return);
  EXPECT_EQ(form.result(), mrOk);
  EXPECT_EQ(form.Selected().Id, 150101);
}

TEST_F(BdoPickers, AnEmptyCatalogueIsDownloadedOnceAtOpeningAndOnlyWithCompleteSettings) {
  TDbQuery(*Db, QStringLiteral("DELETE FROM bdo_kod_odpadu")).ExecSQL();
  ASSERT_TRUE(Repo->WasteCodes().isEmpty());
  {
    TfrmBdoWasteCodePick form(nullptr, Context(), QString(), true);
    EXPECT_EQ(Sent("GET", "/WasteCode"), 1);
    EXPECT_EQ(Sent("GET", "/WasteProcess"), 1);
    EXPECT_EQ(form.StatusText(), u"Pobrano katalog odpadów z BDO (3 pozycje).");
    EXPECT_EQ(form.All().size(), 3);
    // Three entries came down but only one counts as a code to choose: the label counts the codes
    // offered, not everything in All().
    EXPECT_EQ(form.InfoText(), u"Kodów: 1 z 1. Enter albo dwuklik - wybór.");
  }
  // Filled now: the next opening downloads nothing.
  { TfrmBdoWasteCodePick form(nullptr, Context(), QString(), true); }
  EXPECT_EQ(Sent("GET", "/WasteCode"), 1);

  // Empty again, with incomplete settings: no download, the label says why, the button fails.
  TDbQuery(*Db, QStringLiteral("DELETE FROM bdo_kod_odpadu")).ExecSQL();
  TBdoSettings incomplete = CompleteSettings();
  // A missing place is enough to make the settings incomplete; they are stored before the window
  // is built because its opening already depends on them.
  incomplete.EupId.clear();
  StoreSettings(incomplete);
  TfrmBdoWasteCodePick form(nullptr, Context(), QString(), true);
  EXPECT_EQ(Sent("GET", "/WasteCode"), 1);
  EXPECT_EQ(form.InfoText(),
            u"Brak katalogu odpadów - pobierz go z BDO (ustawienia BDO firmy muszą być kompletne).");
  form.FDownloadButton->click();
  EXPECT_EQ(form.StatusText(), u"Ustawienia BDO są niekompletne: Wybierz miejsce prowadzenia działalności "
                               u"(pobierz listę miejsc z BDO).");
  EXPECT_TRUE(form.StatusIsError());
}

TEST_F(BdoPickers, AWasteCodeDownloadNeedsTheReceiveRightAndKeepsTheListOnARegisterError) {
  TfrmBdoWasteCodePick reader(nullptr, Context(ViewReceiveAccess()), QString(), false);
  TBdoAccess viewOnly;
  viewOnly.Bdo = TUserPermissions{upView};
  TfrmBdoWasteCodePick form(nullptr, Context(viewOnly), QString(), true);
  EXPECT_FALSE(form.DownloadCatalog());
  EXPECT_EQ(form.StatusText(), MissingPermissionMessage(upReceive));
  EXPECT_EQ(Sent("GET", "/WasteCode"), 0);

  // Expect overrides one answer only: the next download, after the state is edited below, is
  // answered from that state again.
  Server.Expect("GET", ApiPath("/WasteCode"), TFakeHttpAnswer::Message(500, "Awaria."));
  EXPECT_FALSE(reader.DownloadCatalog());
  EXPECT_TRUE(reader.StatusIsError());
  EXPECT_TRUE(reader.StatusText().contains(u"Awaria.")) << reader.StatusText().toStdString();
  EXPECT_EQ(reader.All().size(), 6);
  EXPECT_EQ(Repo->WasteCodes().size(), 6);
  // An empty answer of the register replaces nothing either.
  Server.Edit([](TFakeBdoState& state) { state.WasteCodes = TFakeJson::array(); });
  // The request succeeds here, yet saving the empty answer would wipe the stored codes, so it is
  // reported as a failure.
  EXPECT_FALSE(reader.DownloadCatalog());
  EXPECT_EQ(reader.StatusText(), u"BDO zwróciło pusty katalog kodów odpadów - spróbuj ponownie później.");
  EXPECT_EQ(Repo->WasteCodes().size(), 6);
}

// ---------------------------------------------------------------------------
// Companies and places

TEST_F(BdoPickers, ACompanySearchFocusesTheFirstCompanyAndItsPlacesFollowTheFocus) {
  // With true the window also lists places and a choice needs one; the empty caption gives the
  // default title.
  TfrmBdoCompanyPick form(nullptr, Context(), true, QString());
  EXPECT_EQ(form.windowTitle(), u"Podmiot z rejestru BDO");
  // The text is trimmed before it is measured: " Od " has four characters but only two count,
  // below the limit of three.
  EXPECT_FALSE(form.Search(QStringLiteral(" Od ")));
  EXPECT_EQ(form.StatusText(), u"Wpisz co najmniej 3 znaki nazwy, NIP albo numer BDO.");
  EXPECT_EQ(CompanySearches(), 0);

  ASSERT_TRUE(form.Search(QStringLiteral("  Odz  ")));
  ASSERT_EQ(Server.RequestsTo("GET", ApiPath("/Search/searchcompany")).back().Param("query"), "Odz");
  EXPECT_EQ(form.StatusText(), u"Znaleziono podmiotów: 2.");
  ASSERT_EQ(form.Companies().size(), 2);
  EXPECT_EQ(form.SelectedCompanyIndex(), 0);
  EXPECT_EQ(form.LoadedEupsFor(), Q(ReceiverId));
  EXPECT_EQ(form.Eups().size(), 2);
  EXPECT_EQ(EupLoads(), 1);
  EXPECT_EQ(form.SelectedEupIndex(), 0);
  EXPECT_TRUE(form.FChooseButton->isEnabled());

  // The carrier has no places: the choice stays off.
  EXPECT_TRUE(form.SelectCompany(1));
  EXPECT_EQ(EupLoads(), 2);
  EXPECT_TRUE(form.Eups().isEmpty());
  EXPECT_EQ(form.StatusText(), u"Podmiot nie ma w BDO miejsc prowadzenia działalności.");
  EXPECT_FALSE(form.FChooseButton->isEnabled());
  EXPECT_FALSE(form.Choose());
  EXPECT_EQ(form.StatusText(), u"Zaznacz miejsce prowadzenia działalności przejmującego.");
  // Back to the first: its places are read again, once.
  EXPECT_TRUE(form.SelectCompany(0));
  // Places are not kept per company: request 1 came with the search, 2 with the carrier, 3 on
  // coming back.
  EXPECT_EQ(EupLoads(), 3);
  // Index 5 is past the two companies found, so it is refused and the first company stays selected
  // for the choice below.
  EXPECT_FALSE(form.SelectCompany(5));
  EXPECT_TRUE(form.SelectEup(1));
  EXPECT_TRUE(form.Choose());
  EXPECT_EQ(form.SelectedCompany().CompanyId, Q(ReceiverId));
  EXPECT_EQ(form.SelectedEup().EupId, Q(ReceiverEupId2));
  EXPECT_EQ(form.result(), mrOk);
}

TEST_F(BdoPickers, ACompanyPickerWithoutPlacesChoosesAtOnceAndReportsEmptyAnswersAndErrors) {
  TfrmBdoCompanyPick form(nullptr, Context(), false, QStringLiteral("Przewoźnik"));
  EXPECT_EQ(form.windowTitle(), u"Przewoźnik");
  // Without places there is no place grid at all, so the pointer must not be used in this mode.
  EXPECT_EQ(form.FEupView, nullptr);
  EXPECT_FALSE(form.Choose());
  EXPECT_EQ(form.StatusText(), u"Wyszukaj i zaznacz podmiot.");
  ASSERT_TRUE(form.Search(QStringLiteral("7740001454")));
  EXPECT_EQ(EupLoads(), 0);
  EXPECT_EQ(form.SelectedEupIndex(), -1);
  EXPECT_TRUE(form.FChooseButton->isEnabled());

  // Nothing found: the lists are emptied.
  ASSERT_TRUE(form.Search(QStringLiteral("Nikt taki")));
  // An empty answer still counts as a search carried out and returns true, though its message is
  // shown as an error.
  EXPECT_EQ(form.StatusText(), u"Nie znaleziono podmiotu w rejestrze BDO.");
  EXPECT_TRUE(form.StatusIsError());
  EXPECT_FALSE(form.FChooseButton->isEnabled());
  // A register error keeps the previous list.
  ASSERT_TRUE(form.Search(QStringLiteral("Odzysk")));
  // Queued after the good search, so the failure hits just the next one; that one returns false,
  // but its text stays in the search field.
  Server.Expect("GET", ApiPath("/Search/searchcompany"),
                TFakeHttpAnswer::Message(503, "Przerwa techniczna."));
  EXPECT_FALSE(form.Search(QStringLiteral("Alfa")));
  EXPECT_TRUE(form.StatusText().contains(u"Przerwa techniczna.")) << form.StatusText().toStdString();
  EXPECT_EQ(form.Companies().size(), 2);
  EXPECT_EQ(form.FSearch->text(), u"Alfa");
  // A double click on a company chooses it.
  const QRect cell = form.FCompanyView->visualRect(form.FCompanyView->currentIndex());
  form.show();
  QTest::mouseDClick(form.FCompanyView->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(form.result(), mrOk);
  EXPECT_EQ(form.SelectedCompany().CompanyId, Q(ReceiverId));
  EXPECT_TRUE(form.SelectedEup().EupId.isEmpty());
}

TEST_F(BdoPickers, ACompanyPickerRefusesWithoutTheReceiveRightAndWithIncompleteSettings) {
  TBdoAccess viewOnly;
  viewOnly.Bdo = TUserPermissions{upView};
  TfrmBdoCompanyPick denied(nullptr, Context(viewOnly), true, QString());
  EXPECT_FALSE(denied.Search(QStringLiteral("Odzysk")));
  EXPECT_EQ(denied.StatusText(), MissingPermissionMessage(upReceive));

  TBdoSettings incomplete = CompleteSettings();
  incomplete.ClientSecret.clear();
  StoreSettings(incomplete);
  TfrmBdoCompanyPick form(nullptr, Context(), true, QString());
  EXPECT_FALSE(form.Search(QStringLiteral("Odzysk")));
  EXPECT_EQ(form.StatusText(),
            u"Ustawienia BDO są niekompletne: Podaj klucz API (Client Secret) z konta BDO firmy.");
  EXPECT_EQ(Server.Requests().size(), 0u);

  // A failed place load empties the places so none of another company can be chosen.
  StoreSettings(CompleteSettings());
  // The same window that refused a moment ago now searches: the settings are read again when
  // needed, not fixed at opening.
  ASSERT_TRUE(form.Search(QStringLiteral("Odzysk")));
  EXPECT_EQ(form.Eups().size(), 2);
  // The keys were withdrawn in the register meanwhile.
  Server.Edit([](TFakeBdoState& state) {
    state.Clients.clear();
    state.Tokens.clear();
  });
  // The company change itself succeeds; what fails is the place load, so LoadedEupsFor is emptied
  // with the list and names no company.
  EXPECT_TRUE(form.SelectCompany(1));
  EXPECT_TRUE(form.Eups().isEmpty());
  EXPECT_TRUE(form.LoadedEupsFor().isEmpty());
  EXPECT_EQ(TAppCodeForm::GridRowCount(form.FEupView), 0);
  EXPECT_TRUE(form.StatusIsError());
  // One client served every call.
  EXPECT_EQ(form.Client().Made(), 1);
}

TEST_F(BdoPickers, ACompanyPickerCancelledGivesEmptyOutputs) {
  TBdoCompany company;
  // Both outputs start with old values, and the cancel comes after a search that focused a
  // company, so neither the old values nor the found ones may come out.
  company.Name = QStringLiteral("stary");
  TBdoEup eup;
  eup.EupId = QStringLiteral("stare");
  TestKit::TModalScript script;
  script.Then(Press(QStringLiteral("Anuluj"), [](QWidget* AModal) {
    qobject_cast<TfrmBdoCompanyPick*>(AModal)->Search(QStringLiteral("Odzysk"));
  }));
  EXPECT_FALSE(TfrmBdoCompanyPick::Execute(Context(), true, company, eup, QString()));
  EXPECT_TRUE(company.Name.isEmpty());
  EXPECT_TRUE(eup.EupId.isEmpty());
  script.Then(Press(QStringLiteral("Wybierz"), [](QWidget* AModal) {
    qobject_cast<TfrmBdoCompanyPick*>(AModal)->Search(QStringLiteral("Odzysk"));
  }));
  // DefaultPick returns a function bound to the context and caption; calling it opens the window.
  // Nothing selects a place here, so the result is the first place of the first company.
  EXPECT_TRUE(TfrmBdoCompanyPick::DefaultPick(Context(), QString())(true, company, eup));
  EXPECT_EQ(eup.EupId, Q(ReceiverEupId));
}

// ---------------------------------------------------------------------------
// Communes

TEST_F(BdoPickers, ACommuneIsFoundInTerytAndChosen) {
  TfrmBdoCommunePick form(nullptr, Context(), QString());
  EXPECT_EQ(form.windowTitle(), u"Gmina z rejestru TERYT");
  EXPECT_FALSE(form.Search(QStringLiteral("Kr")));
  EXPECT_EQ(form.StatusText(), u"Wpisz co najmniej 3 znaki nazwy gminy.");
  EXPECT_EQ(Server.Requests().size(), 0u);

  // Trimmed and matched ignoring case: " krak " finds two communes.
  ASSERT_TRUE(form.Search(QStringLiteral(" krak ")));
  EXPECT_EQ(form.StatusText(), u"Znaleziono gmin: 2.");
  EXPECT_EQ(form.SelectedIndex(), 0);
  EXPECT_TRUE(form.FChooseButton->isEnabled());
  EXPECT_EQ(TAppCodeForm::GetGridValue(form.FView, 1, 5).toString(), u"1206052");
  // Nothing found: an empty list and no choice.
  ASSERT_TRUE(form.Search(QStringLiteral("Zakopane")));
  EXPECT_EQ(form.StatusText(), u"Nie znaleziono gminy w rejestrze TERYT.");
  EXPECT_FALSE(form.FChooseButton->isEnabled());
  EXPECT_FALSE(form.Choose());
  EXPECT_EQ(form.StatusText(), u"Wyszukaj i zaznacz gminę.");
  // A failed search keeps the list of the one before.
  ASSERT_TRUE(form.Search(QStringLiteral("Krak")));
  Server.Expect("GET", ApiPath("/Search/searchterytcommune"), TFakeHttpAnswer::Message(500, "Awaria TERYT."));
  EXPECT_FALSE(form.Search(QStringLiteral("Wieliczka")));
  EXPECT_TRUE(form.StatusText().contains(u"Awaria TERYT.")) << form.StatusText().toStdString();
  // The list of the search before can still be chosen from, as the choice of row 1 below shows.
  EXPECT_EQ(form.Communes().size(), 2);
  EXPECT_TRUE(form.SelectCommune(1));
  EXPECT_TRUE(form.Choose());
  EXPECT_EQ(form.Selected().Name, u"Krakówek");
}

TEST_F(BdoPickers, ACommunePickerByEnterAndCancel) {
  TBdoCommune commune;
  commune.Id = QStringLiteral("stara");
  TestKit::TModalScript script;
  script.Then(Press(QStringLiteral("Anuluj")));
  EXPECT_FALSE(TfrmBdoCommunePick::Execute(Context(), commune, QStringLiteral("Gmina pochodzenia")));
  EXPECT_TRUE(commune.Id.isEmpty());
  script.Then(Press(QStringLiteral("Wybierz"), [](QWidget* AModal) {
    auto* form = qobject_cast<TfrmBdoCommunePick*>(AModal);
    EXPECT_EQ(form->windowTitle(), u"Gmina pochodzenia");
    form->FSearch->setText(QStringLiteral("Kraków"));
    // Return with fresh text runs the search and leaves the window open, unlike in the waste code
    // window, where it chooses; Press then clicks the button the result enabled.
    QTest::keyClick(form->FSearch, Qt::Key_Return);
    EXPECT_EQ(form->Communes().size(), 2);
  }));
  EXPECT_TRUE(TfrmBdoCommunePick::DefaultPick(Context(), QStringLiteral("Gmina pochodzenia"))(commune));
  EXPECT_EQ(commune.Id, u"1261011");

  TBdoAccess viewOnly;
  viewOnly.Bdo = TUserPermissions{upView};
  // The right is checked at the search: the window itself is built with view-only access.
  TfrmBdoCommunePick denied(nullptr, Context(viewOnly), QString());
  EXPECT_FALSE(denied.Search(QStringLiteral("Kraków")));
  EXPECT_EQ(denied.StatusText(), MissingPermissionMessage(upReceive));
}

} // namespace WASTRIX_TEST_UNIT
