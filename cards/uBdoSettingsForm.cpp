/*
 * Edits a company's BDO settings: the environment, the API keys and the place of business.
 * FSettings is the working copy; the chosen place lives in it, while the environment and keys are
 * read from the controls, and EditedSettings joins the two for the buttons, the register calls and
 * the save. LoadEups fills FEups and the grid, and a focused row or a stored id leads to
 * SelectEup, which copies the place into FSettings. Changing the keys drops the fetched list, and
 * changing the environment drops the chosen place as well. Nothing edited here reaches the stored
 * settings until Save.
 */
#include "uBdoSettingsForm.h"

#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoKeyedGrid.h"
#include "uPolishPlural.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Must follow the order of the AddGridColumn calls in the constructor, since FillGrid writes cells
// by these numbers.
enum : int { settingsColNr, settingsColName, settingsColNumber, settingsColAddress, settingsColActive };

const QString ChooseInfoText = QStringLiteral(
    "Nie wybrano miejsca prowadzenia działalności - pobierz miejsca z BDO i zaznacz miejsce na liście.");

} // namespace

TfrmBdoSettings::TfrmBdoSettings(QWidget* AOwner, const TBdoContext& AContext)
    : TAppCodeForm(AOwner, QStringLiteral("Ustawienia BDO"), AContext.Subtitle()), FContext(AContext) {
  setObjectName(QStringLiteral("frmBdoSettings"));
  resize(BdoSettingsClientWidth, BdoSettingsClientHeight);
  FSettings = FContext.Settings();
  FReadOnly = !FContext.Access.CanEditSettings();

  TAppLayoutGroup* connection = AddGroup(Body(), QStringLiteral("Połączenie z BDO (API)"), ldVertical);
  FEnvironment = AddCombo(connection, QStringLiteral("Środowisko:"),
                          {BdoEnvironmentCaption(beProduction), BdoEnvironmentCaption(beTest)}, 320);
  FClientId = AddText(connection, QStringLiteral("Client ID:"), 38, 320);
  TAppLayoutGroup* secretRow = AddPanel(connection, ldHorizontal);
  FClientSecret = AddText(secretRow, QStringLiteral("Client Secret:"), 500, 320);
  FClientSecret->setEchoMode(QLineEdit::Password);
  FShowSecretButton = AddButton(
      secretRow, QStringLiteral("Pokaż"), aiPassword, [this] { ToggleSecret(); }, 0);
  AddLabel(connection,
           QStringLiteral("Klucze API (identyfikator klienta i klucz) wygenerujesz po zalogowaniu do systemu "
                          "BDO na konto firmy. Środowisko testowe służy do sprawdzenia integracji - karty z "
                          "niego nie mają mocy prawnej."),
           true)
      ->setWordWrap(true);

  TAppLayoutGroup* place = AddGroup(Body(), QStringLiteral("Miejsce prowadzenia działalności"), ldVertical);
  place->SetAlignVert(avClient);
  TAppLayoutGroup* buttons = AddPanel(place, ldHorizontal);
  FEupsButton = AddButton(
      buttons, QStringLiteral("Pobierz miejsca z BDO"), aiDownload, [this] { LoadEups(); }, 0);
  FTestButton = AddButton(
      buttons, QStringLiteral("Sprawdź połączenie"), aiTestConnection, [this] { TestConnection(); }, 0);
  FGrid = AddGrid(place, FView, 180);
  AddGridColumn(FView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  AddGridColumn(FView, QStringLiteral("Nazwa"), TAppValueType::String, 220, false);
  AddGridColumn(FView, QStringLiteral("Numer miejsca"), TAppValueType::String, 130, false);
  AddGridColumn(FView, QStringLiteral("Adres"), TAppValueType::String, 280, false);
  AddGridColumn(FView, QStringLiteral("Aktywne"), TAppValueType::String, 70, false);
  FKeyed = std::make_unique<TBdoKeyedGrid>(FView, settingsColNr);
  FEupInfo = AddLabel(place, QString(), false);
  TrackEdited(FGrid);
  TrackEdited(FEupInfo);

  // The window is closed by done(mrOk) after Save returns true, so a refused or failed save leaves
  // it open with the entered values.
  FSaveButton = AddFooterButton(
      QStringLiteral("Zapisz"), aiSave,
      [this] {
        if (Save())
          done(mrOk);
      },
      mrNone);
  AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);

  // The controls are filled before the handlers are connected. Otherwise showing a stored test
  // environment would run EnvironmentChanged and clear the stored place.
  FillControls();
  connect(FEnvironment, &QComboBox::currentIndexChanged, this, Guarded([this] { EnvironmentChanged(); }));
  connect(FClientId, &QLineEdit::textChanged, this, Guarded([this] { KeysChanged(); }));
  connect(FClientSecret, &QLineEdit::textChanged, this, Guarded([this] { KeysChanged(); }));
  FKeyed->OnFocusChanged = [this] { EupFocused(); };
  FillGrid();
  ShowEupInfo();

  if (FReadOnly) {
    FEnvironment->setEnabled(false);
    FClientId->setReadOnly(true);
    FClientSecret->setReadOnly(true);
    SetControlEnabled(FShowSecretButton, false);
    SetStatus(QStringLiteral("Nie masz uprawnień do zmiany ustawień BDO - dane tylko do podglądu."), true);
  }
  // Comes after the read-only status, so when both apply this message is set last.
  if (FContext.Repository->StoredSecretUnreadable(FContext.Company.Id))
    SetStatus(BdoUnreadableSecretMessage(), true);
  UpdateButtons();
  SetAskBeforeDiscard(true);
  AfterConstruction();
  AlignSecretCaption();
}

