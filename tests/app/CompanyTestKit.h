#pragma once
// Shared pieces of the company window tests: a company repository on a real
// SQLite file, a driver of modal windows and the step that creates the
// first company in the choice window.

#include "../ui/UiTestKit.h"

#include "uCompanyRepository.h"
#include "uCompanySelectForm.h"
#include "uCompanyTestKit.h"
#include "uDbTestKit.h"
#include "uTestKit.h"

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

namespace CompanyTestKit {

using namespace TestKit;

// A REGON with valid check digits.
inline const QString Regon9 = QStringLiteral("123456785");

// A window test with a fresh company table.
using TCompanyWindowTest = TWithCompanyRepository<TUiTest>;

// Runs `action` on the modal window of class T once it is open; a window
// still open after five seconds is rejected, so a failing test cannot hang.
template <class T> void WhenModal(std::function<void(T*)> action) {
  QTimer::singleShot(0, [action] {
    auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
    EXPECT_NE(window, nullptr) << "no modal window of the expected class";
    if (window)
      action(window);
  });
}

class TModalWatchdog {
public:
  TModalWatchdog() {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, [] {
      while (QWidget* open = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "a modal window was still open";
        if (auto* dialog = qobject_cast<QDialog*>(open))
          dialog->reject();
        else
          open->close();
        QApplication::processEvents();
      }
    });
    FTimer.start(5000);
  }

private:
  QTimer FTimer;
};

// The choice window's step of a first start: "Nowa firma", a business with
// the NIP typed into the editor and saved, then "Wybierz".
inline std::function<void(QWidget*)> FirstCompanyStep(const QString& shortName, const QString& nip) {
  return [=](QWidget* modal) {
    auto* window = qobject_cast<TfrmCompanySelect*>(modal);
    ASSERT_NE(window, nullptr);
    WhenModal<TfrmCompany>([=](TfrmCompany* editor) {
      editor->edtShortName->setText(shortName);
      editor->edtName->setText(shortName + QStringLiteral(" Sp. z o.o."));
      editor->edtNip->setText(nip);
      editor->btnSave->click();
    });
    window->btnNew->click();
    window->btnSelect->click();
  };
}

} // namespace CompanyTestKit
