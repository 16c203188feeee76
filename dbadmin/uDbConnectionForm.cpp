/*
 * Edits the connections kept in a file: a list beside the editors of the selected one, with tools
 * that test a connection, search for servers, list, create and back up databases and install SQL
 * Server. FItems is the working copy, and only Save writes it to the connections file.
 * ShowSelected carries an item into the editors and StoreEditors carries it back, so StoreEditors
 * must run before the selection moves. FUpdating and FListUpdating keep changes made by code from
 * being taken for the user's. Server and database lists are read by background jobs, whose results
 * are checked against the present state before they are shown.
 */
#include "uDbConnectionForm.h"

#include "uAppDialog.h"
#include "uAppPaths.h"
#include "uAppScale.h"
#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uDatabase.h"
#include "uDbFileBackup.h"
#include "uDbMaintenance.h"
#include "uDbOdbc.h"
#include "uSqlServerSetup.h"
#include "uSqlServerSetupForm.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSysInfo>
#include <QTabWidget>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The order must match the AddGridColumn calls in the constructor, because FillRow writes cells by
// these indices. colNr holds the item's index plus one and serves as the row's id when a row is
// looked up or focused.
enum { colNr, colName, colProvider, colDefault };

const QString SqlServer = QStringLiteral("SQL Server");
// The least width of the server's and the database's fields at 100 %.
constexpr int ConnectionFieldWidth = 200;

// What stands in "Hasło:" for a stored password: never the password itself.
const QString StoredPasswordPlaceholder = QStringLiteral("••••••••");

// A combo that says when its drop-down is about to open.
class TDropDownCombo : public QComboBox {
public:
  using QComboBox::QComboBox;
  // Runs just before the list opens and may be left empty. The list opens right after it, with
  // whatever items are there by then, so a handler that loads in the background has to open the
  // list again itself.
  std::function<void()> BeforePopup;
  void showPopup() override {
    if (BeforePopup)
      RunGuarded([this] { BeforePopup(); });
    QComboBox::showPopup();
  }
};

// A SQLite connection whose file is not there at all (not a folder either).
bool MissingSqliteFile(const TDbConnectionParams& AParams) {
  // exists() follows links and is false for a link whose target is gone. The isSymLink test keeps
  // such a link from counting as missing, so no file is made through it.
  return TDbFileBackup::IsSqlite(AParams.Provider) && !TrimText(AParams.Database).isEmpty() &&
         !QFileInfo::exists(AParams.Database) && !QFileInfo(AParams.Database).isSymLink();
}

// For a SQLite connection whose file does not exist: asks whether to make a
// new, empty program database there, and makes it private as the first start
// does (the file 0600 with SQLite's header, new folders 0700); the program
// builds its tables at the first connection. The
// report of a made database is added to AMade; false with AError when the
// making failed.
bool OfferNewDatabase(const TDbConnectionParams& AParams, QStringList& AMade, QString& AError) {
  // True means "carry on", not "the file is there": it is also returned when nothing was missing
  // and when the user declined. A caller that needs the file must check for it afterwards, as
  // TestConnection does.
  if (!MissingSqliteFile(AParams))
    return true;
  TAppDialogOptions options = MakeDialogOptions(
      dkConfirmation,
      QStringLiteral("Plik bazy danych %1 nie istnieje.\r\n\r\nUtworzyć w tym miejscu nową, pustą bazę "
                     "danych programu?")
          .arg(AParams.Database),
      QStringLiteral("Połączenia z bazą danych"));
  options.Buttons = {dbYes, dbNo};
  options.Captions[dbYes] = QStringLiteral("Utwórz nową bazę");
  options.Captions[dbNo] = QStringLiteral("Nie twórz");
  // The default is "no", so confirming the dialog without reading it creates nothing.
  options.DefaultButton = dbNo;
  if (ShowAppDialog(options) != mrYes)
    return true;
  // A relative path is resolved against the current directory once, so that the folder made, the
  // file made and the messages all name the same place.
  const QString file = QFileInfo(AParams.Database).absoluteFilePath();
  const QString folder = QFileInfo(file).absolutePath();
  if (!AppPaths::EnsureFolder(folder, 0700)) {
    AError = QStringLiteral("Nie można utworzyć katalogu %1.").arg(folder);
    return false;
  }
  int error = 0;
  // Failure comes in two ways, as an exception or as a non-zero system error code, and both have
  // to end up in AError.
  try {
    error = CreatePrivateSqliteFile(file);
  } catch (const EAppError& e) {
    AError = QStringLiteral("Nie można utworzyć pliku bazy danych %1: %2").arg(file, e.Message());
    return false;
  }
  if (error != 0) {
    AError = QStringLiteral("Nie można utworzyć pliku bazy danych %1: %2").arg(file, SystemErrorText(error));
    return false;
  }
  AMade.append(QStringLiteral("Utworzono nową, pustą bazę danych programu: %1.").arg(file));
  return true;
}

} // namespace

