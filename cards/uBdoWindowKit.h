#pragma once
// What the register windows of the card and report folders share: the checks
// before reading from and changing the register, the window's own client made
// from the company's stored settings, a list filled from an array of records
// through its hidden key column, the year combo, the texts of masses and
// money, and the yes/no question hook.

#include "uBdoUi.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QKeyEvent;
class QWidget;
class TAppCodeForm;
class TAppGridView;
class TBdoMunicipalApi;

// ---------------------------------------------------------------------------
// Checks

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
// The count line of a card list: ACount in the info colour, or after the
// warning that the list was cut short (ACapped: the cards themselves, else
// AEntriesWarning when not empty) in the warning colour; ALead (the result
// of a command) first.
void ShowBdoCardCount(TAppCodeForm* AForm, const QString& ACount, int AShown, bool ACapped,
                      const QString& AEntriesWarning, const QString& ALead = QString());

// ---------------------------------------------------------------------------
// The window's client

// The register client of one window, made at its first use from the stored
// settings of the context's company. The settings are read again at every use:
// when they changed since the client was made (another place, other keys,
// another environment), a new client takes the old one's place, so a window
// never goes on working with settings that were replaced elsewhere.
class TBdoWindowClient {
public:
  explicit TBdoWindowClient(TBdoContext AContext);
  ~TBdoWindowClient();
  TBdoWindowClient(const TBdoWindowClient&) = delete;
  TBdoWindowClient& operator=(const TBdoWindowClient&) = delete;

  // Incomplete stored settings raise EBdoError.
  TBdoApi& Api();
  // The municipal-card client over Api(); a new register client takes a new one.
  TBdoMunicipalApi& Municipal();
  // Both clients for a hook that hands them on (an editor, a decision
  // dialog), taken inside RunBdoCall on AForm: settings made incomplete
  // elsewhere since the window checked them put their error on the status
  // line, and the result is false.
  bool Take(TAppCodeForm* AForm, TBdoApi*& AApi, TBdoMunicipalApi** AMunicipal = nullptr);
  bool HasApi() const { return static_cast<bool>(FApi); }
  // Drops the clients; the next use makes new ones.
  void Reset();
  // How many clients were made so far.
  int Made() const { return FMade; }

private:
  TBdoContext FContext;
  std::unique_ptr<TBdoApi> FApi;
  // Declared after FApi: it goes first.
  std::unique_ptr<TBdoMunicipalApi> FMunicipal;
  int FMade = 0;
};

// The index of the first record whose id (the member AIdField) is AId; -1
// when there is none.
template <typename T> int IndexOfBdoRecord(const QList<T>& AItems, QString T::*AIdField, const QString& AId) {
  for (int i = 0; i < AItems.size(); ++i)
    if (AItems[i].*AIdField == AId)
      return i;
  return -1;
}

// The settings that decide where and as whom a client works are equal.
bool SameBdoConnection(const TBdoSettings& A, const TBdoSettings& B);

// ---------------------------------------------------------------------------
// Lists filled from an array of records

// Row i of a fill shows element i of the window's array and holds i + 1 in
// the hidden integer key column; the focused element is found through that
// key only. The focus handler runs once at the end of every fill, after
// every focus change the user makes, and when the rows are built again (the
// quick search, a grouping) with another focused element than it last saw,
// the focused row hidden say; never for the resets of a fill itself, so a
// handler that reads from the register is not fired by a reload.
class TBdoKeyedGrid {
public:
  using TFillRow = std::function<void(int AIndex)>;

  TBdoKeyedGrid(TAppGridView* AView, int AKeyColumn = 0);
  ~TBdoKeyedGrid();
  TBdoKeyedGrid(const TBdoKeyedGrid&) = delete;
  TBdoKeyedGrid& operator=(const TBdoKeyedGrid&) = delete;

  TAppGridView* View() const { return FView; }
  int KeyColumn() const { return FKeyColumn; }

