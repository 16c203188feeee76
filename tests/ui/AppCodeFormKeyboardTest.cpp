#include "UiTestKit.h"

#include "uAppCodeForm.h"
#include "uDrainKit.h"
#include "uModalKit.h"

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace WASTRIX_TEST_UNIT {

namespace {

// A card whose "Zatwierdź" locks it: the number field and the button itself
// are disabled by the command. Its box "Pilne" starts partly checked (not
// known for the card read).
class TApprovalForm : public TAppCodeForm {
public:
  TApprovalForm() : TAppCodeForm(nullptr, QStringLiteral("Karta"), QString()) {
    TAppLayoutGroup* group = AddGroup(Body(), QStringLiteral("Dane"), ldVertical);
    Number = AddText(group, QStringLiteral("Numer:"), 30, 0);
    Urgent = AddCheck(group, QStringLiteral("Pilne"));
    Urgent->setTristate(true);
    Urgent->setCheckState(Qt::PartiallyChecked);
    Approve = AddFooterButton(
        QStringLiteral("Zatwierdź"), aiOk,
        [this] {
          SetControlEnabled(Number, false);
          SetControlEnabled(Approve, false);
          SetStatus(QStringLiteral("Zatwierdzono kartę."), false);
        },
        mrNone);
    AddFooterButton(QStringLiteral("Zamknij"), aiCancel, nullptr, mrClose);
    SetAskBeforeDiscard(true);
    AfterConstruction();
  }

  QLineEdit* Number;
  QCheckBox* Urgent;
  QPushButton* Approve;
};

class AppCodeFormKeyboard : public TUiTest {};

std::unique_ptr<TApprovalForm> Shown() {
  auto form = std::make_unique<TApprovalForm>();
  EXPECT_TRUE(TestKit::ShowActive(form.get()));
  return form;
}

} // namespace

// A command run by the keyboard that disables its own button leaves the
// focus on a shown, enabled control of the window, the one after the button
// in the order Tab goes.
TEST_F(AppCodeFormKeyboard, ACommandThatDisablesItsButtonLeavesTheFocusOnTheNextStop) {
  std::unique_ptr<TApprovalForm> form = Shown();
  ASSERT_EQ(QApplication::focusWidget(), form->Number);
  for (int i = 0; i < 5 && QApplication::focusWidget() != form->Approve; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), form->Approve);
  QTest::keyClick(form->Approve, Qt::Key_Space);
  ASSERT_FALSE(form->Approve->isEnabled());
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_TRUE(form->isAncestorOf(focused));
  EXPECT_TRUE(focused->isVisible() && focused->isEnabled());
  auto* close = qobject_cast<QPushButton*>(focused);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text(), QStringLiteral("Zamknij"));
}

// A partly checked box that the user ticks holds a value it did not hold:
// Esc asks; brought back round to partly checked, Esc closes at once.
TEST_F(AppCodeFormKeyboard, APartlyCheckedBoxTickedCountsBeforeEsc) {
  std::unique_ptr<TApprovalForm> form = Shown();
  form->Urgent->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form->Urgent, Qt::Key_Space);
  ASSERT_EQ(form->Urgent->checkState(), Qt::Checked);
  {
    TestKit::TModalScript script;
    script.Answer(dbNo);
    QTest::keyClick(form->Urgent, Qt::Key_Escape);
    ASSERT_EQ(script.Dialogs().size(), 1) << "Esc asked nothing";
    EXPECT_EQ(script.Dialogs().first().Message, DiscardChangesQuestion());
    ASSERT_TRUE(form->isVisible());
  }
  QTest::keyClick(form->Urgent, Qt::Key_Space);
  QTest::keyClick(form->Urgent, Qt::Key_Space);
  ASSERT_EQ(form->Urgent->checkState(), Qt::PartiallyChecked);
  TestKit::TModalScript script;
  QTest::keyClick(form->Urgent, Qt::Key_Escape);
  EXPECT_TRUE(script.Dialogs().isEmpty());
  EXPECT_FALSE(form->isVisible());
}

// Enter reaching the window while another window is the active one runs
// the button focused in it, not its default one nor a button of the other
// window.
TEST_F(AppCodeFormKeyboard, EnterInAWindowThatIsNotTheActiveOneRunsItsOwnFocusedButton) {
  std::unique_ptr<TApprovalForm> form = Shown();
  QStringList fired;
  for (QPushButton* button : form->findChildren<QPushButton*>()) {
    const QString name = button->text();
    QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
    QObject::connect(button, &QAbstractButton::clicked, form.get(), [&fired, name] { fired << name; });
  }
  form->Approve->setFocus(Qt::TabFocusReason);
  QDialog other;
  auto* otherButton = new QPushButton(QStringLiteral("Inny"), &other);
  QObject::connect(otherButton, &QAbstractButton::clicked, &other,
                   [&fired] { fired << QStringLiteral("Inny"); });
  ASSERT_TRUE(TestKit::ShowActive(&other));
  otherButton->setFocus();
  ASSERT_NE(QApplication::activeWindow(), form.get());
  QTest::keyClick(form.get(), Qt::Key_Return);
  EXPECT_EQ(fired, QStringList{QStringLiteral("Zatwierdź")});
}

} // namespace WASTRIX_TEST_UNIT