void TfrmBdoSettings::AlignSecretCaption() {
  // The secret shares its row with "Pokaż", so its caption is laid out apart
  // from the others: all three take the widest width.
  QList<QLabel*> captions;
  // A control without a layout item or a caption is left out, so the loops below need no null
  // checks.
  for (QWidget* control : {static_cast<QWidget*>(FEnvironment), static_cast<QWidget*>(FClientId),
                           static_cast<QWidget*>(FClientSecret)})
    if (TAppLayoutItem* item = FindLayoutItem(control); item && item->CaptionLabel())
      captions << item->CaptionLabel();
  int width = 0;
  for (QLabel* caption : captions)
    width = std::max(width, caption->sizeHint().width());
  // Captions 60, 70 and 90 wide would all get a minimum of 90, which lines up the boxes after
  // them.
  for (QLabel* caption : captions)
    caption->setMinimumWidth(width);
}

TfrmBdoSettings::~TfrmBdoSettings() = default;

bool TfrmBdoSettings::Execute(const TBdoContext& AContext) {
  InitializeAppearance();
  TfrmBdoSettings form(nullptr, AContext);
  return form.exec() == mrOk;
}

void TfrmBdoSettings::FillControls() {
  // Signals stay blocked until the method returns, so filling the boxes does not count as a change
  // made by the user.
  const QSignalBlocker environment(FEnvironment), id(FClientId), secret(FClientSecret);
  // The indexes follow the order in which the constructor adds the captions: production 0, test 1.
  // EditedSettings reads them back the same way.
  FEnvironment->setCurrentIndex(FSettings.Environment == beTest ? 1 : 0);
  FClientId->setText(FSettings.ClientId);
  if (FReadOnly) {
    // The stored secret is only for those who may change it.
    FClientSecret->clear();
    // The placeholder shows that a secret is stored without showing it, also when the stored one
    // cannot be read.
    if (!FSettings.ClientSecret.isEmpty() || FContext.Repository->StoredSecretUnreadable(FContext.Company.Id))
      FClientSecret->setPlaceholderText(QStringLiteral("(zapisany)"));
  } else {
    FClientSecret->setText(FSettings.ClientSecret);
  }
}

TBdoSettings TfrmBdoSettings::EditedSettings() const {
  // Starting from FSettings carries over the place and the BDO company id, which have no edit
  // boxes of their own.
  TBdoSettings edited = FSettings;
  edited.Environment = FEnvironment->currentIndex() == 1 ? beTest : beProduction;
  edited.ClientId = FClientId->text();
  // In read-only mode the box was left empty, so reading it would replace the secret in the copy
  // with an empty one.
  if (!FReadOnly)
    edited.ClientSecret = FClientSecret->text();
  return NormalizeBdoSettings(edited);
}

void TfrmBdoSettings::UpdateButtons() {
  const TBdoSettings s = EditedSettings();
  const bool keys = !s.ClientId.isEmpty() && !s.ClientSecret.isEmpty();
  // Places can be fetched with the keys alone, as that is how the first place is found; the
  // connection test also needs a chosen place. Save does not wait for either, so unfinished
  // settings can be stored.
  SetControlEnabled(FEupsButton, keys);
  SetControlEnabled(FTestButton, keys && !s.EupId.isEmpty());
  SetControlEnabled(FSaveButton, !FReadOnly);
}

QWidget* TfrmBdoSettings::InitialFocusControl() {
  // With no client id yet, typing starts there; otherwise the next step is fetching the places.
  return FSettings.ClientId.isEmpty() ? static_cast<QWidget*>(FClientId) : FEupsButton;
}

