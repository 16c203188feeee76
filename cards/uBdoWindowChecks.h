#pragma once
// The checks a register window runs before reading from and changing the
// register, each refusal on the window's status line, and the status line of
// a card list's count.

#include "uBdoUi.h"

#include <QString>

class TAppCodeForm;

// Why reading from the register is refused: the view right, the receive right,
// then complete stored settings, the first that fails; empty when allowed.
QString BdoReadRefusal(const TBdoContext& AContext);
// The same for a window that reads its list at opening: incomplete settings
// ask the user to complete them.
QString BdoLoadRefusal(const TBdoContext& AContext);
// Why a change in the register is refused: the change and send rights, then
// complete stored settings; empty when allowed.
QString BdoChangeRefusal(const TBdoContext& AContext);
// The refusal, when there is one, on the window's status line as an error;
// true when allowed.
bool CheckBdoRead(TAppCodeForm* AForm, const TBdoContext& AContext);
bool CheckBdoLoad(TAppCodeForm* AForm, const TBdoContext& AContext);
bool CheckBdoChange(TAppCodeForm* AForm, const TBdoContext& AContext);
// A picker's search text: reading must be allowed and the trimmed text hold
// at least 3 characters; otherwise the refusal, or ATooShort, goes to the
// status line as an error and the result is false. ATrimmed gets the text.
bool CheckBdoSearch(TAppCodeForm* AForm, const TBdoAccess& AAccess, const QString& AText,
                    const QString& ATooShort, QString& ATrimmed);
// A message that is no error but must not pass for a plain count (a list cut
// short by the page cap): the status line in the warning colour.
void SetBdoWarning(TAppCodeForm* AForm, const QString& AText);
// The delete right, and the print right, of "BDO"; the missing right's
// message on the status line as an error when it is not granted.
bool CheckBdoDelete(TAppCodeForm* AForm, const TBdoAccess& AAccess);
bool CheckBdoPrint(TAppCodeForm* AForm, const TBdoAccess& AAccess);
// The count line of every card list: ALead (the result of a command), then
// why the list is not whole, in one order (the page cap when ACapped, then
// AWarning: the cards' list stopped short, entry tabs cut short), then
// ACount; in the warning colour when the list is not whole, in the info
// colour otherwise. Answers the line when it is a warning, empty otherwise.
QString ShowBdoCardCount(TAppCodeForm* AForm, const QString& ACount, int AShown, bool ACapped,
                         const QString& AWarning, const QString& ALead = QString());
