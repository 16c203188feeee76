/*
 * Drives the BDO settings window against a fake register and a test database, from typing the keys
 * to the row stored. A test builds the window from a context, reads the places with LoadEups,
 * picks one in the grid, and then tests the connection or saves. The result is checked in three
 * spots: the texts of the window, the requests the fake server received, and the settings read
 * back through the repository. The last two tests alter the server's page answers to see how the
 * window speaks of lists that are not whole.
 */
#include "uAppTheme.h"
#include "uBdoSettingsForm.h"
#include "uBdoWindowFixture.h"
#include "uCompanyTestKit.h"
#include "uDbQuery.h"
#include "uDbTestKit.h"
#include "uDrainKit.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoPaging.h"
#include "uFileEncryption.h"
#include "uModalKit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace WASTRIX_TEST_UNIT {

namespace {

class BdoSettingsForm : public TBdoWindowFixture {
protected:
  // A second company of the database, without register settings.
  TCompany NewCompany() {
    TCompany other = TestKit::Business(QStringLiteral("Beta"), TestKit::Nip2);
    // The company is saved before it is returned, because the tests later look up its settings by
    // other.Id.
    Repo->Companies().Save(other);
    return other;
  }

  // Builds a context for a given company, while the fixture's Context() works with the company
  // that has stored settings.
  TBdoContext ContextOf(const TCompany& ACompany, const TBdoAccess& AAccess = FullAccess()) const {
    return TBdoContext::Make(Repo.get(), ACompany, QStringLiteral("jan"), AAccess, nullptr);
  }

  // Every text the window shows or holds in a control.
  static QStringList Texts(const QWidget& AWindow) {
    QStringList texts{AWindow.windowTitle()};
    // findChildren goes down through all levels, so labels and edits inside panels and group boxes
    // are covered too.
    for (const QWidget* widget : AWindow.findChildren<QWidget*>()) {
      texts << widget->toolTip() << widget->accessibleName();
      // Both texts are taken: with password echo displayText() shows just the mask, while text()
      // would still give away what the edit holds.
      if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        texts << edit->text() << edit->displayText() << edit->placeholderText();
      if (auto* label = qobject_cast<const QLabel*>(widget))
        texts << label->text();
      if (auto* combo = qobject_cast<const QComboBox*>(widget))
        texts << combo->currentText();
    }
    return texts;
  }

  // Gives the secret sent with the latest request for the places, or an empty text when none was
  // sent. It shows which key the window really used, whatever its edit displays.
  std::string EupListSecret() {
    const auto sent = Server.RequestsTo("POST", ApiPath("/Auth/getEupList"));
    return sent.empty() ? std::string() : FakeStr(sent.back().Json(), "ClientSecret");
  }
};

} // namespace