QString TfrmBdoSettings::EupInfoText() const { return FEupInfo->text(); }

void TfrmBdoSettings::ShowEupInfo() {
  if (FSettings.EupId.isEmpty()) {
    FEupInfo->setText(ChooseInfoText);
    return;
  }
  FEupInfo->setText(QStringLiteral("Wybrane miejsce: %1%2")
                        .arg(FSettings.EupName, FSettings.EupAddress.isEmpty()
                                                    ? QString()
                                                    : QStringLiteral(", ") + FSettings.EupAddress));
}

// Rows are filled by index into FEups, so the focused index can be used directly on that list.
// Call this after every change of FEups, or the grid and the list no longer match.
void TfrmBdoSettings::FillGrid() {
  FKeyed->Fill(
      static_cast<int>(FEups.size()),
      [this](int i) {
        const TBdoEup& eup = FEups[i];
        SetGridValue(FView, i, settingsColName, eup.Name);
        SetGridValue(FView, i, settingsColNumber, eup.IdentificationNumber);
        SetGridValue(FView, i, settingsColAddress, eup.Address);
        SetGridValue(FView, i, settingsColActive,
                     eup.IsActive ? QStringLiteral("tak") : QStringLiteral("nie"));
      },
      -1, false);
}

void TfrmBdoSettings::EnvironmentChanged() {
  // A place belongs to one environment: keeping it would store a place of
  // the other register with these keys.
  if (!FSettings.EupId.isEmpty() || !FSettings.BdoCompanyId.isEmpty()) {
    // Clears the working copy alone; cancelling the window keeps the stored place.
    FSettings.EupId.clear();
    FSettings.EupName.clear();
    FSettings.EupAddress.clear();
    FSettings.BdoCompanyId.clear();
    ShowEupInfo();
    SetStatus(QStringLiteral("Zmieniono środowisko BDO - wybrane miejsce prowadzenia działalności "
                             "usunięto; pobierz miejsca z BDO i zaznacz miejsce na liście."),
              false);
  }
  // The fetched list belongs to the previous environment too, and KeysChanged empties it.
  KeysChanged();
}

// The chosen place stays in FSettings when a key changes; the list fetched with the earlier keys
// goes. While the user types on, the list is already empty, so just the buttons are updated.
void TfrmBdoSettings::KeysChanged() {
  if (!FEups.isEmpty()) {
    FEups.clear();
    FillGrid();
  }
  UpdateButtons();
}

void TfrmBdoSettings::EupFocused() {
  const int index = FKeyed->FocusedIndex();
  // The comparison also ends a possible loop: SelectEup moves the focus, which can call this
  // method again, but by then the id is already the same.
  if (index >= 0 && FEups[index].EupId != FSettings.EupId)
    SelectEup(FEups[index].EupId);
}

void TfrmBdoSettings::ToggleSecret() {
  if (FReadOnly)
    return;
  const bool masked = FClientSecret->echoMode() == QLineEdit::Password;
  FClientSecret->setEchoMode(masked ? QLineEdit::Normal : QLineEdit::Password);
  FShowSecretButton->setText(masked ? QStringLiteral("Ukryj") : QStringLiteral("Pokaż"));
}

bool TfrmBdoSettings::LoadEups() {
  if (!FContext.Access.CanReceiveSettings()) {
    SetStatus(MissingPermissionMessage(upReceive), true);
    return false;
  }
  // Uses the keys as typed, so places can be fetched before the settings are saved.
  const TBdoSettings s = EditedSettings();
  TBdoList<TBdoEup> eups;
  // The answer goes into a local list first, so a failed call leaves FEups, the grid and the
  // chosen place as they were. Throwing for a malformed list makes it fail like any other register
  // error.
  if (!RunBdoCall(
          this,
          [&] {
            eups = TBdoApi::GetEups(s.Environment, s.ClientId, s.ClientSecret, FContext.Transport);
            // A list that stopped at an answer that was no page offers no place to choose from.
            if (eups.Malformed)
              throw EBdoApiError(0, eups.StoppedMessage());
          },
          QString()))
    return false;
  FEups = eups.Items;
  FillGrid();
  // An empty list still counts as a successful call, hence true, though the status is shown as an
  // error.
  if (FEups.isEmpty()) {
    SetStatus(QStringLiteral("BDO nie zwróciło miejsc prowadzenia działalności dla tych kluczy."), true);
    return true;
  }
  // A stored place not among those read stays: the list may be cut short,
  // and the user changes the place by choosing one.
  const bool storedElsewhere = !FSettings.EupId.isEmpty() && !SelectEup(FSettings.EupId);
  // With no place chosen so far, the first one read is taken, so a company with a single place has
  // nothing to pick.
  if (FSettings.EupId.isEmpty())
    SelectEup(FEups.first().EupId);
  QString text = QStringLiteral("Pobrano miejsca prowadzenia działalności: %1.").arg(FEups.size());
  if (storedElsewhere)
    text = QStringLiteral("Zapisanego miejsca prowadzenia działalności (%1) nie ma wśród miejsc pobranych "
                          "z BDO - pozostaje wybrane; zaznacz miejsce na liście, aby je zmienić. ")
               .arg(FSettings.EupName.isEmpty() ? FSettings.EupId : FSettings.EupName) +
           text;
  // One message is shown, and the incomplete list comes first. Nothing is lost by that, because
  // text already holds the note about a stored place that was not found.
  if (eups.Short)
    SetWarning(eups.StoppedMessage() +
               QStringLiteral(" Lista miejsc prowadzenia działalności jest niepełna. ") + text);
  else if (eups.Capped)
    SetWarning(QStringLiteral("Lista miejsc prowadzenia działalności jest niepełna: odczytano z BDO tylko "
                              "pierwsze %1 stron. ")
                   .arg(BdoMaxPages) +
               text);
  else if (storedElsewhere)
    SetWarning(text);
  else
    SetStatus(text, false);
  return true;
}