TfrmDbConnection::TfrmDbConnection(QWidget* AOwner)
    : TAppCodeForm(AOwner, QStringLiteral("Połączenia z bazą danych"), QString()),
      FSearchToken(std::make_shared<TAppJobToken>()) {
  setObjectName(QStringLiteral("frmDbConnection"));
  // The check is read from the field when the lambda runs, not when it is made, so one set later
  // through SetAdministratorCheck is the one used.
  FInstallFunc = [this](TDbConnectionParams& AParams, QString& AMessage) {
    return TfrmSqlServerSetup::Execute(AParams, AMessage, FAdministratorCheck);
  };
  // The test gets a database object of its own that lives only for this call. Its error text and
  // code must be copied out before it is destroyed at the end.
  FConnectFunc = [](const TDbConnectionParams& AParams, QString& AError, int& ACode) {
    TdmDatabase database;
    const bool connected = database.Connect(AParams);
    AError = database.LastError();
    ACode = database.LastErrorCode();
    return connected;
  };
  resize(900, 540);
  setMinimumSize(780, 480);

  FFileLabel = AddLabel(Header(), QString(), false);
  FFileLabel->setObjectName(QStringLiteral("lblFile"));
  // The header's labels are at least this wide, wider where the header has
  // room for the whole name.
  FFileLabel->setMinimumWidth(180);
  FindLayoutItem(FFileLabel)->SetAlignHorz(ahRight);
  FDefaultLabel = AddLabel(Header(), QString(), false);
  FDefaultLabel->setObjectName(QStringLiteral("lblDefault"));
  FDefaultLabel->setMinimumWidth(180);
  FindLayoutItem(FDefaultLabel)->SetAlignHorz(ahRight);

  TAppLayoutGroup* bands = AddPanel(Body(), ldHorizontal);
  TAppLayoutGroup* listGroup = AddGroup(bands, QStringLiteral("Połączenia"), ldVertical);
  // As wide as its list's columns: the names are not cut to a fixed width.
  listGroup->SetAlignHorz(ahLeft);
  AddGrid(listGroup, FView, 300);
  FView->setObjectName(QStringLiteral("tvConnections"));
  FView->SetGroupingAllowed(false);
  // Columns are added in the order of the col... enum. Inserting one here without changing the
  // enum would make FillRow write into the wrong cells.
  AddGridColumn(FView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  AddGridColumn(FView, QStringLiteral("Nazwa"), TAppValueType::String, 130, false);
  AddGridColumn(FView, QStringLiteral("Typ bazy"), TAppValueType::String, 95, false);
  AddGridColumn(FView, QStringLiteral("Domyślne"), TAppValueType::String, 60, false);
  connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          Guarded([this] { ListRowChanged(); }));
  TAppLayoutGroup* listButtons = AddPanel(listGroup, ldHorizontal);
  FAddButton = AddButton(
      listButtons, QStringLiteral("Dodaj"), aiAdd, [this] { AddConnection(); }, 80);
  FDeleteButton = AddButton(
      listButtons, QStringLiteral("Usuń"), aiDelete, [this] { DeleteConnection(); }, 80);
  FDefaultButton = AddButton(
      listButtons, QStringLiteral("Domyślne"), aiDefault, [this] { SetDefaultConnection(); }, 96);

  TAppLayoutGroup* params = AddGroup(bands, QStringLiteral("Parametry połączenia"), ldVertical);
  params->SetAlignHorz(ahClient);
  FTabs = AddGroup(params, QString(), ldTabbed);
  TAppLayoutGroup* main = AddGroup(FTabs, QStringLiteral("Połączenie"), ldVertical);
  TAppLayoutGroup* advanced = AddGroup(FTabs, QStringLiteral("Opcje zaawansowane"), ldVertical);

  FNameEdit = AddText(main, QStringLiteral("Nazwa:"), 0, 0);
  QStringList providers;
  // Only the providers offered by the program are listed here. ShowSelected adds another one when
  // a loaded connection names it.
  TdmDatabase::GetProgramProviderNames(providers);
  FProviderCombo = AddCombo(main, QStringLiteral("Typ bazy:"), providers, 0);
  FProviderCombo->setMaxVisibleItems(20);

  TAppLayoutGroup* serverRow = AddPanel(main, ldHorizontal);
  FServerCombo = AddCombo(serverRow, QStringLiteral("Serwer:"), {}, 0);
  FServerCombo->setEditable(true);
  FServerCombo->setMaxVisibleItems(15);
  FindLayoutItem(FServerCombo)->SetAlignHorz(ahClient);
  // A server's name with its instance stays readable: where the window
  // cannot grow for it, the row's buttons flow onto a further line.
  FServerCombo->setMinimumWidth(ConnectionFieldWidth);
  serverRow->SetWrapMode(wmImmediateChildren);
  FSearchButton = AddButton(
      serverRow, QStringLiteral("Szukaj"), aiSearch, [this] { FindServers(); }, 0);
  FInstallButton = AddButton(
      serverRow, QStringLiteral("Zainstaluj..."), aiServer, [this] { InstallSqlServer(); }, 0);
  FInstallButton->setToolTip(QStringLiteral("Zainstaluj SQL Server 2022 Express na tym komputerze"));
  FPortEdit = new QSpinBox(this);
  FPortEdit->setRange(0, 65535);
  AddItem(serverRow, FPortEdit, QStringLiteral("Port:"), ahRight);

  TAppLayoutGroup* databaseRow = AddPanel(main, ldHorizontal);
  auto* databaseCombo = new TDropDownCombo(this);
  databaseCombo->setEditable(true);
  databaseCombo->setMaxVisibleItems(15);
  // The database list is read only when the user first opens it, which avoids a login to the
  // server for each connection that is merely looked at.
  databaseCombo->BeforePopup = [this] { DatabaseDropDown(); };
  FDatabaseCombo = databaseCombo;
  FDatabaseCombo->setMinimumWidth(ConnectionFieldWidth);
  databaseRow->SetWrapMode(wmImmediateChildren);
  AddItem(databaseRow, FDatabaseCombo, QStringLiteral("Baza danych:"), ahClient);
  FFileButton = AddButton(
      databaseRow, QString(), aiFolder, [this] { ChooseFile(); }, 36);
  FFileButton->setToolTip(QStringLiteral("Wybierz plik bazy danych"));
  FCreateButton = AddButton(
      databaseRow, QStringLiteral("Utwórz bazę"), aiAdd, [this] { CreateDatabase(); }, 0);
  FBackupButton = AddButton(
      databaseRow, QStringLiteral("Kopia..."), aiSave, [this] { OpenBackup(); }, 0);
  FBackupButton->setToolTip(QStringLiteral("Kopia i odtworzenie wybranej bazy danych"));

  FWindowsAuthCheck =
      AddCheck(main, QStringLiteral("Uwierzytelnianie Windows (konto zalogowanego użytkownika)"));
  FUserEdit = AddText(main, QStringLiteral("Użytkownik:"), 0, 0);
  FPasswordEdit = AddText(main, QStringLiteral("Hasło:"), 0, 0);
  FPasswordEdit->setEchoMode(QLineEdit::Password);
  FShowPasswordCheck = AddCheck(main, QStringLiteral("Pokaż hasło"));

  AddLabel(advanced,
           QStringLiteral("Opcje specyficzne dla typu bazy - jedna w wierszu, "
                          "w formacie Nazwa=Wartość, "
                          "np. ClientLibrary=fbclient.dll"),
           true);
  FOptionsMemo = AddMemo(advanced, QString(), 200);
  FOptionsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  FTestButton = AddButton(
      Footer(), QStringLiteral("Testuj połączenie"), aiTestConnection, [this] { TestConnection(); }, 170);
  // The test goes first in the footer, before the status line.
  if (TAppLayoutItem* item = FindLayoutItem(FTestButton))
    Footer()->MoveElement(item, 0);
  FScaleCombo = AddCombo(Footer(), QStringLiteral("Wielkość okien:"), {}, 80);
  FScaleCombo->setToolTip(
      QStringLiteral("Wielkość okien programu: 100%, 125% lub 150% (zmiana działa od razu)"));
  FindLayoutItem(FScaleCombo)->SetAlignHorz(ahRight);
  // The button itself has the result mrNone and the handler closes the window only after Save
  // succeeded. A refused or failed save therefore leaves the window open with its message in the
  // status.
  FSaveButton = AddFooterButton(
      QStringLiteral("Zapisz"), aiSave,
      [this] {
        if (Save())
          done(mrOk);
      },
      mrNone);
  FSaveButton->setFixedWidth(110);
  FSaveButton->setDefault(true);
  FCancelButton = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);
  FCancelButton->setFixedWidth(110);

  // Editor changes.
  for (QLineEdit* edit : {FNameEdit, FUserEdit})
    connect(edit, &QLineEdit::textChanged, this, Guarded([this, edit] { EditorChange(edit); }));
  // textEdited comes only from the user's typing, not from setText or clear, so FPasswordTyped
  // stays false while ShowSelected empties the field. Typing one character and deleting it again
  // does count: the field is then empty but typed, and StoreEditors stores an empty password.
  connect(FPasswordEdit, &QLineEdit::textEdited, this, Guarded([this] {
            FPasswordTyped = true;
            EditorChange(FPasswordEdit);
          }));
  connect(FProviderCombo, &QComboBox::currentTextChanged, this,
          Guarded([this] { EditorChange(FProviderCombo); }));
  connect(FServerCombo, &QComboBox::editTextChanged, this, Guarded([this] { EditorChange(FServerCombo); }));
  // The server counts as chosen when it is picked from the list, or when editing ends with Enter
  // or loss of focus, not at each keystroke, since ServerCommitted may start a query to that
  // server. If both signals come for one choice, LoadDatabases ignores the second while the first
  // is still loading.
  connect(FServerCombo, &QComboBox::activated, this, Guarded([this] { ServerCommitted(); }));
  connect(FServerCombo->lineEdit(), &QLineEdit::editingFinished, this,
          Guarded([this] { ServerCommitted(); }));
  connect(FDatabaseCombo, &QComboBox::editTextChanged, this,
          Guarded([this] { EditorChange(FDatabaseCombo); }));
  connect(FPortEdit, &QSpinBox::valueChanged, this, Guarded([this] { EditorChange(FPortEdit); }));
  connect(FWindowsAuthCheck, &QCheckBox::toggled, this, Guarded([this] { EditorChange(FWindowsAuthCheck); }));
  connect(FOptionsMemo, &QPlainTextEdit::textChanged, this, Guarded([this] { EditorChange(FOptionsMemo); }));
  // The field holds only what was typed now, so showing it shows nothing
  // stored.
  connect(FShowPasswordCheck, &QCheckBox::toggled, this, Guarded([this](bool AChecked) {
            FPasswordEdit->setEchoMode(AChecked ? QLineEdit::Normal : QLineEdit::Password);
          }));
  connect(FScaleCombo, &QComboBox::currentIndexChanged, this, Guarded([this] { ScaleChanged(); }));

  FillList();
  UpdateHeader();
  ShowSelected();
  SetStatus(QString(), false);

  InitializeWindowScale();
  // The combo's signal is already connected, and filling it changes its index. Without the flag,
  // just opening the window would make ScaleChanged set the scale again and write its message into
  // the status.
  FLoadingScale = true;
  FillWindowScaleItems(FScaleCombo);
  FScaleCombo->setCurrentIndex(WindowScaleIndex(WindowScale()));
  FLoadingScale = false;
  AfterConstruction();
}

