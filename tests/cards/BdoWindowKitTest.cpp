/*
 * Covers the helpers that BDO windows share: permission checks, the lazily made client, the keyed
 * grid, year lists, number formats, questions, printout names and the status line. Each test runs
 * on the common window fixture, which supplies the stored settings, the context and the fake
 * server. Tests of windows build a bare form and read its status back, so the return value of a
 * helper and the message it leaves are checked together. Dialogs are answered by a script queued
 * before the question is asked.
 */
#include "uAppCodeForm.h"
#include "uAppTheme.h"
#include "uBdo.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoKeyedGrid.h"
#include "uBdoPrintouts.h"
#include "uBdoQuestions.h"
#include "uBdoUi.h"
#include "uBdoWindowChecks.h"
#include "uBdoWindowClient.h"
#include "uBdoWindowFixture.h"
#include "uBdoYears.h"
#include "uModalKit.h"

#include <QComboBox>

namespace {

class BdoWindowKit : public TBdoWindowFixture {};

// The text expected when only EupId is missing; the cases below clear no other field, so the place
// is the only thing it names.
const QString Incomplete =
    QStringLiteral("Ustawienia BDO są niekompletne: Wybierz miejsce prowadzenia działalności (pobierz listę "
                   "miejsc z BDO).");
const QString NoReceive = MissingPermissionMessage(upReceive);

} // namespace