TEST_F(BdoSettingsForm, ACompanyWithoutSettingsOpensEmptyWithTheRegisterButtonsOff) {
  TfrmBdoSettings form(nullptr, ContextOf(NewCompany()));
  EXPECT_EQ(form.windowTitle(), u"Ustawienia BDO");
  EXPECT_EQ(form.FEnvironment->currentIndex(), 0);
  EXPECT_EQ(form.FEnvironment->count(), 2);
  // The test environment points at the local fake server, whose address is part of the caption.
  // Just the start is compared, since the port follows it.
  EXPECT_TRUE(form.FEnvironment->itemText(1).startsWith(u"Testowe (http://127.0.0.1:"));
  EXPECT_TRUE(form.FClientId->text().isEmpty());
  EXPECT_TRUE(form.FClientSecret->text().isEmpty());
  EXPECT_EQ(form.FClientSecret->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(form.FEupsButton->isEnabled());
  EXPECT_FALSE(form.FTestButton->isEnabled());
  EXPECT_TRUE(form.FSaveButton->isEnabled());
  EXPECT_EQ(form.InitialFocusControl(), form.FClientId);
  EXPECT_EQ(form.EupInfoText(), u"Nie wybrano miejsca prowadzenia działalności - pobierz miejsca z BDO i "
                                u"zaznacz miejsce na liście.");
  // Both keys: the places may be downloaded; the test needs a place too.
  form.FClientId->setText(Q(ClientId));
  form.FClientSecret->setText(Q(Secret));
  EXPECT_TRUE(form.FEupsButton->isEnabled());
  EXPECT_FALSE(form.FTestButton->isEnabled());
  // The button works both ways: one click shows the secret and turns its caption to "Ukryj", the
  // next one hides it again.
  form.FShowSecretButton->click();
  EXPECT_EQ(form.FClientSecret->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(form.FShowSecretButton->text(), u"Ukryj");
  form.FShowSecretButton->click();
  EXPECT_EQ(form.FShowSecretButton->text(), u"Pokaż");
}

TEST_F(BdoSettingsForm, KeysAndAPlaceAreSavedAndReadBackThroughTheRepository) {
  const TCompany other = NewCompany();
  TfrmBdoSettings form(nullptr, ContextOf(other));
  // The environment is set before the places are read, because a later change of it would clear
  // the chosen place.
  form.FEnvironment->setCurrentIndex(1);
  // The id is typed in braces and capitals, and further down the stored one is compared with the
  // plain form: the window brings it into shape.
  form.FClientId->setText(u'{' + Q(ClientId).toUpper() + u'}');
  form.FClientSecret->setText(Q(Secret));
  ASSERT_TRUE(form.LoadEups());
  EXPECT_EQ(form.StatusText(), u"Pobrano miejsca prowadzenia działalności: 2.");
  EXPECT_EQ(EupListSecret(), Secret);
  ASSERT_EQ(form.Eups().size(), 2);
  EXPECT_EQ(TAppCodeForm::GetGridValue(form.FView, 1, 4).toString(), u"nie");
  // Without a stored place the first one is chosen; moving in the grid chooses another.
  EXPECT_EQ(form.Settings().EupId, Q(EupId));
  EXPECT_TRUE(form.FTestButton->isEnabled());
  // Selects the row whose first column holds 2, the second place of the list. Moving the cursor is
  // enough to choose it; there is no separate command.
  ASSERT_TRUE(TAppCodeForm::SelectGridRowById(form.FView, 2, 0));
  EXPECT_EQ(form.Settings().EupId, Q(EupId2));
  EXPECT_TRUE(form.EupInfoText().startsWith(u"Wybrane miejsce: Magazyn, Leśna 1"))
      << form.EupInfoText().toStdString();

  ASSERT_TRUE(form.Save());
  EXPECT_EQ(form.StatusText(), u"Zapisano ustawienia BDO.");
  // Read by the id of the new company, so a save into the row of the fixture's company would be
  // noticed.
  const TBdoSettings stored = Repo->GetSettings(other.Id);
  EXPECT_EQ(stored.Environment, beTest);
  EXPECT_EQ(stored.ClientId, Q(ClientId));
  EXPECT_EQ(stored.ClientSecret, Q(Secret));
  EXPECT_EQ(stored.EupId, Q(EupId2));
  EXPECT_EQ(stored.EupName, u"Magazyn");
  // This id was not typed anywhere; it comes along with the chosen place.
  EXPECT_EQ(stored.BdoCompanyId, Q(OwnCompanyId));
  // The column is read with plain SQL, past the repository. It must not hold the secret as typed,
  // although GetSettings has just given it back in clear.
  EXPECT_NE(
      TestKit::SqlValue(
          *Db, QStringLiteral("SELECT client_secret FROM bdo_ustawienie WHERE id_firma = %1").arg(other.Id))
          .AsText(),
      Q(Secret));
}

TEST_F(BdoSettingsForm, SavesReportWhatIsMissingAndRefuseAClientIdThatIsNoGuid) {
  TfrmBdoSettings form(nullptr, ContextOf(NewCompany()));
  // An id of the wrong shape stops the save, while an empty one does not. Settings may thus be
  // stored half filled in, and the message then names what is still to be given.
  form.FClientId->setText(QStringLiteral("nie-guid"));
  EXPECT_FALSE(form.Save());
  EXPECT_EQ(form.StatusText(), u"Client ID ma postać GUID, np. 6f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0 - "
                               u"skopiuj go z konta BDO firmy.");
  EXPECT_TRUE(form.StatusIsError());
  form.FClientId->clear();
  EXPECT_TRUE(form.Save());
  EXPECT_EQ(form.StatusText(),
            u"Zapisano ustawienia BDO. Podaj identyfikator klienta API (Client ID) z konta "
            u"BDO firmy.");
  EXPECT_FALSE(form.StatusIsError());
}

TEST_F(BdoSettingsForm, AReadOnlyUserNeverGetsTheStoredSecretIntoTheWindowYetUsesItForTheRegister) {
  // This context belongs to the company whose keys are stored, so there is a secret that could
  // show up in the window.
  TfrmBdoSettings form(nullptr, Context(SettingsReadOnlyAccess()));
  EXPECT_TRUE(form.ReadOnly());
  EXPECT_EQ(form.StatusText(), u"Nie masz uprawnień do zmiany ustawień BDO - dane tylko do podglądu.");
  EXPECT_TRUE(form.FClientSecret->text().isEmpty());
  EXPECT_EQ(form.FClientSecret->placeholderText(), u"(zapisany)");
  EXPECT_FALSE(form.FShowSecretButton->isEnabled());
  EXPECT_FALSE(form.FSaveButton->isEnabled());
  EXPECT_FALSE(form.FEnvironment->isEnabled());
  EXPECT_TRUE(form.FClientId->isReadOnly());
  // Reading the places and testing the connection change no stored setting, so both remain open to
  // this user; the focus starts on the first of them, as the fields cannot be edited.
  EXPECT_TRUE(form.FEupsButton->isEnabled());
  EXPECT_TRUE(form.FTestButton->isEnabled());
  EXPECT_EQ(form.InitialFocusControl(), form.FEupsButton);

  // The button is disabled, and Qt ignores click() on a disabled button, so the secret must stay
  // hidden after it.
  form.FShowSecretButton->click();
  ASSERT_TRUE(form.LoadEups());
  // The edit is empty, yet the request carried the right secret: the window takes it from the
  // settings and not from its own field.
  EXPECT_EQ(EupListSecret(), Secret);
  // A place may be picked for the test of the connection. It lives in the window, and the row
  // compared below still holds the first place.
  EXPECT_TRUE(form.SelectEup(Q(EupId2)));
  ASSERT_TRUE(form.TestConnection());
  EXPECT_FALSE(form.Save());
  EXPECT_EQ(form.StatusText(), u"Ustawienia BDO są tylko do podglądu.");
  // The choice stayed in the window.
  EXPECT_EQ(Repo->GetSettings(Company.Id).EupId, Q(EupId));
  // Done last, so that the texts left by the reading, the test and the refused save are searched
  // as well.
  for (const QString& text : Texts(form))
    EXPECT_FALSE(text.contains(Q(Secret))) << text.toStdString();
}

TEST_F(BdoSettingsForm, AChangeOfEnvironmentClearsTheChosenPlaceAndAChangeOfKeysKeepsIt) {
  TfrmBdoSettings form(nullptr, Context());
  ASSERT_TRUE(form.LoadEups());
  EXPECT_EQ(form.Settings().EupId, Q(EupId));
  // New keys empty the list but keep the place.
  form.FClientSecret->setText(QStringLiteral("nowy-klucz"));
  EXPECT_TRUE(form.Eups().isEmpty());
  EXPECT_EQ(TAppCodeForm::GridRowCount(form.FView), 0);
  EXPECT_EQ(form.Settings().EupId, Q(EupId));

  // Index 0 is production, as the stored value below shows. A place of one environment means
  // nothing in the other, so its id, its name and the company id go together.
  form.FEnvironment->setCurrentIndex(0);
  EXPECT_TRUE(form.Settings().EupId.isEmpty());
  EXPECT_TRUE(form.Settings().EupName.isEmpty());
  EXPECT_TRUE(form.Settings().BdoCompanyId.isEmpty());
  EXPECT_TRUE(form.StatusText().startsWith(u"Zmieniono środowisko BDO"));
  EXPECT_FALSE(form.FTestButton->isEnabled());
  EXPECT_TRUE(form.EupInfoText().startsWith(u"Nie wybrano miejsca"));
  // Saving without a place is allowed; the message then says what is to be done next.
  ASSERT_TRUE(form.Save());
  const TBdoSettings stored = Repo->GetSettings(Company.Id);
  EXPECT_EQ(stored.Environment, beProduction);
  EXPECT_TRUE(stored.EupId.isEmpty());
  EXPECT_EQ(form.StatusText(), u"Zapisano ustawienia BDO. Wybierz miejsce prowadzenia działalności (pobierz "
                               u"listę miejsc z BDO).");
}

TEST_F(BdoSettingsForm, TheTestOfTheConnectionRefreshesTheDictionariesAndAFailureChangesNothing) {
  TfrmBdoSettings form(nullptr, Context());
  ASSERT_TRUE(form.LoadEups());
  EXPECT_EQ(form.Eups().size(), 2);
  ASSERT_TRUE(form.TestConnection());
  EXPECT_EQ(form.StatusText(),
            u"Połączenie z BDO działa. Pobrano katalog odpadów (3 pozycje) i procesy przetwarzania.");
  // The dictionaries are written to the repository during the test itself, without a save of the
  // settings.
  EXPECT_EQ(Repo->WasteCodes().size(), 3);
  ASSERT_EQ(Repo->WasteProcesses().size(), 1);
  EXPECT_EQ(Repo->WasteProcesses()[0].CodeName, u"R12");

  // Wrong keys: the register refuses, the list, the place and the dictionaries stay.
  Server.Edit([](TFakeBdoState& state) { state.WasteCodes = TFakeJson::array(); });
  form.FClientSecret->setText(QStringLiteral("zly-klucz"));
  EXPECT_FALSE(form.TestConnection());
  EXPECT_TRUE(form.StatusIsError());
  EXPECT_TRUE(form.StatusText().contains(u"Nieprawidłowe dane uwierzytelniające."))
      << form.StatusText().toStdString();
  EXPECT_FALSE(form.LoadEups());
  EXPECT_EQ(form.Settings().EupId, Q(EupId));
  EXPECT_EQ(Repo->WasteCodes().size(), 3);
  // No register answer at all: an empty catalogue is refused.
  form.FClientSecret->setText(Q(Secret));
  EXPECT_FALSE(form.TestConnection());
  // The register accepted the keys this time, but an empty catalogue would wipe the codes in use,
  // so it counts as a failure and the 3 codes stay.
  EXPECT_EQ(form.StatusText(), u"BDO zwróciło pusty katalog kodów odpadów - spróbuj ponownie później.");
  EXPECT_EQ(Repo->WasteCodes().size(), 3);
}

TEST_F(BdoSettingsForm, TheRightsAndTheEmptyAnswersOfTheRegisterHaveTheirMessages) {
  TBdoAccess noReceive = FullAccess();
  // Everything but upReceive is given. Both commands read from the register and so need that
  // right.
  noReceive.Settings = TUserPermissions{upView, upAdd, upEdit};
  TfrmBdoSettings denied(nullptr, Context(noReceive));
  EXPECT_FALSE(denied.LoadEups());
  EXPECT_EQ(denied.StatusText(), MissingPermissionMessage(upReceive));
  EXPECT_FALSE(denied.TestConnection());
  EXPECT_EQ(denied.StatusText(), MissingPermissionMessage(upReceive));
  // The right is checked before anything is sent, so the server has seen no request at all.
  EXPECT_EQ(Server.Requests().size(), 0u);

  // Keys that may act for no place.
  Server.AddClient({"3a7d2b5f-1c4e-4d6f-8a90-2b3c4d5e6f70", "bez-miejsc", {}});
  TfrmBdoSettings form(nullptr, Context());
  form.FClientId->setText(QStringLiteral("3a7d2b5f-1c4e-4d6f-8a90-2b3c4d5e6f70"));
  form.FClientSecret->setText(QStringLiteral("bez-miejsc"));
  // True means that the register answered. That there is nothing to choose from is told by the
  // error status, and the stored place stays chosen.
  EXPECT_TRUE(form.LoadEups());
  EXPECT_EQ(form.StatusText(), u"BDO nie zwróciło miejsc prowadzenia działalności dla tych kluczy.");
  EXPECT_TRUE(form.StatusIsError());
  EXPECT_EQ(form.Settings().EupId, Q(EupId));
}

TEST_F(BdoSettingsForm, ASecretThatCannotBeReadHereIsReportedAndKeptOnSave) {
  // Encrypted with a key made up for this test, so the text is well formed but cannot be decrypted
  // with the key in use here.
  const QString foreign = QString::fromLatin1(
      TFileEncryption::Encrypt(QByteArrayLiteral("klucz-innego-komputera"), QByteArray(32, 'z')).toBase64());
  TDbQuery update(*Db, QStringLiteral("UPDATE bdo_ustawienie SET client_secret = :s"));
  update.SetParam(u"s", foreign);
  update.ExecSQL();
  // A new repository is built after the direct update, so the window reads the changed row afresh.
  Repo = std::make_unique<TBdoRepository>(Db.get());

  TfrmBdoSettings form(nullptr, Context());
  EXPECT_EQ(form.StatusText(), BdoUnreadableSecretMessage());
  EXPECT_TRUE(form.FClientSecret->text().isEmpty());
  EXPECT_FALSE(form.FEupsButton->isEnabled());
  // The secret edit is empty because the secret could not be read, not because the user cleared
  // it. The save must therefore write back the stored text unchanged, which the last check
  // compares in full.
  ASSERT_TRUE(form.Save());
  EXPECT_EQ(TestKit::SqlValue(*Db, QStringLiteral("SELECT client_secret FROM bdo_ustawienie")).AsText(),
            foreign);
}

TEST_F(BdoSettingsForm, ExecuteIsTrueOnlyAfterASave) {
  for (const bool save : {false, true}) {
    TestKit::TModalScript script;
    // The action is queued before Execute, which blocks until the window closes. It presses
    // "Zapisz" or "Anuluj" in the modal window once that is open.
    script.Then([save](QWidget* AModal) {
      auto* form = qobject_cast<TfrmBdoSettings*>(AModal);
      ASSERT_NE(form, nullptr);
      for (QPushButton* button : form->findChildren<QPushButton*>())
        if (button->text() == (save ? u"Zapisz" : u"Anuluj")) {
          // The search ends here, since the click closes the window.
          button->click();
          return;
        }
    });
    EXPECT_EQ(TfrmBdoSettings::Execute(Context()), save);
    // Nothing left pending proves that the window did open and the action ran; otherwise the false
    // of the cancelled round would prove little.
    EXPECT_EQ(script.Pending(), 0);
  }
}

// The stored place is the third of three; the register lists two of them
// (its count says three, or two). "Pobierz miejsca z BDO", the initial
// focus, by Enter, then "Zapisz": the stored place stays, and the window
// says it was not among the places read, in the warning colour. Under
// either page base.
TEST_F(BdoSettingsForm, AStoredPlaceTheRegisterDidNotListStaysChosenAndIsSaidSo) {
  const char* third = "9f304152-6c7d-4e8f-a011-2c3d4e5f6071";
  Server.AddEup({{"EupId", third},
                 {"CompanyId", OwnCompanyId},
                 {"Name", "Oddział"},
                 {"IdentificationNumber", "E-3"},
                 {"Street", "Długa"},
                 {"BuildingNumber", "3"},
                 {"Locality", "Kraków"},
                 {"IsActive", true}});
  // The keys are allowed to use the third place as well. Together with the two of the fixture the
  // register counts 3, until the answers are altered below.
  Server.Edit([&](TFakeBdoState& AState) {
    for (TFakeBdoClient& client : AState.Clients)
      if (client.ClientId == ClientId)
        client.EupIds.push_back(third);
  });
  TBdoSettings stored = CompleteSettings();
  stored.EupId = Q(third);
  stored.EupName = QStringLiteral("Oddział");
  stored.EupAddress = QStringLiteral("Długa 3, Kraków");
  StoreSettings(stored);
  // Four rounds: two page bases, each with the count kept at 3 and lowered to 2.
  for (const int first : {1, 0})
    for (const bool counted : {true, false}) {
      SCOPED_TRACE(testing::Message() << "pages from " << first << (counted ? ", counted 3" : ", counted 2"));
      Server.SetFirstPageIndex(first);
      // The third place left out of every page; the count kept or lowered with it.
      Server.VaryAnswers("POST", ApiPath("/Auth/getEupList"), [&](TFakeHttpAnswer& AAnswer) {
        // The answer is taken apart, changed and written back as JSON. Its fields begin with a
        // small letter, unlike those given to AddEup. The loop must stop after the erase, which
        // makes the iterator invalid.
        TFakeJson page = TFakeJson::parse(AAnswer.Body);
        TFakeJson& items = page["items"];
        for (auto it = items.begin(); it != items.end(); ++it)
          if (FakeStr(*it, "eupId") == third) {
            items.erase(it);
            break;
          }
        // With the count left at 3 the window reads 2 of 3 and must call the list incomplete. With
        // 2 it reads 2 of 2, and just the missing stored place is worth a warning.
        if (!counted)
          page["totalResultNumber"] = 2;
        AAnswer.Body = page.dump();
      });
      TfrmBdoSettings form(nullptr, Context());
      // The window must be shown and active, as a hidden one has no focus widget to press Enter
      // on.
      ASSERT_TRUE(TestKit::ShowActive(&form));
      ASSERT_EQ(QApplication::focusWidget(), form.FEupsButton);
      QTest::keyClick(form.FEupsButton, Qt::Key_Return);
      EXPECT_EQ(form.Eups().size(), 2);
      // The place is not among those read, so its name and address can come from the stored
      // settings alone.
      EXPECT_EQ(form.EupInfoText(), u"Wybrane miejsce: Oddział, Długa 3, Kraków");
      const QString notAmong =
          QStringLiteral("Zapisanego miejsca prowadzenia działalności (Oddział) nie ma wśród "
                         "miejsc pobranych z BDO - pozostaje wybrane; zaznacz miejsce na "
                         "liście, aby je zmienić. Pobrano miejsca prowadzenia działalności: 2.");
      // Where both notes apply, the one on the incomplete list comes first and the one on the
      // stored place follows.
      EXPECT_EQ(form.StatusText(),
                counted
                    ? QStringLiteral("Pobieranie miejsc prowadzenia działalności: BDO nie przesłało całej "
                                     "listy (odczytano pozycji: 2 z 3). Lista miejsc prowadzenia "
                                     "działalności jest niepełna. ") +
                          notAmong
                    : notAmong);
      EXPECT_TRUE(form.StatusIsWarning());
      EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText), WarningTextColor());
      form.FSaveButton->click();
      const TBdoSettings saved = Repo->GetSettings(Company.Id);
      EXPECT_EQ(saved.EupId, Q(third));
      EXPECT_EQ(saved.EupName, u"Oddział");
      // Moving in the grid still chooses the place under the cursor.
      ASSERT_TRUE(TAppCodeForm::SelectGridRowById(form.FView, 2, 0));
      EXPECT_EQ(form.Settings().EupId, Q(EupId2));
      Server.StopVarying();
      // The click on save wrote the settings again, so the next round is given the same stored row
      // as this one had.
      StoreSettings(stored);
    }
}

