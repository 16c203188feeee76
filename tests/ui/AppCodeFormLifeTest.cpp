/*
 * Destroys editor windows while they are shown and their focused edit holds typed text and a field
 * error, and checks that no handler then runs on a window already being destroyed. Each window
 * records its address in a shared set while it lives; a handler that does not find its window
 * there raises a shared counter, which must stay zero. The test repeats this for a plain window, a
 * tab and an undocked tab.
 */
#include "UiTestKit.h"

#include "CommandFormKit.h"
#include "uAppMdi.h"
#include "uAppRibbon.h"

#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <set>

namespace WASTRIX_TEST_UNIT {

namespace {

// The windows alive now; a handler that runs on a window not among them ran
// on a destroyed one.
std::set<const void*> LiveForms;
// Shared by all windows and reset once per test, so a late handler in one turn also fails the
// turns after it.
int LateHandlers = 0;

// An editor whose fields run handlers of the window's own on every change.
class TFieldsForm : public TCommandForm {
public:
  TFieldsForm() {
    LiveForms.insert(this);
    Kind = AddSearchCombo(Body(), QStringLiteral("Rodzaj:"),
                          {QStringLiteral("Odpad"), QStringLiteral("Produkt")}, 0);
    // Naming this as the receiver does not rule out late calls: Qt drops such connections in the
    // QObject destructor, while QWidget deletes its child edits before that. A signal sent in
    // between still reaches the handler.
    const auto handler = [this] { Handled(); };
    for (TAppNumberEdit* number : {Mass}) {
      connect(number, &TAppNumberEdit::ValueChanged, this, handler);
      connect(number, &TAppNumberEdit::Accepted, this, handler);
    }
    for (TAppDateEdit* date : {Date, Time}) {
      connect(date, &TAppDateEdit::ValueChanged, this, handler);
      connect(date, &TAppDateEdit::Accepted, this, handler);
    }
    connect(Kind, &QComboBox::currentIndexChanged, this, handler);
    connect(Name, &QLineEdit::editingFinished, this, handler);
  }
  ~TFieldsForm() override {
    // Runs before the members and base classes are destroyed, so a signal sent while the child
    // edits go finds the address missing.
    LiveForms.erase(this);
    Summary.fill(QLatin1Char('x'), 64);
  }

  // Looks itself up by address alone before touching a member. On a late call Summary is already
  // destroyed, so it only counts and returns.
  void Handled() {
    if (!LiveForms.count(this)) {
      ++LateHandlers;
      return;
    }
    Summary = QStringLiteral("%1 %2").arg(Mass->text(), Date->text());
  }

  TAppFilterCombo* Kind;
  QString Summary;
};

// plWindow is owned by the test itself; the other two are opened through TAppMdi, and plUndocked
// is then taken out of its tab.
enum TPlace { plWindow, plTab, plUndocked };

class AppCodeFormLife : public TUiTest {
protected:
  void SetUp() override {
    TUiTest::SetUp();
    LateHandlers = 0;
    // The layout belongs to Main and makes the widgets added to it Main's children, so they go
    // with it and are not deleted by hand.
    auto* layout = new QVBoxLayout(&Main);
    Host = new TAppTabHost;
    layout->addWidget(Host, 1);
    auto* status = new TAppStatusBar;
    status->AddPane(280);
    layout->addWidget(status);
    Main.resize(1000, 700);
  }
  void TearDown() override {
    // Frees what a failed assertion may have left open while Main, their host, still exists; the
    // fixture's members are destroyed only after TearDown.
    TAppMdi::FreeAll();
    TAppMdi::Finalize();
    CodeFormStatusHook = {};
    TUiTest::TearDown();
  }

  QWidget Main;
  TAppTabHost* Host = nullptr;
};

} // namespace

// The program frees its windows while they are shown (another computer took
// the session over, an administrator logged the user out): the focused edit
// loses its focus as the window goes, and what it does then must not reach a
// window that is being destroyed.
TEST_F(AppCodeFormLife, AWindowDeletedWhileShownWithAFieldErrorOnItsFocusedEdit) {
  struct TEditCase {
    const char* Name;
    // A function pointer, as the edit must be looked up in the window built for each turn. The
    // lambdas spell out QLineEdit* because a deduced derived type would not convert to it.
    QLineEdit* (*Edit)(TFieldsForm*);
    QString Typed;
  };
  const TEditCase edits[] = {
      {"refused mass", [](TFieldsForm* f) -> QLineEdit* { return f->Mass; }, QStringLiteral("3,25 Mg")},
      {"new mass", [](TFieldsForm* f) -> QLineEdit* { return f->Mass; }, QStringLiteral("7,5")},
      {"refused date", [](TFieldsForm* f) -> QLineEdit* { return f->Date; }, QStringLiteral("31.02.2024")},
      {"new date", [](TFieldsForm* f) -> QLineEdit* { return f->Date; }, QStringLiteral("06.03.2024")},
      {"new time", [](TFieldsForm* f) -> QLineEdit* { return f->Time; }, QStringLiteral("06.03.2024 10:15")},
      {"typed kind", [](TFieldsForm* f) -> QLineEdit* { return f->Kind->lineEdit(); },
       QStringLiteral("Produkt")},
      {"typed name", [](TFieldsForm* f) -> QLineEdit* { return f->Name; }, QStringLiteral("Nowa")},
  };
  // Three places and seven edits make 21 turns, each with a window of its own.
  for (const TPlace place : {plWindow, plTab, plUndocked})
    for (const TEditCase& c : edits) {
      SCOPED_TRACE(testing::Message() << c.Name << " place " << place);
      if (place == plWindow) {
        SetAppMainWindow(nullptr);
      } else {
        SetAppMainWindow(&Main);
        TAppMdi::Initialize(&Main);
        Main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
      }
      TFieldsForm* form = nullptr;
      // Owns the window only for plWindow. Otherwise form is a borrowed pointer and TAppMdi does
      // the freeing, so it must not be used after FreeAll.
      std::unique_ptr<TFieldsForm> own;
      if (place == plWindow) {
        own = std::make_unique<TFieldsForm>();
        form = own.get();
        form->show();
      } else {
        TAppMdi::Open(QStringLiteral("KARTA"), [&] { return form = new TFieldsForm; });
        ASSERT_NE(form, nullptr);
        if (place == plUndocked) {
          ASSERT_TRUE(TAppMdi::Undock(form));
        }
      }
      form->window()->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(form->window()));
      QLineEdit* edit = c.Edit(form);
      edit->setFocus();
      ASSERT_TRUE(edit->hasFocus());
      edit->selectAll();
      QTest::keyClicks(edit, c.Typed);
      // The edit keeps the focus with its text not yet finished, so losing the focus during
      // destruction can set off both its input handling and its error handling.
      form->SetFieldError(edit, QStringLiteral("Pole wymaga poprawy."));

      if (place == plWindow)
        own.reset();
      else
        TAppMdi::FreeAll();
      // Gives work queued during the destruction a chance to run before the counter is read.
      QCoreApplication::processEvents();
      EXPECT_EQ(LateHandlers, 0);
      EXPECT_EQ(TAppMdi::WindowCount(), 0);
      // Pairs with Initialize, which is called anew in each tab turn; a plWindow turn gets here
      // without one.
      TAppMdi::Finalize();
    }
}

} // namespace WASTRIX_TEST_UNIT
