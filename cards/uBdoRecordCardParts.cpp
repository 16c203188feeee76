/*
 * Lays out the grids and tabs of a card window and guards its card commands. The functions keep no
 * state: the form, the rights and the action to run come in as arguments, and views go back
 * through reference parameters. A delete or a print first passes its own checks, then runs through
 * RunBdoCall, whose result goes back to the caller.
 */
#include "uBdoRecordCardParts.h"

#include "uAppEditors.h"
#include "uAppLayout.h"
#include "uAppWindowServices.h"
#include "uBdoWindowChecks.h"

#include <QPushButton>

// ---------------------------------------------------------------------------
// The window's parts

TAppGrid* AddBdoCardGrid(TAppCodeForm* AForm, TAppLayoutGroup* ARow, TAppGridView*& AView,
                         int ADescriptionWidth) {
  TAppGrid* grid = AForm->AddGrid(ARow, AView, 200);
  // In the order of TBdoCardGridColumn.
  TAppCodeForm::AddGridColumn(AView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  TAppCodeForm::AddGridIdentifyingColumn(AView, QStringLiteral("Numer karty"), 150);
  TAppCodeForm::AddGridIdentifyingColumn(AView, QStringLiteral("Kod odpadu"), 90);
  TAppCodeForm::AddGridColumn(AView, QStringLiteral("Rodzaj odpadu"), TAppValueType::String,
                              ADescriptionWidth, false);
  // A list adds its own columns after these four, so its first one is expected at number 4,
  // bcgOwn.
  return grid;
}

TAppLayoutGroup* AddBdoEntryTabs(TAppCodeForm* AForm, TAppLayoutGroup* ARow) {
  TAppLayoutGroup* tabs = AForm->AddGroup(ARow, QString(), ldTabbed);
  tabs->SetAlignHorz(ahClient);
  tabs->SetAlignVert(avClient);
  return tabs;
}

TAppLabel* AddBdoEntryTabGrid(TAppCodeForm* AForm, TAppLayoutGroup* APage, TAppLayoutGroup* AButtons,
                              TAppGridView*& AView) {
  TAppLabel* sum = AForm->AddSummaryLabel(AButtons);
  // The label takes the width the buttons leave over in the row.
  FindLayoutItem(sum)->SetAlignHorz(ahClient);
  // Where the page is narrower than the buttons and the whole sum (a half of
  // the window at 150 %), the sum takes a line of its own under them.
  AButtons->SetWrapMode(wmImmediateChildren);
  AForm->AddGrid(APage, AView, 160);
  TAppCodeForm::AddGridColumn(AView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  return sum;
}

// ---------------------------------------------------------------------------
// Cards

void UpdateBdoCardButtons(TAppCodeForm* AForm, const TBdoContext& AContext, bool AChange, bool ACard,
                          bool ACanBeDeleted, QPushButton* ANew, QPushButton* AEdit, QPushButton* ADelete,
                          QPushButton* APrint) {
  // The delete right alone is not enough: a refused change also turns the delete off.
  const bool mayDelete = AChange && AContext.Access.CanDelete();
  AForm->SetControlEnabled(ANew, AChange);
  AForm->SetControlEnabled(AEdit, AChange && ACard);
  AForm->SetControlEnabled(ADelete, mayDelete && ACard && ACanBeDeleted);
  // Printing does not depend on AChange, so a card can be printed in a window where changes are
  // refused.
  AForm->SetControlEnabled(APrint, ACard && AContext.Access.Bdo.Contains(upPrint));
}

bool CheckBdoNewCard(TAppCodeForm* AForm, const TBdoContext& AContext) {
  // An empty refusal text means that the change is allowed.
  if (BdoChangeRefusal(AContext).isEmpty())
    return true;
  // A user with the edit right is pointed to the settings; without that right the read-only reason
  // is shown instead.
  AForm->SetStatus(AContext.Access.CanEdit() ? QStringLiteral("Uzupełnij ustawienia BDO.")
                                             : AContext.Access.ReadOnlyReason(),
                   true);
  return false;
}

bool DeleteBdoCard(TAppCodeForm* AForm, const TBdoConfirmFunc& AConfirm, bool ACanBeDeleted,
                   const QString& AQuestion, const std::function<void()>& ADelete) {
  // Checked before the question, so the user is not asked to confirm a delete that would be
  // refused anyway.
  if (!ACanBeDeleted) {
    AForm->SetStatus(QStringLiteral("BDO nie pozwala usunąć tej karty (ma wpisy)."), true);
    return false;
  }
  // Without a confirm function no question is asked and the delete goes ahead.
  if (AConfirm && !AConfirm(AQuestion, QStringLiteral("Usuń")))
    return false;
  return RunBdoCall(AForm, ADelete, QStringLiteral("Usunięto kartę z BDO."));
}

bool DeleteBdoEntry(TAppCodeForm* AForm, const TBdoConfirmFunc& AConfirm, const QString& AQuestion,
                    const std::function<void()>& ADelete) {
  if (AConfirm && !AConfirm(AQuestion, QStringLiteral("Usuń")))
    return false;
  return RunBdoCall(AForm, ADelete, QStringLiteral("Usunięto wpis z BDO."));
}

bool PrintBdoCard(TAppCodeForm* AForm, const TBdoAccess& AAccess, const QString& AName,
                  const std::function<QByteArray()>& APrint) {
  if (!CheckBdoPrint(AForm, AAccess))
    return false;
  return RunBdoCall(
      AForm,
      [&] {
        // The bytes are fetched before the document is opened, so if APrint throws, nothing is
        // opened.
        const QByteArray bytes = APrint();
        OpenBdoDocument(AName, bytes);
      },
      QString());
}
