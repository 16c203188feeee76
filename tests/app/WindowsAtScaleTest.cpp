// The program's larger windows at 150 % on a 1400 x 900 screen: each fits the
// work area with its frame, its footer whole, and its body scrolls what does
// not fit.

#include "OffscreenScreens.h"
#include "UserAdminTestKit.h"

#include "uAppCodeForm.h"
#include "uAppGrid.h"
#include "uAppLayout.h"
#include "uAppMessagesForm.h"
#include "uAppScale.h"
#include "uAppSettings.h"
#include "uAppWindowState.h"
#include "uCompanyRepository.h"
#include "uCompanySelectForm.h"
#include "uDbBackupForm.h"
#include "uDbConnectionForm.h"
#include "uDrainKit.h"
#include "uModalKit.h"
#include "uProgramSettingsForm.h"
#include "uUserForm.h"
#include "uUserRoleForm.h"
#include "uUserRolesForm.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace WASTRIX_TEST_UNIT {

namespace {

struct TWindowMaker {
  const char* Name;
  std::function<TAppCodeForm*()> Make;
};

class WindowsAtScale : public TUserAdminTest {
protected:
  // A 1400 x 900 screen, also under X11 (Xvfb with a window manager, where
  // the frame comes late).
  static std::unique_ptr<TOffscreenScreens> Screen() { return TOffscreenScreens::WindowManagerSized(); }
  TAppCodeForm* UserWindow() {
    auto* form = new TfrmUser;
    form->SetRepository(&Users());
    form->SetCurrentUserId(Admin.Id);
    form->LoadUser(Admin);
    return form;
  }

  void TearDown() override {
    SetWindowScale(100, false);
    TUserAdminTest::TearDown();
  }
};

std::string Describe(const QRect& ARect) { return DescribeRect(ARect); }

} // namespace

