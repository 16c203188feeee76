#pragma once
// Where the user meets the maker's message feed: the message window (list
// with quick search, date and unread filters, the message as a page, read
// marks, printing, download on request) and the notifier behind the ribbon
// button "Wiadomości (n)", which downloads in the background every few
// hours and opens an important unread message once per run and user.
// Everything here runs on the UI thread.

#include "uAppCodeForm.h"
#include "uAppMessageDownload.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTextBrowser>
#include <QTextDocument>

#include <functional>
#include <memory>

class QAction;
class QTimer;
class TAppDateRangeFilter;
class TAppRibbon;
class TAppRibbonGroup;

// Prints a message page; the default offers the print dialog. Tests replace it.
extern std::function<void(QTextDocument* ADocument, QWidget* AParent)> AppMessagePrintHook;

// The document of a message page, on screen and on paper: nothing is loaded
// from outside the page (no files, no images of other places).
class TAppMessageDocument : public QTextDocument {
  Q_OBJECT
public:
  using QTextDocument::QTextDocument;

protected:
  QVariant loadResource(int AType, const QUrl& AName) override;
};

// The message page: no scripts, and nothing is loaded from outside the page.
class TAppMessageBrowser : public QTextBrowser {
  Q_OBJECT
public:
  explicit TAppMessageBrowser(QWidget* AParent);
  QVariant loadResource(int AType, const QUrl& AName) override;
  // Shows a page made by MessagePageHtml in the browser's palette and font,
  // again whenever they change (appearance, window scale).
  void SetPage(const QString& AHtml);
  TAppMessagePageLook Look() const;

protected:
  void changeEvent(QEvent* AEvent) override;

private:
  QString FPage;
  bool FHasPage = false;
  void ShowPage();
};

class TfrmAppMessages : public TAppCodeForm {
  Q_OBJECT
public:
  static constexpr int SearchDelayMs = 400;

  // Opens the window modally; false when it could not be opened (logged and shown).
  static bool Execute(const TAppMessageSettings& ASettings, int AMessageId, std::function<void()> AOnChanged);

  // The callback already hears of the first message marked read.
  TfrmAppMessages(QWidget* AOwner, const TAppMessageSettings& ASettings, int AMessageId,
                  std::function<void()> AOnChanged = {});
  ~TfrmAppMessages() override;

  TAppMessageFilter Filter() const;
  void LoadList(int AKeepId);
  void OpenMessage(int AId);
  void MarkUnread();
  void StartDownload();
  void Print();
  QWidget* InitialFocusControl() override;

  // For the tests and the feed's owner.
  int CurrentId() const { return FCurrent.Id; }
  const TAppMessage& Current() const { return FCurrent; }
  const QString& Html() const { return FHtml; }
  bool Downloading() const { return FDownloading; }
  TAppMessageBrowser* Browser() const { return FBrowser; }
  QLineEdit* SearchEdit() const { return FSearch; }
  QTimer* SearchTimer() const { return FSearchTimer; }
  QCheckBox* UnreadOnlyBox() const { return FUnreadOnly; }
  TAppDateRangeFilter* Dates() const { return FDates; }
  TAppGridView* View() const { return FView; }
  QPushButton *FDownloadButton = nullptr, *FUnreadButton = nullptr, *FPrintButton = nullptr,
              *FCloseButton = nullptr;
  std::function<void()> FOnChanged;

protected:
  void showEvent(QShowEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void BuildLayout();
  void ShowPage();
  void UpdateButtons();
  void SetRowState(int AId, bool ARead);
  void DownloadDone(const TAppMessageDownload& ADownload);
  void Changed();

  TAppMessageSettings FSettings;
  std::unique_ptr<TAppMessageRepository> FRepository;
  TAppMessages FMessages;
  TAppMessage FCurrent;
  QString FHtml;
  QLineEdit* FSearch = nullptr;
  QTimer* FSearchTimer = nullptr;
  TAppDateRangeFilter* FDates = nullptr;
  QCheckBox* FUnreadOnly = nullptr;
  TAppGridView* FView = nullptr;
  QWidget* FHost = nullptr;
  TAppMessageBrowser* FBrowser = nullptr;
  bool FPageLoaded = false;
  bool FDownloading = false;
  bool FListFailed = false;
  TAppJobTokenPtr FCancel;
  bool FLoading = false;
};

// Opens the message window: settings, message number (0: the newest), the
// change callback; true when the window opened.
using TAppMessagesWindowFunc = std::function<bool(const TAppMessageSettings& ASettings, int AMessageId,
                                                  std::function<void()> AOnChanged)>;

class TAppMessagesNotifier : public QObject {
  Q_OBJECT
public:
  static constexpr int CheckIntervalMs = 3600000;
  static constexpr int ImportantIntervalMs = 2000;
  static constexpr qint64 CheckDueMs = 4LL * 3600 * 1000;

  // The notifier and its button at the end of the group (both required).
  static TAppMessagesNotifier* Attach(TAppRibbon* ARibbon, TAppRibbonGroup* AGroup);
  ~TAppMessagesNotifier() override;

  // Starts or restarts the feed for the session's user; without a service
  // (address, token and key) the button stays hidden and nothing is downloaded.
  void Start(const TAppMessageSettings& ASettings);
  void RefreshUnread();
  void CheckInBackground(bool AForce);
  // Opens the pending important message when the program is idle: no modal
  // window or menu open, no command running, no press waiting for its
  // command; false otherwise.
  bool ShowImportantIfIdle();
  bool IsIdle() const;
  void ShowWindow(int AMessageId);
  QString ButtonCaption() const;

  QAction* Button() const { return FButton; }
  int Unread() const { return FUnread; }
  bool Checking() const { return FChecking; }
  int PendingImportant() const { return FPendingImportant; }
  const TAppMessageUpdateResult& LastResult() const { return FLastResult; }
  QTimer* CheckTimer() const { return FCheckTimer; }
  QTimer* ImportantTimer() const { return FImportantTimer; }
  TAppMessagesWindowFunc FExecuteWindow;
  // Set by the main window: true while one of its commands runs.
  std::function<bool()> FCommandRunning;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  explicit TAppMessagesNotifier(QObject* AOwner);
  std::unique_ptr<TAppMessageRepository> Repository();
  bool IsCheckDue(bool AForce, qint64& ASince);
  void FindPendingImportant(TAppMessageRepository& ARepository);
  void CheckDone(const TAppMessageDownload& ADownload);
  void RefreshButton();

  QPointer<QAction> FButton;
  TAppMessageSettings FSettings;
  bool FStarted = false;
  bool FEverStarted = false;
  bool FSchemaReady = false;
  bool FChecking = false;
  QDateTime FLastAttempt;
  int FUnread = 0;
  QList<int> FShown;
  int FPendingImportant = 0;
  TAppMessageUpdateResult FLastResult;
  TAppJobTokenPtr FCancel;
  QTimer* FCheckTimer = nullptr;
  QTimer* FImportantTimer = nullptr;
  // A mouse button or key went down and its command may not have run yet.
  bool FInputPending = false;
  QElapsedTimer FInputClock;
};