// Results posted by StartBackgroundList refer to this window, and a job may still be running when
// it closes. Releasing the shared token keeps such results from being applied to a destroyed
// window.
TfrmDbConnection::~TfrmDbConnection() { FSearchToken->Release(); }

// Runs the editor modally and returns true only when it was closed with mrOk, which the save
// button sets after a successful Save. When the file gives no connections, a suggested one is
// added so that there is something to edit. AConfigure is called last and so sees the window
// already filled.
bool TfrmDbConnection::Execute(const QString& AFileName, const TAdministratorCheck& ACheck,
                               const TConfigureProc& AConfigure) {
  InitializeAppearance();
  TfrmDbConnection form(nullptr);
  form.SetAdministratorCheck(ACheck);
  // At the first run there is no main window: the editor is a window of its
  // own.
  if (!QApplication::activeWindow())
    form.setWindowFlag(Qt::Window, true);
  form.LoadFromFile(AFileName);
  if (form.ConnectionCount() == 0)
    form.AddSuggestedConnection();
  if (AConfigure)
    AConfigure(form);
  return form.exec() == mrOk;
}

// ---------------------------------------------------------------------------
// The list

void TfrmDbConnection::LoadFromFile(const QString& AFileName) {
  FFileName = AFileName;
  // The selection must be dropped before the items are replaced. SelectConnection below calls
  // StoreEditors, which would otherwise write the editors' old contents into an item just loaded.
  FSelectedIndex = -1;
  FDefaultIndex = -1;
  FItems.clear();
  FFileUnreadable = false;
  SetStatus(QString(), false);
  TDbConnectionConfig config;
  try {
    config.LoadFromFile(AFileName);
  } catch (const std::exception& e) {
    // A file that cannot be read does not stop the window from opening. The flag is kept for Save,
    // which then moves the old file aside, and for NewRequest, which keeps this error in the
    // status.
    FFileUnreadable = true;
    FFileError = QStringLiteral("Nie można odczytać pliku połączeń: ") + ExceptionMessage(e);
    SetStatus(FFileError, true);
  }
  for (int i = 0; i < config.Count(); ++i)
    FItems.append(config.GetItem(i));
  FDefaultIndex = config.IndexOf(config.DefaultName());
  FillList();
  UpdateHeader();
  // The default connection is shown first, without one the first in the list, and with an empty
  // list none at all.
  SelectConnection(FDefaultIndex >= 0 ? FDefaultIndex : FItems.isEmpty() ? -1 : 0);
}

// Returns ABase, or ABase with the lowest free number from 2 up, comparing without regard to case
// as ValidateConnections does. With "Nowe połączenie" and "Nowe połączenie 2" in the list, the
// first hit makes the candidate "Nowe połączenie 2", the second makes it "Nowe połączenie 3", and
// a last pass without a hit returns that.
QString TfrmDbConnection::UniqueName(const QString& ABase) const {
  QString candidate = ABase;
  int counter = 1;
  for (qsizetype i = 0; i < FItems.size(); ++i) {
    if (QString::localeAwareCompare(FItems[i].Name.toLower(), candidate.toLower()) == 0) {
      ++counter;
      candidate = QStringLiteral("%1 %2").arg(ABase).arg(counter);
      // The new candidate may equal a name already passed, so the search starts over; the loop's
      // ++i turns -1 into 0.
      i = -1;
    }
  }
  return candidate;
}

// Prefers SQL Server, then the first provider in the combo, and gives an empty text when the combo
// has none. ValidateConnections later refuses a connection with an empty provider.
QString TfrmDbConnection::NewConnectionProvider() const {
  const int i = FProviderCombo->findText(SqlServer);
  if (i >= 0)
    return FProviderCombo->itemText(i);
  return FProviderCombo->count() > 0 ? FProviderCombo->itemText(0) : QString();
}

void TfrmDbConnection::AddConnection() {
  // What was typed belongs to the item selected until now, so it is stored before FSelectedIndex
  // moves to the new one.
  StoreEditors();
  TDbConnectionParams p;
  p.Name = UniqueName(QStringLiteral("Nowe połączenie"));
  p.Provider = NewConnectionProvider();
  FItems.append(p);
  // The first connection added to a list without a default becomes the default.
  if (FDefaultIndex < 0)
    FDefaultIndex = static_cast<int>(FItems.size()) - 1;
  NewRequest();
  FSelectedIndex = static_cast<int>(FItems.size()) - 1;
  FillList();
  UpdateHeader();
  ShowSelected();
  FTabs->SelectPage(0);
  // Execute can add a connection before the window is shown, when there is nothing to focus yet.
  if (isVisible() && FocusControl(FNameEdit))
    FNameEdit->selectAll();
}

void TfrmDbConnection::AddSuggestedConnection() {
  AddConnection();
  const QString title = TrimText(TDbMaintenance::ProgramTitle());
  TDbConnectionParams& p = FItems[FSelectedIndex];
  if (!title.isEmpty()) {
    // The new connection itself must not count against its own name.
    const QString own = p.Name;
    p.Name.clear();
    p.Name = UniqueName(title);
    if (p.Name.isEmpty())
      p.Name = own;
  }
  p.Database = TDbMaintenance::DefaultDatabaseName();
  // The item was changed directly in FItems, so the editors still show the old name and database.
  // ShowSelected must refresh them before anything calls StoreEditors, which would write the old
  // texts back.
  FillList();
  UpdateHeader();
  ShowSelected();
  const QString suggestion = QStringLiteral("Proponowane połączenie z bazą programu %1 - wybierz "
                                            "serwer (Szukaj lub "
                                            "Zainstaluj...), a gdy bazy jeszcze nie ma - Utwórz bazę.")
                                 .arg(p.Database);
  // A file that could not be read keeps its error in sight.
  if (!FFileUnreadable)
    SetStatus(suggestion, false);
}

void TfrmDbConnection::DeleteConnection() {
  if (FSelectedIndex < 0)
    return;
  const int old = FSelectedIndex;
  // Cleared before the removal, because the next item moves into this index. StoreEditors, called
  // by SelectConnection below, would otherwise overwrite that item with the deleted connection's
  // editors.
  FSelectedIndex = -1;
  FItems.removeAt(old);
  // Keeps the default on the same connection: with the default at index 3, deleting index 1 moves
  // it to 2. If the default itself was deleted, the first remaining connection takes over.
  if (FDefaultIndex == old)
    FDefaultIndex = FItems.isEmpty() ? -1 : 0;
  else if (old < FDefaultIndex)
    --FDefaultIndex;
  FillList();
  UpdateHeader();
  const int count = static_cast<int>(FItems.size());
  // The selection stays at the same position, which now holds the next connection. Deleting the
  // last one selects the new last: of three items, deleting index 2 selects index 1.
  SelectConnection(count == 0 ? -1 : old < count ? old : count - 1);
}

void TfrmDbConnection::SetDefaultConnection() {
  if (FSelectedIndex < 0)
    return;
  // The header shows the default's name from FItems, so a name still being edited has to be stored
  // first.
  StoreEditors();
  FDefaultIndex = FSelectedIndex;
  FillList();
  UpdateHeader();
  UpdateControls();
}

