#pragma once
// Creates whose failure may hide a success: when a create failed so that the
// record may still be in the register, the next create asks before it is
// sent again.

#include "uBdoQuestions.h"

#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class TAppCodeForm;

// A failed create after which the record may still be in the register: the
// request may have arrived, the register failed in itself, or it answered
// without the new record's id.
bool BdoCreateMayHaveSucceeded(const std::exception& AError);

// The question before a create is sent again after a doubtful failure; ANote
// says what may already be in the register. It says what the user can do
// from the editor: send again or stay in the editor with what was typed.
QString BdoResendQuestion(const QString& ANote);

// The key of the doubt about a create of AKind ("KeoGenerated") for the card
// of ACardId (normalized; for a card itself, the year or empty).
QString BdoCreateDoubtKey(const char* AKind, const QString& ACardId);

// The creates of one editor. After a doubtful failure the status line starts
// with ANote, and the next create asks BdoResendQuestion first (yes button
// "Wyślij ponownie"); the doubt lasts until a create succeeds.
class TBdoDoubtfulCreate {
public:
  explicit TBdoDoubtfulCreate(QString ANote);
  // The doubt kept beyond the editor, in the context's ADoubts under AKey: an
  // editor closed after the failure and opened again for the same kind and
  // card asks before its first create too.
  TBdoDoubtfulCreate(QString ANote, std::shared_ptr<QSet<QString>> ADoubts, QString AKey);
  QString Question() const { return BdoResendQuestion(FNote); }
  // ACreate inside RunBdoCall on AForm; false when it failed or the user
  // chose not to send again (then nothing is sent).
  bool Run(TAppCodeForm* AForm, const TBdoConfirmFunc& AConfirm, const std::function<void()>& ACreate);
  bool MayExist() const { return FMayExist; }

private:
  void SetMayExist(bool AMayExist);

  QString FNote;
  std::shared_ptr<QSet<QString>> FDoubts;
  QString FKey;
  bool FMayExist = false;
};