TEST_F(BdoWindowKit, ReadsAndChangesAreCheckedInOrderWithTheirMessages) {
  TBdoAccess none;
  // One access level with the refusals it should give. An empty Read or Change means no refusal,
  // and the form checks must then return true.
  struct TCase {
    const char* Name;
    TBdoAccess Access;
    bool Complete;
    QString Read;
    QString Change;
  };
  // The order of the checks shows in the rows with two faults. "view only" lacks both the receive
  // permission and the place, and the permission is what gets reported; "full, no place" has every
  // permission, so the settings message appears for reading and changing alike.
  const TCase cases[] = {
      {"full", FullAccess(), true, QString(), QString()},
      {"full, no place", FullAccess(), false, Incomplete, Incomplete},
      {"view and receive", ViewReceiveAccess(), true, QString(),
       QStringLiteral("Nie masz uprawnień do zmian w BDO.")},
      {"add without send", AddWithoutSendAccess(), false, Incomplete, MissingPermissionMessage(upSend)},
      {"settings read-only", SettingsReadOnlyAccess(), true, QString(), QString()},
      {"nothing", none, false, QStringLiteral("Nie masz uprawnień do BDO."),
       QStringLiteral("Nie masz uprawnień do zmian w BDO.")},
      {"view only",
       [] {
         TBdoAccess a;
         a.Bdo = TUserPermissions{upView};
         return a;
       }(),
       false, NoReceive, QStringLiteral("Nie masz uprawnień do zmian w BDO.")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBdoSettings settings = CompleteSettings();
    if (!c.Complete)
      settings.EupId.clear();
    // Stored anew for each case, so a place cleared by one row does not carry over to the next.
    StoreSettings(settings);
    const TBdoContext context = Context(c.Access);
    EXPECT_EQ(BdoReadRefusal(context), c.Read);
    EXPECT_EQ(BdoChangeRefusal(context), c.Change);

    TAppCodeForm form(nullptr, QStringLiteral("Karty"), QString());
    // Shows that a passed read check does not touch the status: this text must still be there
    // afterwards, and not as an error.
    form.SetStatus(QStringLiteral("Poprzednio."), false);
    EXPECT_EQ(CheckBdoRead(&form, context), c.Read.isEmpty());
    EXPECT_EQ(form.StatusText(), c.Read.isEmpty() ? QStringLiteral("Poprzednio.") : c.Read);
    EXPECT_EQ(form.StatusIsError(), !c.Read.isEmpty());
    EXPECT_EQ(CheckBdoChange(&form, context), c.Change.isEmpty());
    // Looked at only after a refusal, since a passed change check has no text of its own to
    // compare.
    if (!c.Change.isEmpty()) {
      EXPECT_EQ(form.StatusText(), c.Change);
    }
  }
}

TEST_F(BdoWindowKit, TheWindowsClientIsMadeAgainOnlyWhenTheStoredSettingsChanged) {
  TBdoWindowClient client(Context());
  // Building the client object makes no API yet; the first Api() call does, and Made() counts how
  // often that happened.
  EXPECT_FALSE(client.HasApi());
  TBdoApi* first = &client.Api();
  // Sends the first token request. The count of two requests further down relies on it.
  first->Authenticate();
  EXPECT_EQ(client.Made(), 1);
  // The addresses are compared, so an equal but newly made client would fail here.
  EXPECT_EQ(&client.Api(), first);
  // A save of the same settings (and of the PKD text) changes nothing the client works with.
  StoreSettings(CompleteSettings());
  Repo->SaveReportPkd(Company.Id, QStringLiteral("38.11.Z"), QStringLiteral("jan"));
  EXPECT_EQ(&client.Api(), first);
  EXPECT_EQ(client.Made(), 1);

  // Another place stored elsewhere: the next use works for it.
  TBdoSettings moved = CompleteSettings();
  moved.EupId = Q(EupId2);
  StoreSettings(moved);
  // The changed settings are noticed on use, not on saving. From here on the test no longer uses
  // the first pointer and works with the client returned now.
  TBdoApi& second = client.Api();
  EXPECT_EQ(client.Made(), 2);
  EXPECT_EQ(second.Settings().EupId, Q(EupId2));
  second.Authenticate();
  const std::vector<TFakeHttpRequest> tokens =
      Server.RequestsTo("POST", ApiPath("/Auth/generateEupAccessToken"));
  // One request came from each client. ASSERT stops the test here, because back() on an empty
  // vector is undefined.
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(FakeStr(tokens.back().Json(), "EupId"), EupId2);

  // New keys count as well; incomplete settings raise and leave no client.
  TBdoSettings rekeyed = moved;
  rekeyed.ClientSecret = QStringLiteral("inny-klucz");
  StoreSettings(rekeyed);
  EXPECT_EQ(client.Api().Settings().ClientSecret, u"inny-klucz");
  EXPECT_EQ(client.Made(), 3);
  rekeyed.EupId.clear();
  StoreSettings(rekeyed);
  // The third client still existed before this call, so the failed call must also drop it, not
  // just throw; otherwise HasApi() would stay true with settings that are no longer complete.
  EXPECT_THROW(client.Api(), EBdoError);
  EXPECT_FALSE(client.HasApi());
}

TEST_F(BdoWindowKit, AKeyedGridKeepsTheFocusedIdAcrossAReloadAndCallsTheHandlerOncePerFill) {
  TAppCodeForm form(nullptr, QStringLiteral("Lista"), QString());
  TAppGridView* view = nullptr;
  form.AddGrid(form.Body(), view, 100);
  // Column 0 holds the row number that ties a row to its record. The fill function below writes
  // only column 1, so the grid helper has to write the numbers itself.
  TAppCodeForm::AddGridColumn(view, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  TAppCodeForm::AddGridColumn(view, QStringLiteral("Karta"), TAppValueType::String, 100, false);
  TBdoKeyedGrid grid(view);
  int calls = 0;
  grid.OnFocusChanged = [&] { ++calls; };

  QList<QString> items{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  // Captures items by reference, so each later assignment to items is what the next fill writes.
  const auto fill = [&](int i) { TAppCodeForm::SetGridValue(view, i, 1, items[i]); };
  const std::function<QString(const QString&)> idOf = [](const QString& s) { return s; };
  grid.FillKeeping(items, fill, QString(), idOf);
  // Three rows were filled but the handler ran once; with no id to keep, focus goes to the first
  // row.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(grid.FocusedIndex(), 0);
  EXPECT_TRUE(grid.FocusIndex(2));
  EXPECT_EQ(calls, 2);
  // Numbers start at 1, so the row at index 2 carries 3.
  EXPECT_EQ(TAppCodeForm::GetGridValue(view, 2, 0).toInt(), 3);

  // The list comes again in another order, with one more record: "c" stays focused.
  items = {QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")};
  // In d, c, a, b the record "c" has moved from index 2 to index 1. Focus follows the id and not
  // the old position, and the handler still runs once.
  grid.FillKeeping(items, fill, QStringLiteral("c"), idOf);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(grid.FocusedIndex(), 1);
  // Gone from the list: the first row.
  items = {QStringLiteral("a"), QStringLiteral("b")};
  grid.FillKeeping(items, fill, QStringLiteral("c"), idOf);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(grid.FocusedIndex(), 0);
  // An empty list: no focus, still one call.
  items.clear();
  grid.FillKeeping(items, fill, QStringLiteral("a"), idOf);
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(grid.FocusedIndex(), -1);
  // With no rows there is nothing to focus, and the call reports that by returning false.
  EXPECT_FALSE(grid.FocusIndex(0));
  // A key outside the rows is no selection.
  grid.Fill(2, {});
  // Two rows allow the numbers 1 and 2. Writing 7 into the focused row's number column gives a key
  // without a record, so the result must be -1 and not an index past the end of the list.
  TAppCodeForm::SetGridValue(view, 0, 0, 7);
  EXPECT_EQ(grid.FocusedIndex(), -1);
}

TEST_F(BdoWindowKit, YearsMoneyAndQuestions) {
  // Years run from the one after the given year down to 2020. For 2026 that is 2027 to 2020, eight
  // entries after the one for all years; for 2018 the start would be 2019, already below 2020, so
  // no year is listed.
  EXPECT_EQ(BdoYearItems(2026, true),
            (QStringList{QStringLiteral("Wszystkie lata"), QStringLiteral("2027"), QStringLiteral("2026"),
                         QStringLiteral("2025"), QStringLiteral("2024"), QStringLiteral("2023"),
                         QStringLiteral("2022"), QStringLiteral("2021"), QStringLiteral("2020")}));
  EXPECT_EQ(BdoYearItems(2018, true), QStringList{QStringLiteral("Wszystkie lata")});
  EXPECT_TRUE(BdoYearItems(2018, false).isEmpty());
  QComboBox combo;
  int changes = 0;
  // Connected before the first fill, so the final check for zero changes covers all the fills:
  // filling a combo must not look like a choice by the user.
  QObject::connect(&combo, &QComboBox::currentIndexChanged, [&] { ++changes; });
  FillBdoYearCombo(&combo, 2026, true, 2026);
  // The entry for all years is at 0 and 2027 at 1, which puts 2026 at 2.
  EXPECT_EQ(combo.currentIndex(), 2);
  EXPECT_EQ(SelectedBdoYear(&combo), 2026);
  FillBdoYearCombo(&combo, 2026, false, 2025);
  EXPECT_EQ(combo.currentText(), u"2025");
  // Year 0 stands for the entry for all years, both when asking for it and when reading the
  // selection.
  FillBdoYearCombo(&combo, 2026, true, 0);
  EXPECT_EQ(SelectedBdoYear(&combo), 0);
  // 1999 is not in the list, and there is no entry for all years, so the first item, 2027, is
  // selected.
  FillBdoYearCombo(&combo, 2026, false, 1999);
  EXPECT_EQ(SelectedBdoYear(&combo), 2027);
  EXPECT_EQ(changes, 0);

  // The fraction .125 is exact in binary, so this is a true tie, and it gives ,12 rather than ,13.
  // Thousands are parted by no-break spaces, which keep the amount on one line.
  EXPECT_EQ(FormatBdoMoney(1234567.125, true), QStringLiteral("1\u00A0234\u00A0567,12 zł"));
  EXPECT_EQ(FormatBdoMoney(-0.5, false), u"-0,50");
  // Mass has four decimals: 1.23456 rounds up to 1,2346.
  EXPECT_EQ(FormatBdoMass(1.23456, true), u"1,2346 Mg");

  QStringList asked;
  // The fixed confirm opens no dialog. It returns the given answer and records the question, but
  // not the button caption.
  EXPECT_TRUE(BdoFixedConfirm(true, &asked)(QStringLiteral("Usunąć kartę?"), QStringLiteral("Usuń")));
  EXPECT_EQ(asked, QStringList{QStringLiteral("Usunąć kartę?")});
  TestKit::TModalScript script;
  // Must be queued before the question is asked, since the dialog is modal and the call returns
  // only once it is answered.
  script.Answer(dbNo);
  EXPECT_FALSE(BdoAskConfirm()(QStringLiteral("Zatwierdzić kartę?"), QStringLiteral("Zatwierdź")));
  ASSERT_EQ(script.Dialogs().size(), 1);
  EXPECT_EQ(script.Dialogs()[0].Title, u"BDO");
  EXPECT_EQ(script.Dialogs()[0].Message, u"Zatwierdzić kartę?");
  EXPECT_TRUE(script.Dialogs()[0].Buttons.contains(QStringLiteral("Zatwierdź")));
}

TEST_F(BdoWindowKit, PrintoutNamesCarryTheCardsCodeOnce) {
  // The prefix's last word is dropped only when the number starts with that same code as a whole.
  // "KPOK/7/2026" merely begins with the letters KPO, so the prefix stays; an empty number leaves
  // the prefix with its trailing space.
  const struct {
    QString Prefix;
    QString Number;
    QString Name;
  } cases[] = {
      {QStringLiteral("KPO"), QStringLiteral("KPO/00001/2026"), QStringLiteral("KPO/00001/2026")},
      {QStringLiteral("Potwierdzenie KPO"), QStringLiteral("KPO/00001/2026"),
       QStringLiteral("Potwierdzenie KPO/00001/2026")},
      {QStringLiteral("KPO"), QStringLiteral("planowana"), QStringLiteral("KPO planowana")},
      {QStringLiteral("KPO"), QStringLiteral("KPOK/7/2026"), QStringLiteral("KPO KPOK/7/2026")},
      {QStringLiteral("KEOK"), QStringLiteral("KEOK/3/2026"), QStringLiteral("KEOK/3/2026")},
      {QStringLiteral("KEO"), QString(), QStringLiteral("KEO ")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BdoPrintoutName(c.Prefix, c.Number), c.Name) << c.Number.toStdString();
  // Slashes cannot stand in a file name, so each one becomes an underscore.
  EXPECT_EQ(PrintoutFileName(BdoPrintoutName(QStringLiteral("KPO"), QStringLiteral("KPO/00001/2026"))),
            u"KPO_00001_2026");
}

TEST_F(BdoWindowKit, TheResendQuestionSaysWhatTheUserCanDoFromTheEditor) {
  // The given message opens the question unchanged, followed by a space and then the explanation
  // of the choices.
  const QString question = BdoResendQuestion(QStringLiteral("Karta mogła zostać zapisana w BDO mimo błędu."));
  EXPECT_TRUE(question.startsWith(u"Karta mogła zostać zapisana w BDO mimo błędu. "));
  EXPECT_TRUE(question.contains(u"„Wyślij ponownie” wysyła jeszcze raz"));
  EXPECT_TRUE(question.contains(u"zostawia to okno otwarte ze wszystkim, co wpisano"));
  EXPECT_FALSE(question.contains(u"Sprawdź listę")) << "the list cannot be reached from the editor";
}

TEST_F(BdoWindowKit, AnErrorLeftByAnEarlierCallGoesWithTheNextSuccess) {
  TAppCodeForm form(nullptr, QStringLiteral("Karty"), QString());
  // The exception does not leave RunBdoCall: it becomes a false result and an error in the form's
  // status.
  EXPECT_FALSE(RunBdoCall(
      &form, [] { throw EBdoError(QStringLiteral("Nie udało się otworzyć wydruku.")); }, QString()));
  EXPECT_TRUE(form.StatusIsError());
  EXPECT_TRUE(RunBdoCall(
      &form, [] {}, QString()));
  EXPECT_TRUE(form.StatusText().isEmpty());
  EXPECT_FALSE(form.StatusIsError());

  // A message the call itself puts there stays.
  EXPECT_FALSE(RunBdoCall(
      &form, [] { throw EBdoError(QStringLiteral("Błąd pierwszy.")); }, QString()));
  // The old error has to go without wiping what the call writes, so the status cannot simply be
  // blanked after every success.
  EXPECT_TRUE(RunBdoCall(
      &form, [&] { form.SetStatus(QStringLiteral("Lista skrócona."), false); }, QString()));
  EXPECT_EQ(form.StatusText(), u"Lista skrócona.");
}

// An incomplete count line says so before the count, so a line cut in a
// narrow pane still shows it, and it is a warning, not a plain result; the
// result of a command stays first.
TEST_F(BdoWindowKit, AnIncompleteCountSaysSoBeforeTheCountAsAWarning) {
  TAppCodeForm form(nullptr, QStringLiteral("Karty"), QString());
  const QString count = QStringLiteral("Kart ewidencji odpadów w 2025 r.: 7.");
  const QString capped = QStringLiteral("Wyświetlono pierwsze 7 kart - zawęź filtr.");
  const QString entries =
      QStringLiteral("Wyświetlono tylko pierwsze wpisy karty („Wytworzone”) - lista jest niepełna.");
  for (const QString& lead : {QString(), QStringLiteral("Zapisano kartę w BDO pod rokiem 2025. ")})
    for (const bool cut : {false, true})
      for (const QString& warning : {QString(), entries}) {
        SCOPED_TRACE(testing::Message() << lead.toStdString() << cut << warning.toStdString());
        // Set again in each round, so every combination has an error to clear.
        form.SetStatus(QStringLiteral("Błąd."), true);
        ShowBdoCardCount(&form, count, 7, cut, warning, lead);
        const QString note = cut ? capped : warning;
        EXPECT_EQ(form.StatusText(), lead + (note.isEmpty() ? QString() : note + u' ') + count);
        EXPECT_FALSE(form.StatusIsError());
        EXPECT_EQ(form.StatusIsWarning(), !note.isEmpty());
        // The colour must agree with the flag: the warning colour when there is a note, the plain
        // information colour otherwise.
        EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText),
                  note.isEmpty() ? InfoTextColor() : WarningTextColor());
      }
}