// Marks the start of something new: raising FRequest makes a database list still being read out of
// date, and ApplyDatabaseList then drops it. The status is cleared as well, because it spoke of
// the earlier state.
void TfrmDbConnection::NewRequest() {
  ++FRequest;
  // The error of a file that could not be read stays until something else
  // is said.
  if (!FFileUnreadable || StatusText() != FFileError)
    SetStatus(QString(), false);
}

void TfrmDbConnection::SelectConnection(int AIndex) {
  // Has to come before FSelectedIndex changes, since StoreEditors writes into the item that index
  // points to.
  StoreEditors();
  // An index outside the list means no selection. StoreEditors has to keep that rule too: it
  // returns at once for -1.
  if (AIndex < 0 || AIndex >= FItems.size())
    AIndex = -1;
  // What the status said was about the connection shown before.
  if (AIndex != FSelectedIndex)
    NewRequest();
  FSelectedIndex = AIndex;
  FocusSelectedRow();
  ShowSelected();
}

// Reacts only to rows chosen by the user. Refilling the grid and moving its focus from code also
// change the current row, and reacting to that would switch the connection in the middle of an
// update.
void TfrmDbConnection::ListRowChanged() {
  if (FUpdating || FListUpdating)
    return;
  const int nr = FocusedGridId(FView, colNr);
  // Ids start at 1, so the item's index is nr - 1. A row already selected is skipped, which spares
  // a needless reload of its editors.
  if (nr > 0 && nr != FSelectedIndex + 1)
    SelectConnection(nr - 1);
}

// Writes one item into its row. The id is the index plus one, so the rows after a deleted item get
// new ids and the list must be filled again, as DeleteConnection does.
void TfrmDbConnection::FillRow(int ARow) {
  const TDbConnectionParams& p = FItems[ARow];
  SetGridValue(FView, ARow, colNr, ARow + 1);
  SetGridValue(FView, ARow, colName, p.Name.isEmpty() ? QStringLiteral("(bez nazwy)") : p.Name);
  SetGridValue(FView, ARow, colProvider, p.Provider);
  SetGridValue(FView, ARow, colDefault, ARow == FDefaultIndex ? QStringLiteral("tak") : QString());
}

void TfrmDbConnection::FillList() {
  {
    // The inner block lets this guard end before FocusSelectedRow sets the same flag again. The
    // guards set the flag to false rather than to its earlier value, so they should not be nested.
    FListUpdating = true;
    const auto done = qScopeGuard([this] { FListUpdating = false; });
    SetGridRowCount(FView, static_cast<int>(FItems.size()));
    for (int i = 0; i < FItems.size(); ++i)
      FillRow(i);
  }
  FocusSelectedRow();
}

void TfrmDbConnection::FocusSelectedRow() {
  FListUpdating = true;
  const auto done = qScopeGuard([this] { FListUpdating = false; });
  // With nothing selected, or no row with that id, the grid's own selection is cleared too, so
  // that it does not point at a row whose data the editors do not show.
  if (FSelectedIndex < 0 || !SelectGridRowById(FView, FSelectedIndex + 1, colNr))
    FView->selectionModel()->clear();
}

// FDefaultIndex must be -1 or a valid index here, because it is used to read FItems. Code that
// shortens the list has to correct it before calling this. The label shows the file's name alone
// and the hint its full path.
void TfrmDbConnection::UpdateHeader() {
  FFileLabel->setText(QStringLiteral("Plik: ") + (FFileName.isEmpty() ? QStringLiteral("(nie wskazano)")
                                                                      : QFileInfo(FFileName).fileName()));
  FFileLabel->setToolTip(FFileName);
  FDefaultLabel->setText(QStringLiteral("Domyślne: ") +
                         (FDefaultIndex >= 0 ? FItems[FDefaultIndex].Name : QStringLiteral("(brak)")));
}

// ---------------------------------------------------------------------------
// The editors

QString TfrmDbConnection::ProviderText() const { return FProviderCombo->currentText(); }

void TfrmDbConnection::ShowSelected() {
  {
    // Each setter below emits a change signal. Without the flag the first one would run
    // StoreEditors while the other editors still hold the previous connection, and those values
    // would land in the item being shown.
    FUpdating = true;
    const auto done = qScopeGuard([this] { FUpdating = false; });
    const TDbConnectionParams p = FSelectedIndex >= 0 ? FItems[FSelectedIndex] : TDbConnectionParams();
    FNameEdit->setText(p.Name);
    int i = FProviderCombo->findText(p.Provider);
    // A provider the program does not offer is added to the combo rather than dropped. Otherwise
    // the combo would show nothing and the next StoreEditors would erase it from the connection.
    if (i < 0 && !p.Provider.isEmpty()) {
      FProviderCombo->addItem(p.Provider);
      i = FProviderCombo->count() - 1;
    }
    FProviderCombo->setCurrentIndex(i);
    // The drop-down's items came from a search made for another connection. clear() empties the
    // text as well, so the text has to be set after it.
    FServerCombo->clear();
    FServerCombo->setEditText(p.Server);
    FPortEdit->setValue(p.Port);
    FDatabaseCombo->clear();
    FDatabaseCombo->setEditText(p.Database);
    FUserEdit->setText(p.UserName);
    // A stored password stays in the list: the field shows only that there is
    // one.
    FPasswordEdit->clear();
    FPasswordEdit->setPlaceholderText(p.Password.isEmpty() ? QString() : StoredPasswordPlaceholder);
    // The flag starts anew for each connection shown; left on, it would make StoreEditors replace
    // the stored password with the empty field.
    FPasswordTyped = false;
    FWindowsAuthCheck->setChecked(p.WindowsAuthentication);
    FOptionsMemo->setPlainText(p.SpecificOptions);
  }
  // Runs after the editors are filled, because it takes the provider and the Windows login check
  // from them.
  UpdateControls();
}

// Writes the editors into the selected item, and does nothing while the editors are being filled
// or nothing is selected. It is cheap and repeatable, so methods that read FItems for the user's
// current input call it first.
void TfrmDbConnection::StoreEditors() {
  if (FUpdating || FSelectedIndex < 0)
    return;
  // Starts from the stored item, so anything that has no editor, or an untouched password, keeps
  // its value.
  TDbConnectionParams p = FItems[FSelectedIndex];
  p.Name = TrimText(FNameEdit->text());
  p.Provider = ProviderText();
  p.Server = TrimText(FServerCombo->currentText());
  p.Port = FPortEdit->value();
  p.Database = TrimText(FDatabaseCombo->currentText());
  p.UserName = TrimText(FUserEdit->text());
  // The password is taken only if the user typed one, and unlike the other texts it is not
  // trimmed, since spaces may belong to it.
  if (FPasswordTyped)
    p.Password = FPasswordEdit->text();
  // The check box keeps its state when a change of provider hides it. Asking the provider as well
  // prevents a hidden tick from being stored, which is why p.Provider has to be set before this
  // line.
  p.WindowsAuthentication =
      FWindowsAuthCheck->isChecked() && TdmDatabase::SupportsWindowsAuthentication(p.Provider);
  p.SpecificOptions = TrimText(FOptionsMemo->toPlainText());
  FItems[FSelectedIndex] = p;
}

