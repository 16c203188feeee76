/*
 * Sends a create and remembers a failure that may have left the record in the register, so that
 * the next Run asks first. The doubt is held in FMayExist and, when a shared set was given, as
 * FKey in that set, from which a later object with the same key picks it up. A successful create
 * clears both.
 */
#include "uBdoDoubtfulCreate.h"

#include "uAppCodeForm.h"
#include "uBdo.h"
#include "uBdoUi.h"

bool BdoCreateMayHaveSucceeded(const std::exception& AError) {
  if (const auto* connection = dynamic_cast<const EBdoConnectionError*>(&AError))
    return connection->MayHaveBeenDelivered();
  // Status 0 or 503 leaves a doubt, while 400 is a plain refusal.
  if (const auto* api = dynamic_cast<const EBdoApiError*>(&AError))
    return api->StatusCode() == 0 || api->StatusCode() >= 500;
  return false;
}

QString BdoResendQuestion(const QString& ANote) {
  return ANote + QStringLiteral(" Wysłanie jeszcze raz może utworzyć w BDO drugi taki sam zapis. "
                                "\u201EWyślij ponownie\u201D wysyła jeszcze raz; \u201ENie\u201D niczego nie "
                                "wysyła i zostawia to okno otwarte ze wszystkim, co wpisano.");
}

QString BdoCreateDoubtKey(const char* AKind, const QString& ACardId) {
  return QLatin1String(AKind) + QLatin1Char('/') + NormalizeBdoId(ACardId);
}

TBdoDoubtfulCreate::TBdoDoubtfulCreate(QString ANote) : FNote(std::move(ANote)) {}

// FMayExist is computed from FDoubts and FKey, so it has to stay declared after them.
TBdoDoubtfulCreate::TBdoDoubtfulCreate(QString ANote, std::shared_ptr<QSet<QString>> ADoubts, QString AKey)
    : FNote(std::move(ANote)), FDoubts(std::move(ADoubts)), FKey(std::move(AKey)),
      FMayExist(FDoubts && FDoubts->contains(FKey)) {}

void TBdoDoubtfulCreate::SetMayExist(bool AMayExist) {
  FMayExist = AMayExist;
  if (!FDoubts)
    return;
  if (AMayExist)
    FDoubts->insert(FKey);
  else
    FDoubts->remove(FKey);
}

bool TBdoDoubtfulCreate::Run(TAppCodeForm* AForm, const TBdoConfirmFunc& AConfirm,
                             const std::function<void()>& ACreate) {
  // Without a confirm function a doubtful create is not sent at all.
  if (FMayExist && !(AConfirm && AConfirm(Question(), QStringLiteral("Wyślij ponownie"))))
    return false;
  const bool ok = RunBdoCall(
      AForm,
      [&] {
        try {
          ACreate();
        } catch (const std::exception& error) {
          // A later plain refusal does not lift an earlier doubt, as the first record may still
          // exist.
          if (BdoCreateMayHaveSucceeded(error))
            SetMayExist(true);
          throw;
        }
      },
      QString());
  if (!ok) {
    // What the user must know comes first, the register's message after it.
    if (FMayExist)
      AForm->SetStatus(FNote + QLatin1Char(' ') + AForm->StatusText(), true);
    return false;
  }
  SetMayExist(false);
  return true;
}
