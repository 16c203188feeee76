/*
 * Decides whether a BDO window may go on with an operation and puts the reason for a refusal on
 * its status line. The refusal functions answer with text, empty meaning allowed, and ShowRefusal
 * turns that text into the bool of the matching check. Rights are tested before settings, so a
 * user who lacks the right hears of that first.
 */
#include "uBdoWindowChecks.h"

#include "uAppCodeForm.h"
#include "uAppText.h"
#include "uPolishPlural.h"

#include <QStringList>

namespace {

QString SettingsRefusal(const TBdoContext& AContext,
                        const QString& APrefix = QStringLiteral("Ustawienia BDO są niekompletne: ")) {
  const QString missing = ValidateBdoSettings(NormalizeBdoSettings(AContext.Settings()));
  return missing.isEmpty() ? QString() : APrefix + missing;
}

// Without a form the answer is the same, but the message is dropped.
bool ShowRefusal(TAppCodeForm* AForm, const QString& ARefusal) {
  if (ARefusal.isEmpty())
    return true;
  if (AForm)
    AForm->SetStatus(ARefusal, true);
  return false;
}

} // namespace

QString BdoReadRefusal(const TBdoContext& AContext) {
  if (!AContext.Access.CanReceive())
    return AContext.Access.ReceiveDeniedReason();
  return SettingsRefusal(AContext);
}

QString BdoLoadRefusal(const TBdoContext& AContext) {
  if (!AContext.Access.CanReceive())
    return AContext.Access.ReceiveDeniedReason();
  return SettingsRefusal(AContext, QStringLiteral("Uzupełnij ustawienia BDO: "));
}

QString BdoChangeRefusal(const TBdoContext& AContext) {
  if (!AContext.Access.CanEdit())
    return AContext.Access.ReadOnlyReason();
  return SettingsRefusal(AContext);
}

bool CheckBdoRead(TAppCodeForm* AForm, const TBdoContext& AContext) {
  return ShowRefusal(AForm, BdoReadRefusal(AContext));
}

bool CheckBdoLoad(TAppCodeForm* AForm, const TBdoContext& AContext) {
  return ShowRefusal(AForm, BdoLoadRefusal(AContext));
}

bool CheckBdoChange(TAppCodeForm* AForm, const TBdoContext& AContext) {
  return ShowRefusal(AForm, BdoChangeRefusal(AContext));
}

bool CheckBdoSearch(TAppCodeForm* AForm, const TBdoAccess& AAccess, const QString& AText,
                    const QString& ATooShort, QString& ATrimmed) {
  // Trimmed before the rights test, so ATrimmed is set even when the search is refused.
  ATrimmed = TrimText(AText);
  if (!AAccess.CanReceive())
    return ShowRefusal(AForm, AAccess.ReceiveDeniedReason());
  // The length is counted after trimming: " 15 " has 2 characters and is refused, "150" passes.
  // ATooShort must not be empty, because ShowRefusal takes an empty text as permission.
  return ShowRefusal(AForm, ATrimmed.size() < 3 ? ATooShort : QString());
}

void SetBdoWarning(TAppCodeForm* AForm, const QString& AText) { AForm->SetWarning(AText); }

bool CheckBdoDelete(TAppCodeForm* AForm, const TBdoAccess& AAccess) {
  if (AAccess.CanDelete())
    return true;
  AForm->SetStatus(MissingPermissionMessage(upDelete), true);
  return false;
}

bool CheckBdoPrint(TAppCodeForm* AForm, const TBdoAccess& AAccess) {
  if (AAccess.Bdo.Contains(upPrint))
    return true;
  AForm->SetStatus(MissingPermissionMessage(upPrint), true);
  return false;
}

QString ShowBdoCardCount(TAppCodeForm* AForm, const QString& ACount, int AShown, bool ACapped,
                         const QString& AWarning, const QString& ALead) {
  // Both notes can appear together. ALead is joined without a separator, so it must bring its own
  // trailing space.
  QStringList notes;
  if (ACapped)
    notes << QStringLiteral("Wyświetlono pierwsze %1 - zawęź filtr.")
                 .arg(PolishCount(AShown, u"kartę", u"karty", u"kart"));
  if (!AWarning.isEmpty())
    notes << AWarning;
  if (notes.isEmpty()) {
    AForm->SetStatus(ALead + ACount, false);
    return {};
  }
  // The incompleteness goes before the count, so a cut line still says it.
  const QString line = ALead + notes.join(u' ') + u' ' + ACount;
  SetBdoWarning(AForm, line);
  return line;
}
