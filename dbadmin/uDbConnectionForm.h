#pragma once
// The window in which the program's connection list file is edited by hand:
// the named connections, the default one and each provider's fields, the
// connection test, and the tools that work on the selected connection's
// server (server search and database list on workers, creating the program's
// database, the backup window). It works on a copy of the list and writes
// the file only on "Zapisz". It may open before anyone has logged in, so a
// stored password never reaches a widget.

#include "uAdministratorCheck.h"
#include "uAppBackgroundJob.h"
#include "uAppCodeForm.h"
#include "uDbConnectionConfig.h"

#include <QList>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QSpinBox;
class QTabWidget;

// The backup and restore window for a connection; true when a restore
// happened. The caller sets it only for a logged-in active administrator.
using TDbConnectionBackupFunc = std::function<bool(const TDbConnectionParams& AParams)>;
// The installation of a server: true with the ready connection, false with a
// message when it failed (empty when the window was only closed).
using TSqlServerInstallFunc = std::function<bool(TDbConnectionParams& AParams, QString& AMessage)>;
// The connection of "Testuj połączenie": true when it connected, else false
// with the reason and the engine's error number (0 when none).
using TDbConnectTestFunc =
    std::function<bool(const TDbConnectionParams& AParams, QString& AError, int& ACode)>;

enum TBackgroundList { blServers, blDatabases };

class TfrmDbConnection : public TAppCodeForm {
  Q_OBJECT
public:
  using TConfigureProc = std::function<void(TfrmDbConnection& AForm)>;

  explicit TfrmDbConnection(QWidget* AOwner = nullptr);
  ~TfrmDbConnection() override;

  // Opens the window modally on the file; true when the user saved. ACheck
  // is asked before every save and every server tool; AConfigure runs on the
  // window before it is shown.
  static bool Execute(const QString& AFileName, const TAdministratorCheck& ACheck,
                      const TConfigureProc& AConfigure = {});

  void LoadFromFile(const QString& AFileName);
  bool Save();
  bool TestConnection();
  void AddConnection();
  void AddSuggestedConnection();
  void DeleteConnection();
  void SetDefaultConnection();
  void SelectConnection(int AIndex);
  QString NewConnectionProvider() const;

  // Server tools.
  void FindServers();
  void LoadDatabases();
  QString NewDatabaseName() const;
  bool CreateDatabase();
  void OpenBackup();
  void InstallSqlServer();
  void ApplyInstalledServer(const TDbConnectionParams& AParams, const QString& AMessage);
  // The installation window; tests replace it.
  TSqlServerInstallFunc FInstallFunc;
  // A connection of its own for the test; tests replace it.
  TDbConnectTestFunc FConnectFunc;
  // Shows "Kopia..." for SQL Server connections when set.
  void SetBackupFunc(TDbConnectionBackupFunc AFunc);
  // The database the running program works on: its backup and restore go
  // only through the main window, which lets go of it and restarts.
  void SetProgramConnection(const TDbConnectionParams& AParams);
  // Asked before every save, database creation, backup window and server
  // installation; a refusal stops them. Refusing until given.
  void SetAdministratorCheck(TAdministratorCheck ACheck);

  TDbConnectionParams Connections(int AIndex);
  int ConnectionCount() const { return static_cast<int>(FItems.size()); }
  int SelectedIndex() const { return FSelectedIndex; }
  int DefaultIndex() const { return FDefaultIndex; }
  const QString& FileName() const { return FFileName; }
  bool IsSearchingServers() const { return FSearchingServers; }
  bool IsLoadingDatabases() const { return FLoadingDatabases; }

  // The editors, for the window's users and tests.
  QLineEdit* NameEdit() const { return FNameEdit; }
  QComboBox* ProviderCombo() const { return FProviderCombo; }
  QComboBox* ServerCombo() const { return FServerCombo; }
  QSpinBox* PortEdit() const { return FPortEdit; }
  QComboBox* DatabaseCombo() const { return FDatabaseCombo; }
  QCheckBox* WindowsAuthCheck() const { return FWindowsAuthCheck; }
  QLineEdit* UserEdit() const { return FUserEdit; }
  QLineEdit* PasswordEdit() const { return FPasswordEdit; }
  QCheckBox* ShowPasswordCheck() const { return FShowPasswordCheck; }
  QPlainTextEdit* OptionsMemo() const { return FOptionsMemo; }
  QComboBox* ScaleCombo() const { return FScaleCombo; }
  QPushButton* DeleteButton() const { return FDeleteButton; }
  QPushButton* DefaultButton() const { return FDefaultButton; }
  QPushButton* SearchButton() const { return FSearchButton; }
  QPushButton* InstallButton() const { return FInstallButton; }
  QPushButton* CreateDatabaseButton() const { return FCreateButton; }
  QPushButton* BackupButton() const { return FBackupButton; }
  QPushButton* TestButton() const { return FTestButton; }
  QPushButton* SaveButton() const { return FSaveButton; }
  QLabel* FileLabel() const { return FFileLabel; }
  QLabel* DefaultLabel() const { return FDefaultLabel; }
  TAppGridView* View() const { return FView; }

