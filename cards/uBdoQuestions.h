#pragma once
// The yes/no question of a register window, as a hook tests replace.

#include <QString>
#include <QStringList>

#include <functional>

// The yes/no question of a register window: the question and the caption of
// the yes button; true for yes.
using TBdoConfirmFunc = std::function<bool(const QString& AQuestion, const QString& AYesCaption)>;
// Asks with the program's dialog titled "BDO", No being the default button.
TBdoConfirmFunc BdoAskConfirm();
// Answers every question with AAnswer and keeps the questions in AAsked when given.
TBdoConfirmFunc BdoFixedConfirm(bool AAnswer, QStringList* AAsked = nullptr);
