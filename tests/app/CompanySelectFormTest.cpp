/*
 * Drives the company choice window over a fresh company table and checks what the grid, buttons,
 * info label and status line show. The window takes its administrator check, management right and
 * filter first; Initialize then loads the rows and focuses one. Tests that add or edit put a
 * function into FEditCompany, so no editor window opens, while the closing test goes through the
 * real editor. Tests of the blocking Execute call queue their action on the modal window
 * beforehand and read the chosen company afterwards.
 */
#include "CompanyTestKit.h"
#include "uAdministratorKit.h"

#include "uCompanySelectForm.h"

#include <QTest>

namespace WASTRIX_TEST_UNIT {

using namespace CompanyTestKit;

namespace {

class CompanySelectForm : public TCompanyWindowTest {
protected:
  // An editor hook that stores what it is given, as the real editor would.
  TCompanyEditFunc SavingEditor(TCompany entered) {
    // The hook holds the fixture by pointer and the entered company by copy, so it may outlive
    // this call but not the test.
    return [this, entered](TCompany& company) {
      TCompany edited = entered;
      edited.Id = company.Id;
      // A company that already has an id keeps its kind on an edit; a new one takes the kind
      // entered.
      edited.Kind = CompanyHasId(company) ? company.Kind : entered.Kind;
      // The copy back comes after Save, so the window gets the record as Save left it.
      FRepo->Save(edited);
      company = edited;
      return true;
    };
  }
};

// Asks the layout item, because QWidget::isVisible() is false for anything in a window that has
// not been shown, as here. The control must belong to a layout item, since the result is used
// straight away.
bool ItemVisible(QWidget* control) { return FindLayoutItem(control)->Visible(); }

const QString EmptyDatabaseText =
    QStringLiteral("Brak firm w bazie danych - dodaj pierwszą firmę przyciskiem „Nowa firma”.");
const QString NoAccessText =
    QStringLiteral("Nie masz dostępu do żadnej firmy z bazy danych - firmy "
                   "przydziela administrator w oknie użytkownika (zakładka „Firmy”).");

QColor TextColour(QWidget* label) { return label->palette().color(QPalette::WindowText); }

} // namespace

// Follows one window from no rows to one row, so the label, the buttons and the status must change
// without it being rebuilt.
TEST_F(CompanySelectForm, EmptyDatabaseThenTheFirstCompany) {
  TfrmCompanySelect form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  form.SetCanManage(true);
  // The second argument is the id to focus; stored companies have ids from 1, so 0 asks for none
  // in particular.
  form.Initialize(FRepo.get(), 0);
  EXPECT_EQ(form.windowTitle(), u"Wybór firmy");
  EXPECT_EQ(form.TitleText()->text(), u"Wybór firmy");
  EXPECT_EQ(TfrmCompanySelect::GridRowCount(form.tvCompanies), 0);
  EXPECT_FALSE(form.btnEdit->isEnabled());
  EXPECT_FALSE(form.btnSelect->isEnabled());
  EXPECT_TRUE(form.btnNew->isEnabled());
  EXPECT_EQ(form.lblInfo->text(), EmptyDatabaseText);
  EXPECT_EQ(TextColour(form.lblInfo), InfoTextColor());
  // With no row to choose, confirming returns false and leaves an error in the status line. The
  // add below must replace both the text and the error state.
  EXPECT_FALSE(form.ConfirmSelection());
  EXPECT_EQ(form.StatusText(), u"Dodaj firmę, aby rozpocząć pracę.");
  EXPECT_TRUE(form.StatusIsError());

  form.FEditCompany = SavingEditor(Business(QStringLiteral("Alfa"), Nip1));
  // The window runs the hook, reloads the grid and focuses the new company, which is why
  // SelectedCompany finds Alfa without a call to SelectById.
  ASSERT_TRUE(form.AddCompany());
  EXPECT_EQ(form.StatusText(), u"Dodano firmę Alfa.");
  EXPECT_FALSE(form.StatusIsError());
  ASSERT_EQ(TfrmCompanySelect::GridRowCount(form.tvCompanies), 1);
  TCompany selected;
  ASSERT_TRUE(form.SelectedCompany(selected));
  EXPECT_EQ(selected.ShortName, u"Alfa");
  EXPECT_GE(selected.Id, 1);
  EXPECT_TRUE(form.btnSelect->isEnabled());
  EXPECT_TRUE(form.btnEdit->isEnabled());
  EXPECT_EQ(form.lblInfo->text(), u"Działalność gospodarcza\nNIP: 123-456-32-18");
  EXPECT_TRUE(form.ConfirmSelection());

  // A cancelled editor adds nothing.
  form.FEditCompany = [](TCompany&) { return false; };
  EXPECT_FALSE(form.AddCompany());
  EXPECT_EQ(TfrmCompanySelect::GridRowCount(form.tvCompanies), 1);
}

// A company added through this window stays on offer even when the filter would reject it;
// otherwise the user could not choose what was just created.
TEST_F(CompanySelectForm, FilterHidingEveryCompanyAndOneAddedHere) {
  Stored(Business(QStringLiteral("Alfa"), Nip1));
  Stored(Business(QStringLiteral("Beta"), Nip2));
  TfrmCompanySelect form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  form.SetCanManage(true);
  // Set before Initialize, because loading applies the filter and counts what it hides: 2 stored,
  // 2 hidden, 0 rows.
  form.SetFilter([](const TCompany&) { return false; });
  form.Initialize(FRepo.get(), 0);
  EXPECT_EQ(TfrmCompanySelect::GridRowCount(form.tvCompanies), 0);
  EXPECT_EQ(form.HiddenCount(), 2);
  EXPECT_EQ(form.lblInfo->text(), NoAccessText);
  EXPECT_EQ(TextColour(form.lblInfo), WarningTextColor());
  // The warning colour follows the appearance.
  SetThemeMode(tmDark, false);
  // WarningTextColor() is asked again here, so the label passes only if it took the new colour
  // when the theme changed.
  EXPECT_EQ(TextColour(form.lblInfo), WarningTextColor());
  // The theme is shared by the whole program, so light mode is put back before going on.
  SetThemeMode(tmLight, false);

  form.FEditCompany =
      SavingEditor(RevenueRecords(QStringLiteral("Celina"), QStringLiteral("celina@example.pl")));
  ASSERT_TRUE(form.AddCompany());
  // The repository now holds three companies and the filter rejects them all, yet Celina is
  // offered; the hidden count stays at 2.
  ASSERT_EQ(form.Companies().size(), 1);
  EXPECT_EQ(form.HiddenCount(), 2);
  TCompany chosen;
  ASSERT_TRUE(form.SelectedCompany(chosen));
  EXPECT_EQ(chosen.ShortName, u"Celina");
  EXPECT_EQ(TfrmCompanySelect::GetGridValue(form.tvCompanies, 0, 2).toString(), u"celina@example.pl");
  EXPECT_EQ(form.lblInfo->text(), u"Ewidencja przychodów (bez rozliczeń z US)\nE-mail: celina@example.pl");
  EXPECT_TRUE(form.ConfirmSelection());
  // It stays offered through the reload after an edit.
  form.FEditCompany =
      SavingEditor(RevenueRecords(QStringLiteral("Celina 2"), QStringLiteral("celina@example.pl")));
  // The edit keeps the id and changes the name, so the exception made for the added company has to
  // hold by identity and not by its text.
  ASSERT_TRUE(form.EditSelected());
  EXPECT_EQ(form.StatusText(), u"Zapisano firmę Celina 2.");
  ASSERT_TRUE(form.SelectedCompany(chosen));
  EXPECT_EQ(chosen.ShortName, u"Celina 2");
}

TEST_F(CompanySelectForm, PreselectedCompanyAndColumns) {
  const TCompany alfa = Stored(Business(QStringLiteral("Alfa"), Nip1));
  const TCompany beta = Stored(Business(QStringLiteral("Beta"), Nip2));
  const TCompany celina = Stored(RevenueRecords(QStringLiteral("Celina"), QStringLiteral("c@example.pl")));
  TfrmCompanySelect form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  form.Initialize(FRepo.get(), beta.Id);
  TCompany selected;
  ASSERT_TRUE(form.SelectedCompany(selected));
  // Compares the whole record, which also shows that the row gives back what was stored.
  EXPECT_EQ(selected, beta);

  const TAppGridView* view = form.tvCompanies;
  EXPECT_FALSE(form.tvCompanies->IsColumnVisible(0));
  const QStringList captions = {QStringLiteral("Id"), QStringLiteral("Firma"), QStringLiteral("NIP / e-mail"),
                                QStringLiteral("Rodzaj")};
  for (int c = 0; c < captions.size(); ++c)
    EXPECT_EQ(view->Data()->Column(c).Caption, captions[c]);
  // The three names were stored in alphabetical order, so row 0 is Alfa and row 2 is Celina.
  EXPECT_EQ(TfrmCompanySelect::GetGridValue(view, 0, 0).toInt(), alfa.Id);
  // Column numbers count the hidden Id column: 0 is the id, 1 the name, 2 the NIP or e-mail, 3 the
  // kind.
  EXPECT_EQ(TfrmCompanySelect::GetGridValue(view, 0, 2).toString(), u"NIP 123-456-32-18");
  EXPECT_EQ(TfrmCompanySelect::GetGridValue(view, 2, 3).toString(),
            u"Ewidencja przychodów (bez rozliczeń z US)");
  EXPECT_EQ(TfrmCompanySelect::IdentityText(celina), u"c@example.pl");

  // A company no longer offered: the first row is focused.
  TfrmCompanySelect filtered;
  filtered.SetFilter([&](const TCompany& c) { return c.Id != beta.Id; });
  // Beta is stored but filtered out, so its id matches no row and the focus falls back to Alfa in
  // row 0.
  filtered.Initialize(FRepo.get(), beta.Id);
  ASSERT_TRUE(filtered.SelectedCompany(selected));
  EXPECT_EQ(selected, alfa);
  EXPECT_EQ(filtered.HiddenCount(), 1);
}

// SetCanManage is not called here, so the window refuses to manage companies although the first
// test adds one under the same administrator check.
TEST_F(CompanySelectForm, OnlyAdministratorsAddOrEdit) {
  TfrmCompanySelect form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  form.Initialize(FRepo.get(), 0);
  EXPECT_FALSE(form.CanManage());
  EXPECT_FALSE(ItemVisible(form.btnNew));
  EXPECT_FALSE(ItemVisible(form.btnEdit));
  EXPECT_EQ(form.lblInfo->text(), u"Brak firm w bazie danych - firmy dodaje administrator.");
  EXPECT_FALSE(form.ConfirmSelection());
  EXPECT_EQ(form.StatusText(), u"Brak firmy do wybrania - firmy dodaje administrator.");
  bool editorRan = false;
  // The assignment notes the run and also returns true, so a hook called by mistake would count as
  // an accepted edit.
  form.FEditCompany = [&](TCompany&) { return editorRan = true; };
  EXPECT_FALSE(form.AddCompany());

  Stored(Business(QStringLiteral("Alfa"), Nip1));
  // The company was stored behind the window's back, after Initialize, so the list has to be
  // loaded again before there is a row to edit or confirm.
  form.LoadCompanies(0);
  EXPECT_FALSE(form.EditSelected());
  EXPECT_FALSE(editorRan);
  // Choosing a company needs no management right.
  EXPECT_TRUE(form.ConfirmSelection());
}

// Each case selects Beta and then ends the window in its own way. Beta is not the first row, so a
// window that returned the default focus would fail.
TEST_F(CompanySelectForm, ExecuteChoosesByButtonDoubleClickOrEnter) {
  // One five-second timer covers the whole loop, not each case.
  TModalWatchdog watchdog;
  Stored(Business(QStringLiteral("Alfa"), Nip1));
  const TCompany beta = Stored(Business(QStringLiteral("Beta"), Nip2));
  const auto select = [](const TCompany& which) {
    return [which](TfrmCompanySelect* form) { form->SelectById(which.Id); };
  };
  struct TCase {
    const char* Name;
    std::function<void(TfrmCompanySelect*)> Act;
    bool Chosen;
  };
  const TCase cases[] = {
      {"button",
       [&](TfrmCompanySelect* f) {
         select(beta)(f);
         f->btnSelect->click();
       },
       true},
      {"double click",
       [&](TfrmCompanySelect* f) {
         select(beta)(f);
         QWidget* viewport = f->tvCompanies->viewport();
         // visualRect() gives viewport coordinates, so the double click has to go to the viewport
         // and not to the grid itself.
         const QRect cell = f->tvCompanies->visualRect(f->tvCompanies->currentIndex());
         QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell.center());
       },
       true},
      {"enter",
       [&](TfrmCompanySelect* f) {
         select(beta)(f);
         QTest::keyClick(f->tvCompanies, Qt::Key_Return);
       },
       true},
      {"escape",
       [&](TfrmCompanySelect* f) {
         select(beta)(f);
         QTest::keyClick(f, Qt::Key_Escape);
       },
       false},
      {"cancel",
       [&](TfrmCompanySelect* f) {
         select(beta)(f);
         f->btnCancel->click();
       },
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCompany company;
    // Queued before Execute, which blocks: the zero timer fires inside the modal event loop. The
    // other way round, nothing would act on the window until the watchdog closed it.
    WhenModal<TfrmCompanySelect>(c.Act);
    EXPECT_EQ(
        TfrmCompanySelect::Execute(FRepo.get(), company, {}, {}, false, TAdministratorCheck::Refusing()),
        c.Chosen);
    // After Escape or Cancel the caller's record must still have id 0, even though Beta was
    // selected in the window.
    EXPECT_EQ(company.Id, c.Chosen ? beta.Id : 0);
  }
}

TEST_F(CompanySelectForm, FirstCompanyThroughTheRealEditor) {
  TModalWatchdog watchdog;
  TCompany company;
  WhenModal<TfrmCompanySelect>([](TfrmCompanySelect* select) {
    // FirstCompanyStep returns a function, which is called at once on this window. It adds the
    // company and clicks the choice button, and since clicks are handled synchronously, the status
    // can be read before Execute returns.
    FirstCompanyStep(QStringLiteral("Pierwsza"), QStringLiteral("526-025-02-74"))(select);
    EXPECT_EQ(select->StatusText(), u"Dodano firmę Pierwsza.");
  });
  // The filter rejects everything, as for a user with no companies assigned, and the company
  // created here must still be returned.
  ASSERT_TRUE(TfrmCompanySelect::Execute(
      FRepo.get(), company, {}, [](const TCompany&) { return false; }, true,
      TestKit::StandingAdministrator()));
  EXPECT_EQ(company.ShortName, u"Pierwsza");
  EXPECT_EQ(company.Nip, Nip2);
  EXPECT_GE(company.Id, 1);
  EXPECT_EQ(FRepo->CompanyCount(), 1);
}

} // namespace WASTRIX_TEST_UNIT