TEST_F(WindowsAtScale, DialogsFitTheWorkAreaAt150PercentAndTheirBodiesScroll) {
  const std::unique_ptr<TOffscreenScreens> screens = Screen();
  TAppMessageSettings messages;
  messages.Product = QStringLiteral("VYX_WASTRIX");
  messages.Connection = [this] { return &Session.Database->Connection(); };
  messages.UserId = Admin.Id;
  const TUserRole role = NewRole(QStringLiteral("Księgowość"));
  const TWindowMaker windows[] = {
      {"user", [this] { return UserWindow(); }},
      {"role", [this, role] { return new TfrmUserRole(nullptr, &Users(), role, true); }},
      {"messages", [messages] { return new TfrmAppMessages(nullptr, messages, 0); }},
      {"backup",
       [this] {
         auto* form = new TfrmDbBackup;
         form->LoadDatabase(Session.ConnectionParams);
         EXPECT_TRUE(QTest::qWaitFor([form] { return !form->IsBusy(); }, 30000));
         return form;
       }},
  };
  for (const int percent : {100, 150}) {
    SetWindowScale(percent, false);
    for (const auto& w : windows) {
      SCOPED_TRACE(testing::Message() << w.Name << " at " << percent << " %");
      std::unique_ptr<TAppCodeForm> form(w.Make());
      // Under a window manager the frame and the place come once the window
      // is mapped and active, later on a loaded machine.
      ASSERT_TRUE(TestKit::ShowActive(form.get()));
      const QRect work = form->screen()->availableGeometry();
      EXPECT_TRUE(work.contains(form->frameGeometry()))
          << form->frameGeometry().x() << "," << form->frameGeometry().y() << " "
          << form->frameGeometry().width() << "x" << form->frameGeometry().height();
      // The footer's buttons are whole inside the window.
      for (QPushButton* button : form->findChildren<QPushButton*>()) {
        if (!button->isVisible() || !form->Footer()->isAncestorOf(button))
          continue;
        const QRect shown(button->mapTo(form.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(form->rect().contains(shown)) << button->text().toStdString();
      }
      // What the body cannot show scrolls.
      for (TAppScrollBox* box : form->findChildren<TAppScrollBox*>()) {
        if (!box->isVisible() || !box->widget())
          continue;
        if (box->widget()->minimumSizeHint().height() > box->viewport()->height()) {
          EXPECT_TRUE(box->verticalScrollBar()->isVisible());
        }
      }
    }
  }
}

TEST_F(WindowsAtScale, DialogsReopenWhereTheyWereClosed) {
  const std::unique_ptr<TOffscreenScreens> screens = Screen();
  const QString list = Dir.File(QStringLiteral("Polaczenia.xml"));
  WriteList(list, {Session.ConnectionParams});
  const TWindowMaker windows[] = {
      {"user", [this] { return UserWindow(); }},
      {"roles", [this] { return new TfrmUserRoles(nullptr, &Users(), Admin); }},
      {"connection",
       [list] {
         auto* form = new TfrmDbConnection;
         form->LoadFromFile(list);
         return form;
       }},
      {"program settings",
       [this] {
         auto* form = new TfrmProgramSettings;
         TProgramSettingsOptions options;
         options.Parameters = Session.Parameters.get();
         options.ConnectionParams = Session.ConnectionParams;
         options.CanEditBackup = true;
         form->Initialize(options);
         return form;
       }},
  };
  // The program's dialogs open after its first window (the login window),
  // whose frame tells what frame the window manager draws.
  QWidget first;
  first.setGeometry(100, 100, 300, 200);
  ASSERT_TRUE(TestKit::ShowActive(&first));
  first.hide();
  for (const int percent : {100, 150}) {
    SetWindowScale(percent, false);
    AppSettings::DeleteKey(TAppFormState::KeyPath(QStringLiteral("Okna")));
    for (const auto& w : windows) {
      SCOPED_TRACE(testing::Message() << w.Name << " at " << percent << " %");
      QRect closed;
      for (int opening = 1; opening <= 10; ++opening) {
        std::unique_ptr<TAppCodeForm> form(w.Make());
        ASSERT_TRUE(TestKit::ShowActive(form.get())) << opening;
        // Where the window is: the client area the window manager frames
        // (Qt's idea of the frame may be one it read half built).
        const QRect work = form->screen()->availableGeometry();
        // Never placed before: in the middle of the work area, as there is
        // no owner. On a loaded machine Qt may learn the frame only later.
        const auto centred = [&] {
          return (WindowFrameGeometry(form.get()).center() - work.center()).manhattanLength() <= 4;
        };
        if (opening == 1)
          (void)QTest::qWaitFor(centred, 3000);
        const QRect shown = form->geometry();
        const QRect framed = WindowFrameGeometry(form.get());
        EXPECT_TRUE(work.contains(framed)) << opening << ": " << Describe(framed);
        if (opening == 1) {
          EXPECT_TRUE(centred()) << Describe(framed);
        } else {
          EXPECT_EQ(Describe(shown), Describe(closed)) << "opening " << opening;
        }
        form->hide();
        closed = shown;
      }
    }
  }
}

// The company editor, made without an owner, opens centred over the company
// choice it was opened from, which the user moved off the middle of the
// screen: at 100 % and at 150 %, at every opening with no placement of it
// kept, closed by Esc, the close box and Enter on its focused "Anuluj". Moved
// and closed by Enter on "Anuluj", it reopens where it was closed.
TEST_F(WindowsAtScale, TheCompanyEditorOpensCentredOverTheChoiceItWasOpenedFrom) {
  const std::unique_ptr<TOffscreenScreens> screens = Screen();
  TCompany company;
  InitCompany(company, ckBusiness);
  company.ShortName = QStringLiteral("Alfa");
  company.Name = QStringLiteral("Alfa Gospodarka Odpadami sp. z o.o.");
  company.Nip = QStringLiteral("1234563218");
  Session.Companies->Save(company);
  QWidget first;
  first.setGeometry(100, 100, 300, 200);
  ASSERT_TRUE(TestKit::ShowActive(&first));
  first.hide();
  enum TClose { clEsc, clCloseBox, clEnterOnCancel };
  const auto close = [](QWidget* editor, TClose how) {
    if (how == clEsc) {
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : editor, Qt::Key_Escape);
    } else if (how == clCloseBox) {
      QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
          editor->windowHandle());
    } else {
      auto* cancel = editor->findChild<QPushButton*>(QStringLiteral("btnCancel"));
      ASSERT_NE(cancel, nullptr);
      cancel->setFocus(Qt::TabFocusReason);
      QTest::keyClick(cancel, Qt::Key_Return);
    }
  };
  for (const int percent : {100, 150}) {
    SCOPED_TRACE(testing::Message() << percent << " %");
    SetWindowScale(percent, false);
    TfrmCompanySelect choice;
    choice.SetCanManage(true);
    choice.SetAdministratorCheck(TAdministratorCheck([](QString&) { return true; }));
    choice.Initialize(Session.Companies.get(), company.Id);
    ASSERT_TRUE(TestKit::ShowActive(&choice));
    const QRect work = choice.screen()->availableGeometry();
    // The user moved the choice towards the top left corner.
    const QPoint from = choice.geometry().topLeft();
    const QPoint moved = work.topLeft() + QPoint(8, 8);
    choice.move(moved);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return choice.geometry().topLeft() != from &&
                 (WindowFrameGeometry(&choice).topLeft() - moved).manhattanLength() <= 40;
        },
        5000))
        << Describe(WindowFrameGeometry(&choice));
    const auto overChoice = [&](const QWidget* editor) {
      const QRect owner = WindowFrameGeometry(&choice);
      return CentredOverIn(owner, WindowFrameGeometry(editor).size(), work);
    };
    for (const TClose how : {clEsc, clCloseBox, clEnterOnCancel, clEsc, clCloseBox, clEnterOnCancel}) {
      AppSettings::DeleteKey(TAppFormState::KeyPath(QStringLiteral("Okna")));
      TestKit::TModalScript script;
      QString shown, expected;
      script.Then([&](QWidget* editor) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
        // Under a window manager the frame and the place come late on a
        // loaded machine.
        (void)QTest::qWaitFor(
            [&] {
              return (WindowFrameGeometry(editor).topLeft() - overChoice(editor).topLeft())
                         .manhattanLength() <= 4;
            },
            3000);
        shown = QString::fromStdString(Describe(WindowFrameGeometry(editor)));
        expected = QString::fromStdString(Describe(overChoice(editor)));
        // A frame known late may move the window by a pixel or two.
        if ((WindowFrameGeometry(editor).topLeft() - overChoice(editor).topLeft()).manhattanLength() <= 4)
          shown = expected;
        close(editor, how);
      });
      // The user clicks "Dane firmy" in the choice.
      ASSERT_TRUE(TestKit::ShowActive(&choice));
      QTest::mouseClick(choice.btnEdit, Qt::LeftButton);
      ASSERT_TRUE(TestKit::DrainEvents());
      EXPECT_EQ(script.Pending(), 0);
      EXPECT_EQ(script.Unexpected(), 0);
      EXPECT_EQ(shown.toStdString(), expected.toStdString()) << "closed by " << static_cast<int>(how);
    }
    // Moved by the user and closed by Enter on "Anuluj", it reopens there.
    QString closedAt, reopenedAt;
    TestKit::TModalScript script;
    script.Then([&](QWidget* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
      const QPoint from = editor->geometry().topLeft();
      const QPoint there = work.topLeft() + QPoint(0, 40);
      editor->move(there);
      // The window manager puts the frame or the client there.
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            return editor->geometry().topLeft() != from &&
                   (WindowFrameGeometry(editor).topLeft() - there).manhattanLength() <= 40;
          },
          5000));
      closedAt = QString::fromStdString(Describe(editor->geometry()));
      close(editor, clEnterOnCancel);
    });
    script.Then([&](QWidget* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
      (void)QTest::qWaitFor([&] { return QString::fromStdString(Describe(editor->geometry())) == closedAt; },
                            3000);
      reopenedAt = QString::fromStdString(Describe(editor->geometry()));
      close(editor, clEsc);
    });
    for (int opening = 0; opening < 2; ++opening) {
      ASSERT_TRUE(TestKit::ShowActive(&choice));
      QTest::mouseClick(choice.btnEdit, Qt::LeftButton);
      ASSERT_TRUE(TestKit::DrainEvents());
    }
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(reopenedAt.toStdString(), closedAt.toStdString());
  }
}