// The places of the keys over every page variant of a list of three pages,
// under either page base: the register's places, or the list said to be
// incomplete in the warning colour.
TEST_F(BdoSettingsForm, ThePlacesOfTheKeysAreTheRegistersOrSaidIncompleteInTheWarningColour) {
  // 120 places are enough for the three pages the variants below are made for. The ids are kept in
  // the order of adding.
  std::vector<std::string> ids;
  TFakeBdoClient client{"3a7d2b5f-1c4e-4d6f-8a90-2b3c4d5e6f70", "sto-dwadziescia", {}};
  for (int i = 0; i < 120; ++i) {
    ids.push_back(FakeGuid(i + 1, 0x3e));
    Server.AddEup(
        {{"EupId", ids.back()}, {"CompanyId", OwnCompanyId}, {"Name", "Miejsce " + std::to_string(i)}});
    client.EupIds.push_back(ids.back());
  }
  Server.AddClient(client);
  // No place stored: the first place read is chosen, and every later list holds it.
  TBdoSettings none = CompleteSettings();
  none.EupId.clear();
  none.EupName.clear();
  none.EupAddress.clear();
  none.BdoCompanyId.clear();
  StoreSettings(none);
  // One window serves all the variants, so each read has to replace the list of the one before and
  // leave nothing of it behind.
  TfrmBdoSettings form(nullptr, Context());
  form.FClientId->setText(Q(client.ClientId.c_str()));
  form.FClientSecret->setText(Q(client.ClientSecret.c_str()));
  // The full list in the register's order, against which the places shown are judged.
  QStringList whole;
  for (const std::string& id : ids)
    whole << Q(id.c_str());
  int tried = 0;
  for (const int first : {1, 0}) {
    Server.SetFirstPageIndex(first);
    for (const TFakePageVariant& variant : FakePageVariants(3)) {
      const std::string what = "pages from " + std::to_string(first) + ", " + variant.Name;
      // The change of the previous variant is taken off first, so that two of them never act on
      // the same answer.
      Server.StopVarying();
      FakeVaryPages(Server, "POST", ApiPath("/Auth/getEupList"), variant);
      const bool read = form.LoadEups();
      TFakeShownList shown;
      for (const TBdoEup& eup : form.Eups())
        shown.Rows << eup.EupId;
      shown.Status = form.StatusText();
      // Both the warning state and the word for "incomplete" are needed here. The colour is noted
      // apart from them, so the judgement can tell a missing text from a wrong colour.
      shown.SaysIncomplete = form.StatusIsWarning() && shown.Status.contains(u"niepełna");
      shown.InIncompleteColour =
          form.StatusLabel()->palette().color(QPalette::WindowText) == WarningTextColor();
      // A list that stopped at no page offers nothing to choose from, and says so as an error.
      if (!read) {
        // A failed read is accepted for this one change alone; such a variant is not judged and
        // not counted in tried.
        EXPECT_EQ(variant.Change, TFakePageChange::NoPage) << what;
        EXPECT_TRUE(form.StatusIsError()) << what;
        continue;
      }
      ++tried;
      // The judgement gives back an empty text when the list shown fits the variant, and otherwise
      // the reason.
      EXPECT_EQ(FakeListJudgement(variant, shown, whole), "") << what;
    }
  }
  Server.StopVarying();
  // Guards against a loop that skips its work: if most reads failed or few variants were made, the
  // checks above would pass without having tested much.
  EXPECT_GT(tried, 40);
}

} // namespace WASTRIX_TEST_UNIT
