/*
 * Checks when a BDO window may read or change data and what its status line then shows. The first
 * test stores settings for each access case, builds a context and compares the refusal texts with
 * what the two form checks return and display. The second runs one form through the combinations
 * of a leading result, a page cap and another warning. Expected texts are written out in full, so
 * a change of wording or of the order of checks fails here.
 */
#include "uAppCodeForm.h"
#include "uAppTheme.h"
#include "uBdoWindowChecks.h"
#include "uBdoWindowFixture.h"

namespace WASTRIX_TEST_UNIT {

namespace {

class BdoWindowChecks : public TBdoWindowFixture {};

const QString Incomplete =
    QStringLiteral("Ustawienia BDO są niekompletne: Wybierz miejsce prowadzenia działalności (pobierz listę "
                   "miejsc z BDO).");
const QString NoReceive = MissingPermissionMessage(upReceive);

} // namespace

TEST_F(BdoWindowChecks, ReadsAndChangesAreCheckedInOrderWithTheirMessages) {
  TBdoAccess none;
  // Read and Change hold the expected refusal; an empty string means the action is allowed.
  struct TCase {
    const char* Name;
    TBdoAccess Access;
    bool Complete;
    QString Read;
    QString Change;
  };
  // Rows with Complete false show which reason wins. A missing permission comes before incomplete
  // settings: "add without send" may read, so its read reports the missing place, while its change
  // already stops at the send permission.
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
    StoreSettings(settings);
    const TBdoContext context = Context(c.Access);
    EXPECT_EQ(BdoReadRefusal(context), c.Read);
    EXPECT_EQ(BdoChangeRefusal(context), c.Change);

    TAppCodeForm form(nullptr, QStringLiteral("Karty"), QString());
    // An earlier message is put there first, because a check that passes must leave the status as
    // it was, while a refusal replaces it and marks it as an error.
    form.SetStatus(QStringLiteral("Poprzednio."), false);
    EXPECT_EQ(CheckBdoRead(&form, context), c.Read.isEmpty());
    EXPECT_EQ(form.StatusText(), c.Read.isEmpty() ? QStringLiteral("Poprzednio.") : c.Read);
    EXPECT_EQ(form.StatusIsError(), !c.Read.isEmpty());
    EXPECT_EQ(CheckBdoChange(&form, context), c.Change.isEmpty());
    if (!c.Change.isEmpty()) {
      EXPECT_EQ(form.StatusText(), c.Change);
    }
  }
}

// Every reason the list is not whole, in one order: the page cap, then the
// other warnings.
TEST_F(BdoWindowChecks, AnIncompleteCountSaysSoBeforeTheCountAsAWarning) {
  TAppCodeForm form(nullptr, QStringLiteral("Karty"), QString());
  const QString count = QStringLiteral("Kart ewidencji odpadów w 2025 r.: 7.");
  const QString capped = QStringLiteral("Wyświetlono pierwsze 7 kart - zawęź filtr.");
  const QString entries =
      QStringLiteral("Wyświetlono tylko pierwsze wpisy karty („Wytworzone”) - lista jest niepełna.");
  for (const QString& lead : {QString(), QStringLiteral("Zapisano kartę w BDO pod rokiem 2025. ")})
    for (const bool cut : {false, true})
      for (const QString& warning : {QString(), entries}) {
        SCOPED_TRACE(testing::Message() << lead.toStdString() << cut << warning.toStdString());
        // Starting each round from an error proves that showing a count also drops the error flag.
        form.SetStatus(QStringLiteral("Błąd."), true);
        const QString shown = ShowBdoCardCount(&form, count, 7, cut, warning, lead);
        // Both reasons are kept, the cap first. With cut set and entries given, the line reads
        // lead, capped, entries, count, parted by single spaces.
        const QString note = cut && !warning.isEmpty() ? capped + u' ' + warning : cut ? capped : warning;
        // The return value is empty for a whole list, otherwise it is the complete status line
        // with the lead and the count.
        EXPECT_EQ(shown, note.isEmpty() ? QString() : form.StatusText());
        EXPECT_EQ(form.StatusText(), lead + (note.isEmpty() ? QString() : note + u' ') + count);
        EXPECT_FALSE(form.StatusIsError());
        EXPECT_EQ(form.StatusIsWarning(), !note.isEmpty());
        EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText),
                  note.isEmpty() ? InfoTextColor() : WarningTextColor());
      }
}

} // namespace WASTRIX_TEST_UNIT