// The common handler of the editors: stores the change at once and refreshes the list row and the
// header. A change of provider or login method also drops the database names loaded under the
// previous setting.
void TfrmDbConnection::EditorChange(QObject* ASender) {
  if (FUpdating || FSelectedIndex < 0)
    return;
  StoreEditors();
  {
    // FillRow writes to the grid, and the flag makes ListRowChanged ignore what that may set off.
    FUpdating = true;
    const auto done = qScopeGuard([this] { FUpdating = false; });
    FillRow(FSelectedIndex);
  }
  UpdateHeader();
  if (ASender == FProviderCombo) {
    NewRequest();
    FServerCombo->clear();
    FServerCombo->setEditText(FItems[FSelectedIndex].Server);
  }
  if (ASender == FProviderCombo || ASender == FWindowsAuthCheck) {
    FUpdating = true;
    // clear() also empties the combo's text. With the flag off, that would reach EditorChange and
    // store an empty database name before the stored one is put back.
    const auto done = qScopeGuard([this] { FUpdating = false; });
    FDatabaseCombo->clear();
    FDatabaseCombo->setEditText(FItems[FSelectedIndex].Database);
  }
  if (ASender == FProviderCombo || ASender == FWindowsAuthCheck)
    UpdateControls();
}

// Tells whether a control is meant to be shown, even when the window is not on screen or its tab
// is not the current one. isHidden reports only an explicit hiding, unlike isVisible, which
// depends on the parents too.
bool TfrmDbConnection::IsControlShown(QWidget* AControl) const {
  const TAppLayoutItem* item = FindLayoutItem(AControl);
  return item ? item->Visible() : !AControl->isHidden();
}

// Derives the state of the controls from the selection, the provider, the Windows login check, a
// running server search and FBackupFunc. Whatever changes one of these has to call it afterwards.
void TfrmDbConnection::UpdateControls() {
  const bool selected = FSelectedIndex >= 0;
  const QString provider = ProviderText();
  SetControlEnabled(FDeleteButton, selected);
  SetControlEnabled(FTestButton, selected);
  SetControlEnabled(FDefaultButton, selected && FSelectedIndex != FDefaultIndex);
  for (QWidget* w : std::initializer_list<QWidget*>{FNameEdit, FProviderCombo, FServerCombo, FPortEdit,
                                                    FDatabaseCombo, FFileButton, FWindowsAuthCheck, FUserEdit,
                                                    FPasswordEdit, FShowPasswordCheck, FOptionsMemo})
    SetControlEnabled(w, selected);
  // Off while a search runs, so ApplyServerList has to clear FSearchingServers before it calls
  // this method.
  SetControlEnabled(FSearchButton,
                    selected && !FSearchingServers && TdmDatabase::SupportsServerList(provider));
  const bool sqlServer = TDbMaintenance::IsSqlServer(provider);
  SetControlVisible(FInstallButton, SameText(provider, QStringLiteral("SQL Server")));
  SetControlEnabled(FInstallButton, selected);
  SetControlVisible(FCreateButton, sqlServer);
  SetControlEnabled(FCreateButton, selected);
  SetControlVisible(FBackupButton, sqlServer && static_cast<bool>(FBackupFunc));
  SetControlEnabled(FBackupButton, selected);
  FCreateButton->setToolTip(QStringLiteral("Utwórz bazę danych programu (%1) na serwerze SQL Server")
                                .arg(TDbMaintenance::DefaultDatabaseName()));
  const bool windowsAuth = TdmDatabase::SupportsWindowsAuthentication(provider);
  SetControlVisible(FWindowsAuthCheck, windowsAuth);
  // A ticked check box counts only where the provider supports Windows login, because the tick may
  // remain on a hidden box. The loop below must follow the general one above, which has enabled
  // these three fields for any selection.
  const bool credentials = selected && !(windowsAuth && FWindowsAuthCheck->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{FUserEdit, FPasswordEdit, FShowPasswordCheck})
    SetControlEnabled(w, credentials);
  // Only what the provider uses: a database file has no server, port or
  // login, and SQLite's file no password either.
  const bool file = TdmDatabase::IsFileProvider(provider);
  for (QWidget* w : std::initializer_list<QWidget*>{FServerCombo, FSearchButton, FPortEdit, FUserEdit})
    SetControlVisible(w, !file);
  const bool password = !SameText(provider, u"SQLite");
  for (QWidget* w : std::initializer_list<QWidget*>{FPasswordEdit, FShowPasswordCheck})
    SetControlVisible(w, password);
}

void TfrmDbConnection::ShowInvalid(QWidget* AEditor, const QString& AMessage) {
  // The editors passed here stand on the first tab, which must be in front before one of them can
  // take the focus.
  FTabs->SelectPage(0);
  if (isVisible())
    FocusControl(AEditor);
  SetStatus(AMessage, true);
}

// Checks the items in order and stops at the first bad one, which it selects so that the user
// lands on the field to correct. Providers are checked only after the name is found to be in
// order.
bool TfrmDbConnection::ValidateConnections() {
  StoreEditors();
  for (int i = 0; i < FItems.size(); ++i) {
    const TDbConnectionParams p = FItems[i];
    QString message;
    QWidget* editor = FNameEdit;
    if (TrimText(p.Name).isEmpty()) {
      message = QStringLiteral("Połączenie nr %1: podaj nazwę.").arg(i + 1);
    } else if (p.Name.contains(u'[') || p.Name.contains(u']')) {
      message = QStringLiteral("Nazwa \"%1\" nie może zawierać znaków [ ].").arg(p.Name);
    } else {
      // Only earlier items are compared, so of two equal names the later is reported: with the
      // same name at indices 0 and 2, index 0 passes and the message appears at index 2.
      for (int j = 0; j < i && message.isEmpty(); ++j)
        if (QString::localeAwareCompare(FItems[j].Name.toLower(), p.Name.toLower()) == 0)
          message = QStringLiteral("Nazwa \"%1\" jest użyta więcej niż raz.").arg(p.Name);
      if (message.isEmpty() && p.Provider.isEmpty()) {
        message = QStringLiteral("Połączenie \"%1\": wybierz typ bazy danych.").arg(p.Name);
        editor = FProviderCombo;
      }
    }
    if (!message.isEmpty()) {
      // Comes before ShowInvalid, because a change of selection goes through NewRequest, which may
      // clear the status.
      SelectConnection(i);
      ShowInvalid(editor, message);
      return false;
    }
  }
  return true;
}

// Writes the list to the file and returns true only when that succeeded. The steps that can
// refuse, the administrator check, validation and the offer to create missing SQLite files, come
// before the file is touched.
bool TfrmDbConnection::Save() {
  if (FFileName.isEmpty()) {
    SetStatus(QStringLiteral("Nie wskazano pliku połączeń."), true);
    return false;
  }
  if (!AdministratorAllows() || !ValidateConnections())
    return false;
  QStringList created;
  for (const TDbConnectionParams& p : std::as_const(FItems)) {
    QString error;
    // Declining a new file does not stop the save: the connection is kept with its path as
    // entered. Only a failed attempt to create the file does.
    if (!OfferNewDatabase(p, created, error)) {
      SetStatus(error, true);
      return false;
    }
  }
  try {
    TDbConnectionConfig config;
    for (const TDbConnectionParams& p : FItems)
      config.AddOrUpdate(p);
    config.SetDefaultName(FDefaultIndex >= 0 ? FItems[FDefaultIndex].Name : QString());
    // A file that could not be read is kept beside under a name of its own
    // rather than written over: it may hold connections worth recovering.
    if (FFileUnreadable && QFileInfo::exists(FFileName)) {
      const QString aside = FFileName + QStringLiteral(".nieodczytany-") +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
      // QFile::rename does not replace an existing file and returns false instead. The exception
      // then skips the write, so the unreadable file stays where it was.
      if (!QFile::rename(FFileName, aside))
        throw EDbConnectionConfig(
            QStringLiteral("nie można odłożyć nieodczytanego pliku jako %1.").arg(aside));
    }
    // Cleared once the old file is out of the way, so that another Save from this window does not
    // move a newly written file aside.
    FFileUnreadable = false;
    config.SaveToFile(FFileName);
  } catch (const std::exception& e) {
    SetStatus(QStringLiteral("Nie można zapisać pliku połączeń: ") + ExceptionMessage(e), true);
    return false;
  }
  created.append(QStringLiteral("Zapisano połączenia: %1.").arg(FItems.size()));
  SetStatus(created.join(u' '), false);
  return true;
}

