/*
 * Gathers what the BDO windows share: permission checks, a cached register client, a grid tied to
 * an array, key hooks, year and money texts, and a guard for creates whose outcome is unknown.
 * Three classes hold state between calls: TBdoWindowClient the pair of clients, TBdoKeyedGrid the
 * last reported focus, and TBdoDoubtfulCreate the doubt about an earlier send. Calls that may fail
 * at the register run inside RunBdoCall, whose false result tells the window to stop.
 */
#include "uBdoWindowKit.h"

#include "uAppCodeForm.h"
#include "uPolishPlural.h"
#include "uAppDialog.h"
#include "uAppFormat.h"
#include "uAppGrid.h"
#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoMunicipalApi.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QItemSelectionModel>

// ---------------------------------------------------------------------------
// Checks

namespace {

QString SettingsRefusal(const TBdoContext& AContext,
                        const QString& APrefix = QStringLiteral("Ustawienia BDO są niekompletne: ")) {
  const QString missing = ValidateBdoSettings(NormalizeBdoSettings(AContext.Settings()));
  return missing.isEmpty() ? QString() : APrefix + missing;
}

// An empty refusal means allowed. The form may be null here, in which case only the result carries
// the refusal.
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

// ATrimmed is filled on every path, also when the receive right is missing. Two characters left
// after trimming are too few, three are enough.
bool CheckBdoSearch(TAppCodeForm* AForm, const TBdoAccess& AAccess, const QString& AText,
                    const QString& ATooShort, QString& ATrimmed) {
  ATrimmed = TrimText(AText);
  if (!AAccess.CanReceive())
    return ShowRefusal(AForm, AAccess.ReceiveDeniedReason());
  return ShowRefusal(AForm, ATrimmed.size() < 3 ? ATooShort : QString());
}

void SetBdoWarning(TAppCodeForm* AForm, const QString& AText) { AForm->SetWarning(AText); }

// ---------------------------------------------------------------------------
// The window's client

bool SameBdoConnection(const TBdoSettings& A, const TBdoSettings& B) {
  // Both sides are normalized first, so differences that normalizing removes do not count as a
  // changed connection.
  const TBdoSettings a = NormalizeBdoSettings(A);
  const TBdoSettings b = NormalizeBdoSettings(B);
  return a.CompanyId == b.CompanyId && a.Environment == b.Environment && a.ClientId == b.ClientId &&
         a.ClientSecret == b.ClientSecret && a.EupId == b.EupId && a.BdoCompanyId == b.BdoCompanyId;
}

TBdoWindowClient::TBdoWindowClient(TBdoContext AContext) : FContext(std::move(AContext)) {}

TBdoWindowClient::~TBdoWindowClient() = default;

// If CreateApi throws, FApi stays empty and FMade is not raised, so the next call simply tries
// again.
TBdoApi& TBdoWindowClient::Api() {
  if (FApi) {
    TBdoSettings stored = FContext.Settings();
    stored.CompanyId = FApi->Settings().CompanyId;
    if (SameBdoConnection(stored, FApi->Settings()))
      return *FApi;
    Reset();
  }
  FApi = FContext.CreateApi();
  ++FMade;
  return *FApi;
}

TBdoMunicipalApi& TBdoWindowClient::Municipal() {
  // This call must precede the test of FMunicipal: when settings changed it drops both clients,
  // and the municipal one would otherwise keep a pointer to a destroyed TBdoApi.
  TBdoApi& api = Api();
  if (!FMunicipal)
    FMunicipal = std::make_unique<TBdoMunicipalApi>(&api);
  return *FMunicipal;
}

bool TBdoWindowClient::Take(TAppCodeForm* AForm, TBdoApi*& AApi, TBdoMunicipalApi** AMunicipal) {
  // AApi is null after any failure. The municipal pointer is not cleared, so the caller must look
  // at the result before using it.
  AApi = nullptr;
  return RunBdoCall(AForm, [&] {
    if (AMunicipal)
      *AMunicipal = &Municipal();
    AApi = &Api();
  }, QString());
}

void TBdoWindowClient::Reset() {
  // The municipal client goes first because it holds a pointer to the other one.
  FMunicipal.reset();
  FApi.reset();
}

// ---------------------------------------------------------------------------
// Lists filled from an array of records

TBdoKeyedGrid::TBdoKeyedGrid(TAppGridView* AView, int AKeyColumn) : FView(AView), FKeyColumn(AKeyColumn) {
  // Signals raised while Fill runs are held back by FFilling, and Fill reports once at its end.
  FConnection = QObject::connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, FView,
                   Guarded([this] {
                     if (!FFilling)
                       FocusChanged();
                   }));
  // A rebuild that drops the focused row clears the focus without a change signal.
  FResetConnection = QObject::connect(FView->Rows(), &QAbstractItemModel::modelReset, FView, Guarded([this] {
                                        // FReported is the index last announced, so a reset that
                                        // leaves the focus where it was stays silent.
                                        if (!FFilling && FocusedIndex() != FReported)
                                          FocusChanged();
                                      }));
}