// The role editor's function names stand whole at 100 % and at 150 % on a
// 1400 x 900 screen, beside the rights up to "Pobieranie".
TEST_F(WindowsAtScale, TheRoleEditorShowsItsFunctionNamesWhole) {
  const std::unique_ptr<TOffscreenScreens> screens = Screen();
  const TUserRole role = NewRole(QStringLiteral("Księgowość"));
  for (const int percent : {100, 150}) {
    SCOPED_TRACE(testing::Message() << percent << " %");
    SetWindowScale(percent, false);
    TfrmUserRole form(nullptr, &Users(), role, true);
    ASSERT_TRUE(TestKit::ShowActive(&form));
    auto* view = form.findChild<TAppGridView*>(QStringLiteral("tvPermissions"));
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->model()->rowCount(), 0);
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    QStringList cut;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
      const QModelIndex cell = view->model()->index(row, TfrmUserRole::colFunction);
      const QString name = cell.data().toString();
      const QRect shown = view->visualRect(cell);
      const QRect needed =
          view->fontMetrics().boundingRect(QRect(0, 0, shown.width() - margin, 100000),
                                           view->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine, name);
      if (needed.width() > shown.width() - margin || needed.height() > shown.height())
        cut << QStringLiteral("%1: %2x%3 in %4x%5")
                   .arg(name)
                   .arg(needed.width())
                   .arg(needed.height())
                   .arg(shown.width())
                   .arg(shown.height());
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
    const QRect receive = view->visualRect(view->model()->index(0, TfrmUserRole::colReceive));
    EXPECT_LE(receive.right(), view->viewport()->width());
  }
}

} // namespace WASTRIX_TEST_UNIT