// Stores the editors first, so the caller gets what is on screen even before Save. value() answers
// an index outside the list with an empty connection.
TDbConnectionParams TfrmDbConnection::Connections(int AIndex) {
  StoreEditors();
  return FItems.value(AIndex);
}

// Tries the connection as it stands in the editors, without writing the connections file. On
// failure it adds one more question for SQL Server: whether only the database is missing, in which
// case the user is pointed to the button that creates it.
bool TfrmDbConnection::TestConnection() {
  StoreEditors();
  NewRequest();
  if (FSelectedIndex < 0) {
    SetStatus(QStringLiteral("Wybierz połączenie do sprawdzenia."), true);
    return false;
  }
  const TDbConnectionParams p = FItems[FSelectedIndex];
  if (p.Provider.isEmpty()) {
    ShowInvalid(FProviderCombo, QStringLiteral("Wybierz typ bazy danych."));
    return false;
  }
  // Opening a mistyped path would create an empty database there: a new
  // database is made only when the user asks for it.
  QStringList created;
  QString error;
  if (!OfferNewDatabase(p, created, error)) {
    SetStatus(error, true);
    return false;
  }
  // Reached after the user declined a new file, and also for an empty path, a folder or a link
  // without a target, none of which OfferNewDatabase treats as missing.
  if (TDbFileBackup::IsSqlite(p.Provider) && !QFileInfo(p.Database).isFile()) {
    SetStatus(QStringLiteral("Nie znaleziono pliku bazy danych %1.").arg(p.Database), true);
    return false;
  }
  SetStatus(QStringLiteral("Łączenie..."), false);
  bool connected = false;
  int code = 0;
  {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // The guard restores the cursor on each way out of the block, including an exception.
    const auto cursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    // The connection blocks this thread for as long as the login waits:
    // the status and the cursor reach the screen first.
    PaintNow();
    connected = FConnectFunc && FConnectFunc(p, error, code);
  }
  if (connected) {
    created.append(QStringLiteral("Połączenie \"%1\" działa poprawnie.").arg(p.Name));
    SetStatus(created.join(u' '), false);
    return true;
  }
  // Only a server that answered can say whether the database is there; one
  // that did not would make the user wait for a second login.
  const TSqlServerRefusal refusal = SqlServerRefusal(QString(), code);
  // A refused login counts as not reached here, although the server did answer: asking about the
  // database would log in with the same details.
  const bool reached = refusal != TSqlServerRefusal::NotReached &&
                       refusal != TSqlServerRefusal::UnknownHost &&
                       refusal != TSqlServerRefusal::LoginRefused;
  bool exists = true;
  QString message;
  // DatabaseExists returns whether the question could be answered, and the answer itself is in
  // exists. Only a clear "no" gives the special message; otherwise the error of the first attempt
  // is shown, and message is not used.
  if (TDbMaintenance::IsSqlServer(p.Provider) && !p.Server.isEmpty() && !p.Database.isEmpty() && reached &&
      TDbMaintenance::DatabaseExists(p, p.Database, exists, message) && !exists)
    SetStatus(QStringLiteral("Baza %1 nie istnieje na serwerze %2 - kliknij "
                             "„Utwórz bazę”, aby ją "
                             "założyć.")
                  .arg(p.Database, p.Server),
              true);
  else
    SetStatus(QStringLiteral("Nie udało się połączyć: ") + error, true);
  return false;
}

// Brings the window up to date without returning to the event loop. Pending layout requests go
// first, so that a new status text has its place; repaint then draws at once, and sync passes the
// drawing on to the window system.
void TfrmDbConnection::PaintNow() {
  if (!isVisible())
    return;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  repaint();
  QGuiApplication::sync();
}

void TfrmDbConnection::ScaleChanged() {
  if (FLoadingScale || FScaleCombo->currentIndex() < 0)
    return;
  try {
    // The combo's index is used directly as the index into WindowScaleTable, so its items must
    // stand in the table's order.
    SetWindowScale(WindowScaleTable[static_cast<size_t>(FScaleCombo->currentIndex())], true);
    SetStatus(QStringLiteral("Wielkość okien: %1.").arg(FormatWindowScale(WindowScale())), false);
  } catch (const std::exception& e) {
    SetStatus(QStringLiteral("Nie udało się zapisać wielkości okien: ") + ExceptionMessage(e), true);
  }
}

void TfrmDbConnection::ChooseFile() {
  QFileDialog dialog(this, QStringLiteral("Wybierz plik bazy danych"));
  dialog.setNameFilters({QStringLiteral("Pliki baz danych (*.sdf *.db *.db3 *.sqlite *.fdb *.gdb *.ib "
                                        "*.mdb *.accdb *.dbf)"),
                         QStringLiteral("Wszystkie pliki (*)")});
  // AnyFile also accepts a name that does not exist yet. For SQLite, such a path leads to the
  // offer of a new database when the connection is tested or saved.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;
  // No explicit store is needed: the change of text reaches EditorChange, which writes the path
  // into the selected item.
  FDatabaseCombo->setEditText(dialog.selectedFiles().first());
}

// ---------------------------------------------------------------------------
// Server tools

TDbConnectionParams TfrmDbConnection::SelectedParams() {
  // Without a selection the result is an empty connection, so callers test FSelectedIndex as well
  // before they rely on it.
  StoreEditors();
  return FSelectedIndex >= 0 ? FItems[FSelectedIndex] : TDbConnectionParams();
}

void TfrmDbConnection::FindServers() {
  if (FSearchingServers)
    return;
  const TDbConnectionParams p = SelectedParams();
  if (FSelectedIndex < 0 || p.Provider.isEmpty()) {
    SetStatus(QStringLiteral("Wybierz typ bazy danych, aby wyszukać serwery."), true);
    return;
  }
  if (!TdmDatabase::SupportsServerList(p.Provider)) {
    SetStatus(QStringLiteral("Typ bazy \"%1\" nie obsługuje wyszukiwania serwerów.").arg(p.Provider), true);
    return;
  }
  // Set before UpdateControls, which disables the search button by it. ApplyServerList clears it
  // when the job reports back, so only one search runs at a time.
  FSearchingServers = true;
  UpdateControls();
  SetStatus(QStringLiteral("Wyszukiwanie serwerów (%1)...").arg(p.Provider), false);
  StartBackgroundList(blServers, p);
}

// Starts reading the database names of the selected connection's server. One reading runs at a
// time; a call made during it is ignored, and ApplyDatabaseList ends that state.
void TfrmDbConnection::LoadDatabases() {
  if (FLoadingDatabases)
    return;
  const TDbConnectionParams p = SelectedParams();
  if (FSelectedIndex < 0 || !TdmDatabase::SupportsDatabaseList(p.Provider)) {
    SetStatus(QStringLiteral("Dla typu bazy \"%1\" nie można pobrać listy baz danych.").arg(p.Provider),
              true);
    return;
  }
  if (p.Server.isEmpty()) {
    SetStatus(QStringLiteral("Wybierz serwer, aby pobrać listę baz danych."), true);
    return;
  }
  FLoadingDatabases = true;
  SetStatus(QStringLiteral("Pobieranie listy baz danych z serwera %1...").arg(p.Server), false);
  StartBackgroundList(blDatabases, p);
}

void TfrmDbConnection::ServerCommitted() {
  if (FUpdating || FSelectedIndex < 0)
    return;
  StoreEditors();
  {
    // The names in the drop-down came from the earlier server and are dropped, while the text the
    // user has in the field stays. The flag keeps the moment of empty text from being stored.
    FUpdating = true;
    const auto done = qScopeGuard([this] { FUpdating = false; });
    const QString text = FDatabaseCombo->currentText();
    FDatabaseCombo->clear();
    FDatabaseCombo->setEditText(text);
  }
  if (!TrimText(FServerCombo->currentText()).isEmpty() && TdmDatabase::SupportsDatabaseList(ProviderText()))
    LoadDatabases();
}

