/*
 * Drives the company editor through its own widgets: entries are typed, saved or cancelled, and
 * the status text, focus and resulting record are checked. Forms given the fixture's repository
 * store what they save, while those given a null one show the checks and normalisation alone.
 * Direct Save calls test the outcome by return value; button clicks and the modal Execute also
 * cover whether the window stays open and what the caller's record holds afterwards.
 */
#include "CompanyTestKit.h"
#include "uAdministratorKit.h"

#include "uCompanyForm.h"

#include <QTest>

namespace WASTRIX_TEST_UNIT {

using namespace CompanyTestKit;

namespace {

class CompanyForm : public TCompanyWindowTest {};

// Caption and visibility are read from the layout item around a control, not from the control
// itself, so both helpers need a control that the layout holds.
QString CaptionOf(QWidget* control) { return FindLayoutItem(control)->Caption(); }

bool ItemVisible(QWidget* control) { return FindLayoutItem(control)->Visible(); }

// Fills the edits every business needs.
void FillBusiness(TfrmCompany& form, const QString& shortName, const QString& nip) {
  // The NIP goes in exactly as given, so callers can pass bare digits, grouped digits or a wrong
  // number.
  form.edtShortName->setText(shortName);
  form.edtName->setText(shortName + QStringLiteral(" S.A."));
  form.edtNip->setText(nip);
}

} // namespace

TEST_F(CompanyForm, NewAndStoredCompanyOpen) {
  TfrmCompany form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  TCompany fresh;
  InitCompany(fresh, ckBusiness);
  form.Initialize(fresh, FRepo.get());
  EXPECT_EQ(form.windowTitle(), u"Firma");
  EXPECT_EQ(form.TitleText()->text(), u"Nowa firma");
  EXPECT_EQ(form.cbKind->currentText(), u"Działalność gospodarcza");
  EXPECT_EQ(form.cbKind->count(), 2);
  EXPECT_TRUE(form.cbKind->isEnabled());
  for (QLineEdit* edit : form.findChildren<QLineEdit*>())
    EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
  EXPECT_FALSE(ItemVisible(form.btnFetchRegistry));
  // The limits count typed characters, not digits: 17 for a REGON of at most 14 digits and 11 for
  // a BDO number of 9 leave room for separators.
  EXPECT_EQ(form.edtShortName->maxLength(), 100);
  EXPECT_EQ(form.edtName->maxLength(), 512);
  EXPECT_EQ(form.edtRegon->maxLength(), 17);
  EXPECT_EQ(form.edtBdo->maxLength(), 11);
  EXPECT_EQ(form.edtEmail->maxLength(), 255);
  EXPECT_EQ(form.edtCorrAddressLine2->maxLength(), 512);

  TCompany stored = Business(QStringLiteral("Alfa"), Nip1);
  // The record holds a date with time while the editor shows a date alone. Starting at the
  // beginning of the day lets the comparison of whole records below hold.
  stored.BirthDate = QDate(1980, 5, 17).startOfDay();
  stored = Stored(stored);
  // The same form is initialised a second time, so everything left from the new company has to
  // give way, including the kind, which can no longer be changed once the company is stored.
  form.Initialize(stored, FRepo.get());
  EXPECT_EQ(form.TitleText()->text(), u"Firma Alfa");
  EXPECT_FALSE(form.cbKind->isEnabled());
  EXPECT_EQ(form.edtNip->text(), u"123-456-32-18");
  EXPECT_EQ(form.edtBirthDate->Date(), QDate(1980, 5, 17));
  EXPECT_TRUE(form.edtStartDate->IsEmpty());
  // Unchanged entries give back the stored record.
  EXPECT_EQ(form.EditedCompany(), stored);
}

TEST_F(CompanyForm, EachKindItsRequiredFields) {
  TfrmCompany form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  form.show();
  TCompany fresh;
  InitCompany(fresh, ckBusiness);
  // Without a repository a successful Save leaves its result in Company(), so one form can be
  // saved first as one kind and then as the other.
  form.Initialize(fresh, nullptr);
  form.edtShortName->setText(QStringLiteral("Beta"));
  form.edtName->setText(QStringLiteral("Beta Jan Nowak"));
  form.edtBdo->setText(QStringLiteral("000012345"));

  // A business needs its NIP.
  EXPECT_FALSE(form.Save());
  EXPECT_TRUE(form.StatusIsError());
  // Both names are filled in already, which makes the NIP the first entry that stops the save.
  EXPECT_EQ(form.focusWidget(), form.edtNip);
  EXPECT_EQ(CaptionOf(form.edtNip), u"NIP:");
  EXPECT_TRUE(ItemVisible(form.edtBdo));

  // Revenue records need an e-mail instead, and carry no register number.
  form.cbKind->setCurrentIndex(ckRevenueRecords);
  EXPECT_EQ(CaptionOf(form.edtNip), u"NIP (opcjonalnie):");
  EXPECT_FALSE(ItemVisible(form.edtBdo));
  EXPECT_FALSE(form.Save());
  EXPECT_EQ(form.focusWidget(), form.edtEmail);
  form.edtEmail->setText(QStringLiteral(" Beta@Example.PL "));
  ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
  EXPECT_EQ(form.Company().Kind, ckRevenueRecords);
  EXPECT_EQ(form.Company().Email, u"beta@example.pl");
  // The BDO edit still holds 000012345 but is hidden for this kind, and a hidden number must not
  // reach the record.
  EXPECT_TRUE(form.Company().Bdo.isEmpty());
  EXPECT_TRUE(form.Company().Nip.isEmpty());

  // Back to a business: the number is kept and shown again.
  form.cbKind->setCurrentIndex(ckBusiness);
  EXPECT_TRUE(ItemVisible(form.edtBdo));
  form.edtNip->setText(QStringLiteral("526 025 02 74"));
  ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
  EXPECT_EQ(form.Company().Nip, Nip2);
  EXPECT_EQ(form.Company().Bdo, u"000012345");
}

TEST_F(CompanyForm, FailedCheckFocusesItsFieldAndKeepsTheEntries) {
  const QDate today = QDate::currentDate();
  // One row spoils a single entry of an otherwise valid form. Focused is a function because the
  // form, and with it the widget to compare, is built anew for each row.
  struct TCase {
    const char* Name;
    std::function<void(TfrmCompany&)> Enter;
    QString Message;
    std::function<QWidget*(TfrmCompany&)> Focused;
  };
  // The wrong numbers fail on their check digits alone. For NIP 123-456-32-19 the weighted sum of
  // the first nine digits is 118, and 118 mod 11 is 8, so the last digit would have to be 8. For
  // REGON 123456789 the sum is 192, and 192 mod 11 is 5, not 9. The start date of 367 days ahead
  // is one day past the limit tested at the end.
  const TCase cases[] = {
      {"short name", [](TfrmCompany& f) { f.edtShortName->setText(QStringLiteral("   ")); },
       QStringLiteral("Podaj skróconą nazwę firmy - pokazywana na liście firm."),
       [](TfrmCompany& f) -> QWidget* { return f.edtShortName; }},
      {"NIP digits", [](TfrmCompany& f) { f.edtNip->setText(QStringLiteral("123-456-32-19")); },
       QStringLiteral("NIP 123-456-32-19 jest niepoprawny - sprawdź cyfry."),
       [](TfrmCompany& f) -> QWidget* { return f.edtNip; }},
      {"REGON", [](TfrmCompany& f) { f.edtRegon->setText(QStringLiteral("123 456 789")); },
       QStringLiteral(
           "REGON 123456789 jest niepoprawny - ma 9 albo 14 cyfr z sumą kontrolną, sprawdź cyfry."),
       [](TfrmCompany& f) -> QWidget* { return f.edtRegon; }},
      {"register number", [](TfrmCompany& f) { f.edtBdo->setText(QStringLiteral("1234")); },
       QStringLiteral("Numer rejestrowy BDO 1234 jest niepoprawny - ma 9 cyfr (np. 000012345)."),
       [](TfrmCompany& f) -> QWidget* { return f.edtBdo; }},
      {"correspondence second line alone",
       [](TfrmCompany& f) { f.edtCorrAddressLine2->setText(QStringLiteral("00-001 Warszawa")); },
       QStringLiteral("Uzupełnij pierwszą linię adresu do korespondencji (ulica i numer) albo usuń drugą."),
       [](TfrmCompany& f) -> QWidget* { return f.edtCorrAddressLine1; }},
      {"birth date tomorrow", [today](TfrmCompany& f) { f.edtBirthDate->SetDate(today.addDays(1)); },
       QStringLiteral("Data urodzenia jest niepoprawna."),
       [](TfrmCompany& f) -> QWidget* { return f.edtBirthDate; }},
      {"start 367 days ahead", [today](TfrmCompany& f) { f.edtStartDate->SetDate(today.addDays(367)); },
       QStringLiteral("Data rozpoczęcia działalności jest niepoprawna (od 1900 roku do roku naprzód)."),
       [](TfrmCompany& f) -> QWidget* { return f.edtStartDate; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TfrmCompany form;
    form.SetAdministratorCheck(TestKit::StandingAdministrator());
    TCompany fresh;
    InitCompany(fresh, ckBusiness);
    form.Initialize(fresh, FRepo.get());
    form.show();
    FillBusiness(form, QStringLiteral("Gamma"), Nip1);
    form.edtPhone->setText(QStringLiteral("600 100 200"));
    // Runs after the valid entries are in, so it overwrites one of them or adds a wrong one, and
    // the message can come from that field alone.
    c.Enter(form);
    form.btnSave->click();
    EXPECT_TRUE(form.isVisible());
    // A rejected dialog also has the result 0, so this counts only together with the visibility
    // check above.
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(form.StatusText(), c.Message);
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.focusWidget(), c.Focused(form));
    // The entries stay as typed.
    EXPECT_EQ(form.edtPhone->text(), u"600 100 200");
    EXPECT_EQ(FRepo->CompanyCount(), 0);
  }

  // The limits of the dates: a birth date of today and a start 366 days ahead pass.
  TfrmCompany form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  TCompany fresh;
  InitCompany(fresh, ckBusiness);
  form.Initialize(fresh, nullptr);
  FillBusiness(form, QStringLiteral("Gamma"), Nip1);
  form.edtBirthDate->SetDate(today);
  form.edtStartDate->SetDate(today.addDays(366));
  EXPECT_TRUE(form.Save()) << form.StatusText().toStdString();
}

TEST_F(CompanyForm, RepositoryRefusalKeepsTheWindowOpen) {
  Stored(Business(QStringLiteral("Alfa"), Nip1));
  TfrmCompany form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  TCompany fresh;
  InitCompany(fresh, ckBusiness);
  form.Initialize(fresh, FRepo.get());
  form.show();
  // The same NIP as the stored company, grouped with spaces. It passes the form's own checks, and
  // the refusal shows that duplicates are compared by digits, not by the way they were typed.
  FillBusiness(form, QStringLiteral("Druga"), QStringLiteral("123 456 32 18"));
  form.btnSave->click();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.StatusText(), u"Firma z NIP 123-456-32-18 już istnieje (Alfa).");
  EXPECT_TRUE(form.StatusIsError());
  EXPECT_EQ(form.edtShortName->text(), u"Druga");
  EXPECT_EQ(FRepo->CompanyCount(), 1);
}

TEST_F(CompanyForm, SaveHandsBackTheStoredRecord) {
  TModalWatchdog watchdog;
  TCompany company;
  InitCompany(company, ckBusiness);
  // The action has to be set up before Execute, which does not return until the modal window
  // closes.
  WhenModal<TfrmCompany>([](TfrmCompany* form) {
    FillBusiness(*form, QStringLiteral("Delta"), QStringLiteral("774-000-14-54"));
    form->edtRegon->setText(QStringLiteral("12-345-678-5"));
    form->edtAddressLine1->setText(QStringLiteral("ul. Polna 1"));
    form->btnSave->click();
  });
  ASSERT_TRUE(TfrmCompany::Execute(company, FRepo.get(), {}, TestKit::StandingAdministrator()));
  EXPECT_GE(company.Id, 1);
  EXPECT_TRUE(company.CreatedAt.isValid());
  EXPECT_TRUE(company.ModifiedAt.isValid());
  // The separators typed above are gone from the record: 774-000-14-54 and 12-345-678-5 come back
  // as bare digits.
  EXPECT_EQ(company.Nip, Nip3);
  EXPECT_EQ(company.Regon, Regon9);
  TCompany stored;
  ASSERT_TRUE(FRepo->FindById(company.Id, stored));
  // Comparing whole records shows that the caller got what the database holds, with the Id and
  // both time stamps, and not just the typed entries.
  EXPECT_EQ(stored, company);

  // A cancelled editor leaves the caller's record alone.
  const TCompany before = company;
  WhenModal<TfrmCompany>([](TfrmCompany* form) {
    form->edtShortName->setText(QStringLiteral("Inna"));
    form->btnCancel->click();
  });
  EXPECT_FALSE(TfrmCompany::Execute(company, FRepo.get(), {}, TestKit::StandingAdministrator()));
  EXPECT_EQ(company, before);
  WhenModal<TfrmCompany>([](TfrmCompany* form) {
    form->edtShortName->setText(QStringLiteral("Inna"));
    // Escape must end the same way as the cancel button: Execute returns false and the changed
    // short name is dropped.
    QTest::keyClick(form, Qt::Key_Escape);
  });
  EXPECT_FALSE(TfrmCompany::Execute(company, FRepo.get(), {}, TestKit::StandingAdministrator()));
  EXPECT_EQ(company, before);
}

TEST_F(CompanyForm, RegistryLookupOnlyWhenGiven) {
  TfrmCompany form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  TCompany fresh;
  InitCompany(fresh, ckBusiness);
  form.Initialize(fresh, nullptr);
  // With no lookup set the call fails with a message in the status, so it is harmless even though
  // the button is hidden.
  EXPECT_FALSE(form.FetchFromRegistry());
  EXPECT_EQ(form.StatusText(), u"Pobieranie danych z rejestrów nie jest dostępne w tym programie.");
  EXPECT_TRUE(form.StatusIsError());

  // The lookup gets the company by reference and changes its name only. The form then shows the
  // new name and keeps the NIP, now grouped as 123-456-32-18.
  form.SetRegistryLookup([](TCompany& company) {
    company.Name = QStringLiteral("Z rejestru Sp. z o.o.");
    return true;
  });
  EXPECT_TRUE(ItemVisible(form.btnFetchRegistry));
  form.edtNip->setText(Nip1);
  EXPECT_TRUE(form.FetchFromRegistry());
  EXPECT_EQ(form.edtName->text(), u"Z rejestru Sp. z o.o.");
  EXPECT_EQ(form.edtNip->text(), u"123-456-32-18");
}

} // namespace WASTRIX_TEST_UNIT