  // Whether a control is shown in the window's layout (also before the
  // window itself is shown).
  bool IsControlShown(QWidget* AControl) const;

private:
  void FillList();
  void FillRow(int ARow);
  void FocusSelectedRow();
  void UpdateHeader();
  void ShowSelected();
  void StoreEditors();
  void EditorChange(QObject* ASender);
  void UpdateControls();
  bool ValidateConnections();
  void ShowInvalid(QWidget* AEditor, const QString& AMessage);
  void ListRowChanged();
  void ScaleChanged();
  void ChooseFile();
  void ServerCommitted();
  void DatabaseDropDown();
  TDbConnectionParams SelectedParams();
  void StartBackgroundList(TBackgroundList AKind, const TDbConnectionParams& AParams);
  void ApplyServerList(const QString& AProvider, const QStringList& AList, bool ASuccess,
                       const QString& AError);
  void ApplyDatabaseList(int ARequest, int ARow, const TDbConnectionParams& AParams, const QStringList& AList,
                         bool ASuccess, const QString& AError);
  // The status answers the newest request about the shown connection.
  void NewRequest();
  QString UniqueName(const QString& ABase) const;
  QString ProviderText() const;
  bool AdministratorAllows();
  // The window as it is now on the screen, before the thread blocks.
  void PaintNow();

  QString FFileName;
  TAdministratorCheck FAdministratorCheck = TAdministratorCheck::Refusing();
  QList<TDbConnectionParams> FItems;
  int FDefaultIndex = -1;
  int FSelectedIndex = -1;
  bool FUpdating = false;
  bool FListUpdating = false;
  bool FLoadingScale = false;
  // The file could not be read: before it is written over it is moved aside.
  bool FFileUnreadable = false;
  QString FFileError;
  // The user typed into "Hasło:" since the connection was shown.
  bool FPasswordTyped = false;
  // Released when the window goes; late results of its lists are dropped.
  TAppJobTokenPtr FSearchToken;
  bool FSearchingServers = false;
  bool FLoadingDatabases = false;
  // Counts the requests the status answers: a test, a list, another
  // connection or provider shown. A list answering an older one is dropped.
  int FRequest = 0;
  TDbConnectionBackupFunc FBackupFunc;
  bool FHasProgramConnection = false;
  TDbConnectionParams FProgramConnection;

  QLabel* FFileLabel = nullptr;
  QLabel* FDefaultLabel = nullptr;
  TAppGridView* FView = nullptr;
  QPushButton* FAddButton = nullptr;
  QPushButton* FDeleteButton = nullptr;
  QPushButton* FDefaultButton = nullptr;
  TAppLayoutGroup* FTabs = nullptr;
  QLineEdit* FNameEdit = nullptr;
  QComboBox* FProviderCombo = nullptr;
  QComboBox* FServerCombo = nullptr;
  QPushButton* FSearchButton = nullptr;
  QPushButton* FInstallButton = nullptr;
  QSpinBox* FPortEdit = nullptr;
  QComboBox* FDatabaseCombo = nullptr;
  QPushButton* FFileButton = nullptr;
  QPushButton* FCreateButton = nullptr;
  QPushButton* FBackupButton = nullptr;
  QCheckBox* FWindowsAuthCheck = nullptr;
  QLineEdit* FUserEdit = nullptr;
  QLineEdit* FPasswordEdit = nullptr;
  QCheckBox* FShowPasswordCheck = nullptr;
  QPlainTextEdit* FOptionsMemo = nullptr;
  QPushButton* FTestButton = nullptr;
  QComboBox* FScaleCombo = nullptr;
  QPushButton* FSaveButton = nullptr;
  QPushButton* FCancelButton = nullptr;
};