void TfrmDbConnection::DatabaseDropDown() {
  // Names already loaded are reused. If the server gave none, the list is still empty and the next
  // opening asks again.
  if (FDatabaseCombo->count() > 0 || FLoadingDatabases)
    return;
  if (!TrimText(FServerCombo->currentText()).isEmpty() && TdmDatabase::SupportsDatabaseList(ProviderText()))
    LoadDatabases();
}

// Runs one query off the window's thread. The job works on copies of the parameters, the request
// number and the row, touches no control, and hands its result to the Apply... method through
// APost.
void TfrmDbConnection::StartBackgroundList(TBackgroundList AKind, const TDbConnectionParams& AParams) {
  // Each start takes a new number, so a database list requested earlier no longer matches when it
  // arrives. This also happens when the new job is a search for servers.
  const int request = ++FRequest;
  const int row = FSelectedIndex;
  TAppBackgroundJobs::Start(FSearchToken, [this, AKind, AParams, request, row](const TAppJobPost& APost) {
    QStringList list;
    QString error;
    bool success = false;
    // An exception becomes an ordinary failure, so the result is still posted. Otherwise the busy
    // flag would stay set and block further searches or readings.
    try {
      success = AKind == blDatabases ? TdmDatabase::GetDatabaseList(AParams, list, error)
                                     : TdmDatabase::GetServerList(AParams.Provider, list, error);
    } catch (const std::exception& e) {
      error = ExceptionMessage(e);
    }
    // Runs only while the window is there.
    APost([this, AKind, AParams, request, row, list, success, error] {
      if (AKind == blServers)
        ApplyServerList(AParams.Provider, list, success, error);
      else
        ApplyDatabaseList(request, row, AParams, list, success, error);
    });
  });
}

void TfrmDbConnection::ApplyServerList(const QString& AProvider, const QStringList& AList, bool ASuccess,
                                       const QString& AError) {
  // Cleared before any return, as the search is over whatever its outcome.
  FSearchingServers = false;
  UpdateControls();
  if (!ASuccess) {
    SetStatus(AError, true);
    return;
  }
  // Servers depend only on the provider, so request and row are not compared: the list is still
  // good if the user moved to another connection of the same type, and useless if the type shown
  // is different.
  if (!SameText(AProvider, ProviderText())) {
    SetStatus(
        QStringLiteral("Wyszukiwanie serwerów (%1) zakończone, ale wybrano inny typ bazy.").arg(AProvider),
        false);
    return;
  }
  {
    // The text is put back after the items are replaced, because clearing and adding items change
    // it. The flag keeps those steps from being stored as the user's input.
    FUpdating = true;
    const auto done = qScopeGuard([this] { FUpdating = false; });
    const QString text = FServerCombo->currentText();
    FServerCombo->clear();
    FServerCombo->addItems(AList);
    FServerCombo->setEditText(text);
  }
  if (AList.isEmpty()) {
    SetStatus(QStringLiteral("Nie znaleziono serwerów (%1) w sieci.").arg(AProvider), true);
    return;
  }
  SetStatus(QStringLiteral("Znalezione serwery (%1): %2 - wybierz z listy pola Serwer.")
                .arg(AProvider)
                .arg(AList.size()),
            false);
  // The list opens by itself only where the combo can be seen, not when another tab is in front or
  // the combo is hidden for the provider.
  if (isVisible() && FServerCombo->isVisible())
    FServerCombo->showPopup();
}

void TfrmDbConnection::ApplyDatabaseList(int ARequest, int ARow, const TDbConnectionParams& AParams,
                                         const QStringList& AList, bool ASuccess, const QString& AError) {
  // Has to come before the checks below. A result that is dropped still ends the reading, and with
  // the flag left on LoadDatabases would refuse each later call.
  FLoadingDatabases = false;
  // An outdated result is dropped silently, even an error, since the status may already speak of
  // another connection.
  if (ARequest != FRequest || ARow != FSelectedIndex)
    return;
  if (!ASuccess) {
    SetStatus(AError, true);
    return;
  }
  // Typing another server does not raise FRequest, so the fields are compared too. If the reading
  // began for server A and the field now says B, the names of A are not offered.
  if (!SameText(AParams.Provider, ProviderText()) || AParams.Server != TrimText(FServerCombo->currentText()))
    return;
  {
    FUpdating = true;
    const auto done = qScopeGuard([this] { FUpdating = false; });
    const QString text = FDatabaseCombo->currentText();
    FDatabaseCombo->clear();
    FDatabaseCombo->addItems(AList);
    FDatabaseCombo->setEditText(text);
  }
  if (AList.isEmpty()) {
    SetStatus(
        QStringLiteral("Na serwerze %1 nie ma baz danych dostępnych dla użytkownika.").arg(AParams.Server),
        true);
    return;
  }
  SetStatus(QStringLiteral("Bazy danych na serwerze %1: %2 - wybierz z listy pola Baza danych.")
                .arg(AParams.Server)
                .arg(AList.size()),
            false);
  // Does not open while the server's drop-down is open, since the user may be choosing there and a
  // second popup would get in the way.
  if (isVisible() && FDatabaseCombo->isVisible() && !FServerCombo->view()->isVisible())
    FDatabaseCombo->showPopup();
}

// CreateDatabase makes this name and puts it into the connection, whatever the database field held
// before.
QString TfrmDbConnection::NewDatabaseName() const { return TDbMaintenance::DefaultDatabaseName(); }

// Returns true also when the database was there already: it is then only selected in the
// connection and left unchanged on the server.
bool TfrmDbConnection::CreateDatabase() {
  if (!AdministratorAllows())
    return false;
  const TDbConnectionParams p = SelectedParams();
  if (FSelectedIndex < 0 || !TDbMaintenance::IsSqlServer(p.Provider)) {
    SetStatus(QStringLiteral("Wybierz połączenie z typem bazy SQL Server, aby "
                             "utworzyć bazę danych."),
              true);
    return false;
  }
  if (p.Server.isEmpty()) {
    SetStatus(QStringLiteral("Podaj serwer, na którym ma powstać baza danych."), true);
    return false;
  }
  const QString name = NewDatabaseName();
  QString message;
  if (!TDbMaintenance::ValidateDatabaseName(name, message)) {
    ShowInvalid(FDatabaseCombo, message);
    return false;
  }
  SetStatus(QStringLiteral("Tworzenie bazy %1 na serwerze %2...").arg(name, p.Server), false);
  bool exists = false;
  {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const auto cursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    // Returning false means the server could not be asked, which ends the attempt; creating is
    // tried only after a definite answer that the name is free.
    if (!TDbMaintenance::DatabaseExists(p, name, exists, message)) {
      SetStatus(message, true);
      return false;
    }
    if (!exists && !TDbMaintenance::CreateDatabase(p, name, message)) {
      SetStatus(message, true);
      return false;
    }
  }
  {
    FUpdating = true;
    const auto done = qScopeGuard([this] { FUpdating = false; });
    FDatabaseCombo->clear();
    FDatabaseCombo->setEditText(name);
  }
  // StoreEditors does nothing while FUpdating is on, so the new name has to be stored here, after
  // the block has ended.
  StoreEditors();
  FillRow(FSelectedIndex);
  if (exists)
    SetStatus(
        QStringLiteral("Baza %1 już istnieje na serwerze %2 - wybrano ją w połączeniu.").arg(name, p.Server),
        false);
  else
    SetStatus(QStringLiteral("Utworzono bazę %1 (sortowanie %2). Tabele program utworzy przy "
                             "pierwszym połączeniu.")
                  .arg(name, QStringLiteral("Polish_CI_AS")),
              false);
  return true;
}

