/*
 * Makes the question hooks: one asks the user, the other gives a fixed answer.
 */
#include "uBdoQuestions.h"

#include "uAppDialog.h"

TBdoConfirmFunc BdoAskConfirm() {
  return [](const QString& AQuestion, const QString& AYesCaption) {
    return ShowConfirmDialog(AQuestion, QStringLiteral("BDO"), false, AYesCaption);
  };
}

TBdoConfirmFunc BdoFixedConfirm(bool AAnswer, QStringList* AAsked) {
  return [AAnswer, AAsked](const QString& AQuestion, const QString&) {
    // AAsked is borrowed and must outlive the returned function.
    if (AAsked)
      AAsked->append(AQuestion);
    return AAnswer;
  };
}