  // Fills ACount rows; AFillRow sets the other cells of row AIndex. The row
  // whose element AKeepIndex is (-1: none) is focused again, else the first
  // row when AFocusFirst.
  void Fill(int ACount, const TFillRow& AFillRow, int AKeepIndex = -1, bool AFocusFirst = true);
  // Fills and keeps the focused element by an id: AIdOf(i) gives the id of
  // element i of the new array; the old focused id is AFocusedId.
  template <typename T, typename TId>
  void FillKeeping(const QList<T>& AItems, const TFillRow& AFillRow, const TId& AFocusedId,
                   const std::function<TId(const T&)>& AIdOf) {
    int keep = -1;
    for (int i = 0; i < AItems.size(); ++i)
      if (AIdOf(AItems[i]) == AFocusedId) {
        keep = i;
        break;
      }
    Fill(static_cast<int>(AItems.size()), AFillRow, keep);
  }

  // The index of the focused element; -1 without a focused row or with a key
  // outside 1 to the row count.
  int FocusedIndex() const;
  // Focuses the row of an index in range; true when a row was focused. The
  // focus handler runs when the focus changed.
  bool FocusIndex(int AIndex);

  std::function<void()> OnFocusChanged;

private:
  void FocusChanged();

  TAppGridView* FView;
  int FKeyColumn;
  bool FFilling = false;
  // The focused element the handler last ran for.
  int FReported = -1;
  QMetaObject::Connection FConnection;
  QMetaObject::Connection FResetConnection;
};

// ---------------------------------------------------------------------------
// Keys

// Enter or Return without Shift, Ctrl or Alt.
bool IsPlainEnter(const QKeyEvent* AEvent);
// Runs AHandler for every key press that reaches AWidget; a press it answers
// true for is swallowed.
void HookBdoKeys(QWidget* AWidget, std::function<bool(QKeyEvent* AEvent)> AHandler);
// Runs AHandler for a plain Enter in AWidget and swallows the key.
void HookBdoEnter(QWidget* AWidget, std::function<void()> AHandler);

// ---------------------------------------------------------------------------
// Years, masses and money

inline constexpr int BdoFirstYear = 2020;

// "Wszystkie lata" when AAllYears, then the years from AToday's year plus 1
// down to 2020; without a year in that range only "Wszystkie lata" (or
// nothing) is left.
QStringList BdoYearItems(int ATodayYear, bool AAllYears);
// Fills the combo with BdoYearItems and chooses the item of ADefaultYear (0:
// "Wszystkie lata"); the first item when it is not listed.
void FillBdoYearCombo(QComboBox* ACombo, int ATodayYear, bool AAllYears, int ADefaultYear);
// The chosen year; 0 for "Wszystkie lata", no item or a text that is no year.
int SelectedBdoYear(const QComboBox* ACombo);

// Money with two decimals, grouped, with " zł" when asked.
QString FormatBdoMoney(double AValue, bool AWithUnit);

// ---------------------------------------------------------------------------
// Printouts

// The name of a printout: APrefix ("KPO", "Potwierdzenie KPO") and the card's
// number; a number that starts with the prefix's last word (the card's own
// "KPO/...") does not repeat it.
QString BdoPrintoutName(const QString& APrefix, const QString& ANumber);

// ---------------------------------------------------------------------------
// Questions

// The yes/no question of a register window: the question and the caption of
// the yes button; true for yes.
using TBdoConfirmFunc = std::function<bool(const QString& AQuestion, const QString& AYesCaption)>;
// Asks with the program's dialog titled "BDO", No being the default button.
TBdoConfirmFunc BdoAskConfirm();
// Answers every question with AAnswer and keeps the questions in AAsked when given.
TBdoConfirmFunc BdoFixedConfirm(bool AAnswer, QStringList* AAsked = nullptr);

// ---------------------------------------------------------------------------
// Creates whose failure may hide a success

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
