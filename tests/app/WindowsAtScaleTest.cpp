// The program's larger windows at 150 % on a 1400 x 900 screen: each fits the
// work area with its frame, its footer whole, and its body scrolls what does
// not fit.

#include "OffscreenScreens.h"
#include "UserAdminTestKit.h"

#include "uAppCodeForm.h"
#include "uAppLayout.h"
#include "uAppMessagesForm.h"
#include "uAppScale.h"
#include "uDbBackupForm.h"
#include "uUserForm.h"
#include "uUserRoleForm.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <memory>

namespace WASTRIX_TEST_UNIT {

namespace {

class WindowsAtScale : public TUserAdminTest {
protected:
  void TearDown() override {
    SetWindowScale(100, false);
    TUserAdminTest::TearDown();
  }
};

void Settle() {
  for (int i = 0; i < 4; ++i)
    QCoreApplication::processEvents();
}

} // namespace

TEST_F(WindowsAtScale, DialogsFitTheWorkAreaAt150PercentAndTheirBodiesScroll) {
  // Under the offscreen platform its screen is set; under X11 (Xvfb with a
  // window manager, where the frame comes late) the display is that size.
  std::unique_ptr<TOffscreenScreens> screens;
  if (QGuiApplication::platformName() == u"offscreen")
    screens = std::make_unique<TOffscreenScreens>(QList<QRect>{QRect(0, 0, 1400, 900)});
  TAppMessageSettings messages;
  messages.Product = QStringLiteral("VYX_WASTRIX");
  messages.Connection = [this] { return &Session.Database->Connection(); };
  messages.UserId = Admin.Id;
  const TUserRole role = NewRole(QStringLiteral("Księgowość"));
  const struct {
    const char* Name;
    std::function<TAppCodeForm*()> Make;
  } windows[] = {
      {"user",
       [this] {
         auto* form = new TfrmUser;
         form->SetRepository(&Users());
         form->SetCurrentUserId(Admin.Id);
         form->LoadUser(Admin);
         return form;
       }},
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
      form->show();
      Settle();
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

} // namespace WASTRIX_TEST_UNIT