void TfrmDbConnection::InstallSqlServer() {
  if (!FInstallFunc || !AdministratorAllows())
    return;
  if (FSelectedIndex < 0 || !SameText(ProviderText(), QStringLiteral("SQL Server"))) {
    SetStatus(QStringLiteral("Wybierz połączenie z typem bazy SQL Server, aby zainstalować serwer."), true);
    return;
  }
  // Starts empty and is filled by the setup. On failure a message goes to the status, and an empty
  // message leaves the status as it was.
  TDbConnectionParams params;
  QString message;
  if (FInstallFunc(params, message))
    ApplyInstalledServer(params, message);
  else if (!message.isEmpty())
    SetStatus(message, true);
}

void TfrmDbConnection::ApplyInstalledServer(const TDbConnectionParams& AParams, const QString& AMessage) {
  if (FSelectedIndex < 0 || FSelectedIndex >= FItems.size())
    return;
  // Keeps edits still in the fields before the copy is taken. The name and the database stay as
  // the user had them; only the access to the server is replaced.
  StoreEditors();
  TDbConnectionParams p = FItems[FSelectedIndex];
  p.Provider = AParams.Provider;
  p.Server = AParams.Server;
  p.Port = AParams.Port;
  p.UserName = AParams.UserName;
  p.Password = AParams.Password;
  p.WindowsAuthentication = false;
  p.SpecificOptions = AddDirectProviderOption(p.SpecificOptions);
  FItems[FSelectedIndex] = p;
  // The editors still show the old server and login, and the next StoreEditors would write them
  // back over the new values.
  ShowSelected();
  UpdateHeader();
  SetStatus(AMessage, false);
}

// The backup button is shown only when this function is set, so the controls are brought up to
// date here.
void TfrmDbConnection::SetBackupFunc(TDbConnectionBackupFunc AFunc) {
  FBackupFunc = std::move(AFunc);
  UpdateControls();
}

void TfrmDbConnection::SetAdministratorCheck(TAdministratorCheck ACheck) {
  FAdministratorCheck = std::move(ACheck);
}

// Asks the check and shows its reason in the status when it refuses, so callers simply return.
// Save, CreateDatabase, InstallSqlServer and OpenBackup ask here first; testing and searching do
// not.
bool TfrmDbConnection::AdministratorAllows() {
  QString reason;
  if (FAdministratorCheck.Allows(reason))
    return true;
  SetStatus(reason, true);
  return false;
}

// Remembers the connection the program itself works on. Until this is called, OpenBackup compares
// with nothing.
void TfrmDbConnection::SetProgramConnection(const TDbConnectionParams& AParams) {
  FHasProgramConnection = true;
  FProgramConnection = AParams;
}

namespace {

// The instance a connection's server text reaches: "[tcp:]host[\instance][,port]",
// with every name of this computer as one host.
struct TEndpoint {
  QString Host, Instance;
  int Port = 0;
  // Compares the three fields exactly, case included, so EndpointOf has to bring both sides to one
  // form first.
  bool operator==(const TEndpoint&) const = default;
};

// Brings a server text to a comparable form. For "tcp:localhost\main,1500" the prefix goes, the
// comma gives port 1500, the backslash gives instance "MAIN", and the host "localhost" becomes
// ".".
TEndpoint EndpointOf(const TDbConnectionParams& AParams) {
  QString server = TrimText(AParams.Server);
  if (server.startsWith(QStringLiteral("tcp:"), Qt::CaseInsensitive))
    server.remove(0, 4);
  TEndpoint endpoint;
  endpoint.Port = AParams.Port;
  const qsizetype comma = server.indexOf(u',');
  if (comma >= 0) {
    bool ok = false;
    const int port = TrimText(server.mid(comma + 1)).toInt(&ok);
    // A port in the text wins over the connection's own port field; one that is not a number is
    // ignored and the field's value stays.
    if (ok)
      endpoint.Port = port;
    // The port is cut off before the backslash is looked for, otherwise it would end up in the
    // instance's name.
    server.truncate(comma);
  }
  const qsizetype slash = server.indexOf(u'\\');
  if (slash >= 0) {
    endpoint.Instance = TrimText(server.mid(slash + 1)).toUpper();
    server.truncate(slash);
  }
  endpoint.Host = TrimText(server).toLower();
  const QStringList local = {QString(),
                             QStringLiteral("."),
                             QStringLiteral("(local)"),
                             QStringLiteral("localhost"),
                             QStringLiteral("127.0.0.1"),
                             QStringLiteral("::1"),
                             QStringLiteral("[::1]"),
                             QSysInfo::machineHostName().toLower()};
  if (local.contains(endpoint.Host))
    endpoint.Host = QStringLiteral(".");
  // A server text without an instance means the default instance, which SQL Server calls
  // MSSQLSERVER and which listens on port 1433 by default. So "." and ".,1433" compare as equal. A
  // named instance without a port keeps 0, as its port cannot be told from the text.
  if (endpoint.Instance.isEmpty())
    endpoint.Instance = QStringLiteral("MSSQLSERVER");
  if (endpoint.Port == 0 && endpoint.Instance == u"MSSQLSERVER")
    endpoint.Port = 1433;
  return endpoint;
}

// True unless the two surely reach different databases: "localhost", "."
// and this computer's name reach one instance, and texts that differ are
// settled by the names the servers give themselves; a server that cannot
// be asked may be the program's own.
bool MayBeSameDatabase(const TDbConnectionParams& A, const TDbConnectionParams& B) {
  // The comparisons that need no server come first. A different provider or database name settles
  // the matter, and equal endpoints do so too, without a login to either server.
  if (!SameText(A.Provider, B.Provider) || !SameText(TrimText(A.Database), TrimText(B.Database)))
    return false;
  if (EndpointOf(A) == EndpointOf(B))
    return true;
  QString nameA, nameB, message;
  // Two texts can still name one server, for instance an alias and its real name, so both are
  // asked. No answer counts as "may be the same", which makes OpenBackup refuse rather than take a
  // chance.
  if (!TDbMaintenance::ServerName(A, nameA, message) || !TDbMaintenance::ServerName(B, nameB, message))
    return true;
  return SameText(nameA, nameB);
}

} // namespace

void TfrmDbConnection::OpenBackup() {
  const TDbConnectionParams p = SelectedParams();
  // The window reads the server's backup history as it opens.
  if (!FBackupFunc || !AdministratorAllows())
    return;
  if (FSelectedIndex < 0 || !TDbMaintenance::IsSqlServer(p.Provider)) {
    SetStatus(QStringLiteral("Kopia i odtworzenie są dostępne dla połączenia z "
                             "bazą SQL Server."),
              true);
    return;
  }
  if (p.Database.isEmpty()) {
    ShowInvalid(FDatabaseCombo, QStringLiteral("Wybierz bazę danych, aby wykonać kopię lub odtworzenie."));
    return;
  }
  // A restore must not replace the database the program is using from this window, so the user is
  // sent to the main window's command. It comes after the cheaper checks because it may have to
  // ask both servers.
  if (FHasProgramConnection && MayBeSameDatabase(p, FProgramConnection)) {
    SetStatus(QStringLiteral("Z bazą %1 pracuje program - jej kopię i "
                             "odtworzenie wykonaj poleceniem "
                             "„Kopia bazy” w oknie głównym.")
                  .arg(p.Database),
              true);
    return;
  }
  // True is taken to mean that a database was restored, hence the request to restart; false leaves
  // the status unchanged.
  if (FBackupFunc(p))
    SetStatus(QStringLiteral("Odtworzono bazę %1. Uruchom program ponownie, aby połączyć się z "
                             "odtworzoną bazą.")
                  .arg(p.Database),
              false);
}