bool TfrmBdoSettings::SelectEup(const QString& AEupId) {
  const QString id = NormalizeBdoId(AEupId);
  // An id that is empty after normalizing matches nothing, so a place without an id cannot be
  // chosen through it.
  if (id.isEmpty())
    return false;
  for (int i = 0; i < FEups.size(); ++i) {
    const TBdoEup& eup = FEups[i];
    if (eup.EupId != id)
      continue;
    // The four fields are set together and before FocusIndex, so a focus event raised by it finds
    // the new id in place and does not select again.
    FSettings.EupId = eup.EupId;
    FSettings.EupName = eup.Name;
    FSettings.EupAddress = eup.Address;
    FSettings.BdoCompanyId = eup.CompanyId;
    FKeyed->FocusIndex(i);
    ShowEupInfo();
    UpdateButtons();
    return true;
  }
  return false;
}

bool TfrmBdoSettings::TestConnection() {
  if (!FContext.Access.CanReceiveSettings()) {
    SetStatus(MissingPermissionMessage(upReceive), true);
    return false;
  }
  // The test runs on the values in the window, saved or not.
  const TBdoSettings s = EditedSettings();
  int count = 0;
  if (!RunBdoCall(
          this,
          [&] {
            // Logging in comes first, so keys that are refused end the call before the
            // dictionaries are touched. The refresh then updates the repository's waste codes, and
            // the count is taken from them afterwards.
            TBdoApi api(s, FContext.Transport);
            api.Authenticate();
            FContext.Repository->RefreshDictionaries(api, true);
            count = static_cast<int>(FContext.Repository->WasteCodes().size());
          },
          QString()))
    return false;
  // Polish needs three plural forms: 1 pozycję, 3 pozycje, 5 pozycji.
  SetStatus(QStringLiteral("Połączenie z BDO działa. Pobrano katalog odpadów (%1) i procesy przetwarzania.")
                .arg(PolishCount(count, u"pozycję", u"pozycje", u"pozycji")),
            false);
  return true;
}

bool TfrmBdoSettings::Save() {
  if (FReadOnly) {
    SetStatus(QStringLiteral("Ustawienia BDO są tylko do podglądu."), true);
    return false;
  }
  const TBdoSettings s = EditedSettings();
  // An empty client id passes, so the keys can be cleared; one that is filled in must have the
  // GUID form, or nothing is stored and the focus returns to the box.
  if (!s.ClientId.isEmpty() && !IsBdoGuid(s.ClientId)) {
    SetStatus(
        QStringLiteral("Client ID ma postać GUID, np. 6f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0 - skopiuj go "
                       "z konta BDO firmy."),
        true);
    FocusControl(FClientId);
    return false;
  }
  if (!RunBdoCall(
          this, [&] { FContext.Repository->SaveSettings(s, FContext.UserName); }, QString()))
    return false;
  // Read back from the repository, so the check below judges what was stored and not what was
  // typed.
  FSettings = FContext.Repository->GetSettings(FContext.Company.Id);
  // Missing settings do not undo the save: they are added to the success message, and the result
  // is still true.
  const QString missing = ValidateBdoSettings(FSettings);
  SetStatus(missing.isEmpty() ? QStringLiteral("Zapisano ustawienia BDO.")
                              : QStringLiteral("Zapisano ustawienia BDO. ") + missing,
            false);
  return true;
}