// The view can outlive this object and both lambdas capture this, so the connections must be cut
// here.
TBdoKeyedGrid::~TBdoKeyedGrid() {
  QObject::disconnect(FConnection);
  QObject::disconnect(FResetConnection);
}

// Writes i + 1 into the key column of row i, which ties each grid row to an array index: index 0
// has key 1. AFillRow fills the other columns and may be empty. If it throws, the update is closed
// and FFilling cleared before the exception goes on, since the grid would otherwise stay silent
// for good.
void TBdoKeyedGrid::Fill(int ACount, const TFillRow& AFillRow, int AKeepIndex, bool AFocusFirst) {
  FFilling = true;
  try {
    FView->BeginUpdate();
    try {
      TAppCodeForm::SetGridRowCount(FView, ACount);
      for (int i = 0; i < ACount; ++i) {
        TAppCodeForm::SetGridValue(FView, i, FKeyColumn, i + 1);
        if (AFillRow)
          AFillRow(i);
      }
    } catch (...) {
      FView->EndUpdate();
      throw;
    }
    FView->EndUpdate();
    // The rows must be in place before one of them is selected by its key.
    FView->Rows()->ApplyPending();
    // With 5 rows an AKeepIndex of 2 selects key 3. With only 2 rows that index is out of range,
    // so the first row is taken if AFocusFirst is set, and otherwise the focus is cleared.
    if (AKeepIndex >= 0 && AKeepIndex < ACount)
      TAppCodeForm::SelectGridRowById(FView, AKeepIndex + 1, FKeyColumn);
    else if (AFocusFirst && ACount > 0)
      TAppCodeForm::SelectGridRowById(FView, 1, FKeyColumn);
    else
      FView->setCurrentIndex(QModelIndex());
  } catch (...) {
    FFilling = false;
    throw;
  }
  FFilling = false;
  // Reported even when the index is unchanged, because another record may now stand behind it.
  FocusChanged();
}

// Turns the focused key back into an array index. A key outside 1 to the row count, as with no
// focused row, gives -1.
int TBdoKeyedGrid::FocusedIndex() const {
  const int key = TAppCodeForm::FocusedGridId(FView, FKeyColumn);
  if (key < 1 || key > TAppCodeForm::GridRowCount(FView))
    return -1;
  return key - 1;
}

bool TBdoKeyedGrid::FocusIndex(int AIndex) {
  if (AIndex < 0 || AIndex >= TAppCodeForm::GridRowCount(FView))
    return false;
  // A row that already has the focus counts as success and raises no new report.
  if (FocusedIndex() == AIndex)
    return true;
  return TAppCodeForm::SelectGridRowById(FView, AIndex + 1, FKeyColumn);
}

void TBdoKeyedGrid::FocusChanged() {
  FReported = FocusedIndex();
  if (OnFocusChanged)
    OnFocusChanged();
}

// ---------------------------------------------------------------------------
// Keys

namespace {

// Passes key presses of one widget to a handler. The widget is its parent, so Qt deletes the
// filter along with it.
class TBdoKeyFilter : public QObject {
public:
  TBdoKeyFilter(QWidget* AWidget, std::function<bool(QKeyEvent*)> AHandler)
      : QObject(AWidget), FHandler(std::move(AHandler)) {}

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() != QEvent::KeyPress)
      return QObject::eventFilter(AWatched, AEvent);
    auto* key = static_cast<QKeyEvent*>(AEvent);
    bool handled = false;
    // The flag starts as false, so a handler that fails before answering leaves the key to the
    // widget.
    RunGuarded([&] { handled = FHandler(key); });
    return handled;
  }

private:
  std::function<bool(QKeyEvent*)> FHandler;
};

} // namespace

// Accepts Enter on the main keys and on the numeric keypad. Shift, Ctrl or Alt held with it makes
// it a different key.
bool IsPlainEnter(const QKeyEvent* AEvent) {
  const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
  return (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) &&
         !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

// Each call adds another filter. Qt runs the one installed last first, and a handler that returns
// true hides the key from the earlier ones.
void HookBdoKeys(QWidget* AWidget, std::function<bool(QKeyEvent* AEvent)> AHandler) {
  AWidget->installEventFilter(new TBdoKeyFilter(AWidget, std::move(AHandler)));
}

void HookBdoEnter(QWidget* AWidget, std::function<void()> AHandler) {
  HookBdoKeys(AWidget, [AHandler = std::move(AHandler)](QKeyEvent* AEvent) {
    if (!IsPlainEnter(AEvent))
      return false;
    AHandler();
    return true;
  });
}

// ---------------------------------------------------------------------------
// Years, masses and money

QStringList BdoYearItems(int ATodayYear, bool AAllYears) {
  QStringList items;
  if (AAllYears)
    items << QStringLiteral("Wszystkie lata");
  // Newest first, starting with the year after ATodayYear: 2025 gives 2026, 2025 and so on down to
  // BdoFirstYear.
  for (int year = ATodayYear + 1; year >= BdoFirstYear; --year)
    items << QString::number(year);
  return items;
}

void FillBdoYearCombo(QComboBox* ACombo, int ATodayYear, bool AAllYears, int ADefaultYear) {
  // The refill and the new selection raise no signals from the combo, so a caller that needs to
  // react to the year must do it itself.
  const QSignalBlocker blocker(ACombo);
  ACombo->clear();
  ACombo->addItems(BdoYearItems(ATodayYear, AAllYears));
  // Year 0 means the "all years" entry when there is one. A year that is not in the list falls
  // back to the first entry, and an empty list to no selection.
  int index = ADefaultYear == 0 && AAllYears ? 0 : ACombo->findText(QString::number(ADefaultYear));
  if (index < 0)
    index = ACombo->count() > 0 ? 0 : -1;
  ACombo->setCurrentIndex(index);
}

// The "all years" text is not a number and so gives 0, the same value FillBdoYearCombo takes for
// that entry.
int SelectedBdoYear(const QComboBox* ACombo) {
  bool ok = false;
  const int year = ACombo->currentText().toInt(&ok);
  return ok && year >= BdoFirstYear ? year : 0;
}

QString FormatBdoMoney(double AValue, bool AWithUnit) {
  QString text = FormatFixed(AValue, 2, true);
  if (AWithUnit)
    text += QStringLiteral(" zł");
  return text;
}

// ---------------------------------------------------------------------------
// Printouts

QString BdoPrintoutName(const QString& APrefix, const QString& ANumberText) {
  // The last word of the prefix is the code. With the prefix "Karta KPO", the number "KPO 12"
  // already starts with it and gives "Karta KPO 12", while "12" gives the same name through the
  // full prefix. "KPOK 7" has a letter right after the code, so it does not count as named and
  // becomes "Karta KPO KPOK 7".
  const QString code = APrefix.section(QLatin1Char(' '), -1);
  const bool named = ANumberText.startsWith(code) &&
                     (ANumberText.size() == code.size() || !ANumberText.at(code.size()).isLetter());
  if (!named)
    return APrefix + QLatin1Char(' ') + ANumberText;
  const QString rest = APrefix.left(APrefix.size() - code.size());
  return rest + ANumberText;
}

// ---------------------------------------------------------------------------
// Questions

TBdoConfirmFunc BdoAskConfirm() {
  return [](const QString& AQuestion, const QString& AYesCaption) {
    return ShowConfirmDialog(AQuestion, QStringLiteral("BDO"), false, AYesCaption);
  };
}

// Answers without a dialog and notes each question. AAsked is kept as a plain pointer, so the list
// must outlive the returned function.
TBdoConfirmFunc BdoFixedConfirm(bool AAnswer, QStringList* AAsked) {
  return [AAnswer, AAsked](const QString& AQuestion, const QString&) {
    if (AAsked)
      AAsked->append(AQuestion);
    return AAnswer;
  };
}

// ---------------------------------------------------------------------------
// Creates whose failure may hide a success

bool BdoCreateMayHaveSucceeded(const std::exception& AError) {
  if (const auto* connection = dynamic_cast<const EBdoConnectionError*>(&AError))
    return connection->MayHaveBeenDelivered();
  // Status 0 and statuses from 500 up leave the outcome open: 503 gives true, while 400 means the
  // request was refused and gives false.
  if (const auto* api = dynamic_cast<const EBdoApiError*>(&AError))
    return api->StatusCode() == 0 || api->StatusCode() >= 500;
  return false;
}

QString BdoResendQuestion(const QString& ANote) {
  return ANote + QStringLiteral(" Wysłanie jeszcze raz może utworzyć w BDO drugi taki sam zapis. "
                                "\u201EWyślij ponownie\u201D wysyła jeszcze raz; \u201ENie\u201D niczego nie "
                                "wysyła i zostawia to okno otwarte ze wszystkim, co wpisano.");
}

// The card id is normalized so that different spellings of one id share the same doubt.
QString BdoCreateDoubtKey(const char* AKind, const QString& ACardId) {
  return QLatin1String(AKind) + QLatin1Char('/') + NormalizeBdoId(ACardId);
}

TBdoDoubtfulCreate::TBdoDoubtfulCreate(QString ANote) : FNote(std::move(ANote)) {}

// The shared set lets a doubt outlive this object: a new one with the same key starts out
// doubtful. FMayExist reads FDoubts and FKey, so it must be declared after both in the class.
TBdoDoubtfulCreate::TBdoDoubtfulCreate(QString ANote, std::shared_ptr<QSet<QString>> ADoubts, QString AKey)
    : FNote(std::move(ANote)), FDoubts(std::move(ADoubts)), FKey(std::move(AKey)),
      FMayExist(FDoubts && FDoubts->contains(FKey)) {}

// Keeps the flag and the shared set in step. Without a set the doubt lasts only as long as this
// object.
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
  // A doubtful earlier send needs a confirmed question before anything is sent. A missing AConfirm
  // counts as a no.
  if (FMayExist && !(AConfirm && AConfirm(Question(), QStringLiteral("Wyślij ponownie"))))
    return false;
  const bool ok = RunBdoCall(AForm, [&] {
    try {
      ACreate();
    } catch (const std::exception& error) {
      // The doubt is recorded before the exception goes on to RunBdoCall. Only setting it here,
      // never clearing it, keeps an older doubt alive when the retry is plainly refused.
      if (BdoCreateMayHaveSucceeded(error))
        SetMayExist(true);
      throw;
    }
  }, QString());
  // The note therefore also appears after a retry that failed with 400, since the first send may
  // still have gone through.
  if (!ok) {
    // What the user must know comes first, the register's message after it.
    if (FMayExist)
      AForm->SetStatus(FNote + QLatin1Char(' ') + AForm->StatusText(), true);
    return false;
  }
  // A confirmed success ends the doubt, in the shared set as well.
  SetMayExist(false);
  return true;
}

// Unlike ShowRefusal, this check and the print check use AForm without a test, so it must not be
// null.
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

// Shows one reason at most: the page cap comes before AEntriesWarning, which is left out when
// ACapped is set. ALead is put in front as it is and needs its own trailing space.
void ShowBdoCardCount(TAppCodeForm* AForm, const QString& ACount, int AShown, bool ACapped,
                      const QString& AEntriesWarning, const QString& ALead) {
  // The incompleteness goes before the count, so a cut line still says it.
  if (ACapped)
    SetBdoWarning(AForm, ALead +
                             QStringLiteral("Wyświetlono pierwsze %1 - zawęź filtr.")
                                 .arg(PolishCount(AShown, u"kartę", u"karty", u"kart")) +
                             u' ' + ACount);
  else if (!AEntriesWarning.isEmpty())
    SetBdoWarning(AForm, ALead + AEntriesWarning + u' ' + ACount);
  else
    AForm->SetStatus(ALead + ACount, false);
}
