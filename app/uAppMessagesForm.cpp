/*
 * Shows the feed in a modal window and keeps it fresh from a notifier behind a ribbon button. In
 * the window LoadList fills the grid from the repository, OpenMessage reads the chosen message,
 * marks it read and builds its page, and ShowPage hands that page to the browser. The notifier's
 * timer leads through CheckInBackground to a download on another thread and back to CheckDone,
 * which stores the result and looks for an important message to open once the user is idle. Window
 * and notifier each release a cancel token when destroyed, so a late result is dropped.
 */
#include "uAppMessagesForm.h"

#include "uAppClock.h"
#include "uAppDateRange.h"
#include "uAppDateText.h"
#include "uAppDialog.h"
#include "uAppKeyTips.h"
#include "uAppRibbon.h"
#include "uAppShell.h"
#include "uAppStyle.h"
#include "uAppText.h"
#include "uAppWindowServices.h"
#include "uLogger.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

std::function<void(QTextDocument*, QWidget*)> AppMessagePrintHook = [](QTextDocument* ADocument,
                                                                       QWidget* AParent) {
  QPrinter printer;
  QPrintDialog dialog(&printer, AParent);
  if (dialog.exec() == QDialog::Accepted)
    ADocument->print(&printer);
};

namespace {

// The numbers are grid columns, so their order has to match the order in which BuildLayout adds
// the columns.
enum : int { colId, colDate, colTitle, colCategory, colPriority, colState };

const char* const Title = "Wiadomości";

QString StateText(bool ARead) { return ARead ? QStringLiteral("Przeczytana") : QStringLiteral("Nowa"); }

} // namespace

// ---------------------------------------------------------------------------
// The page

QVariant TAppMessageDocument::loadResource(int, const QUrl&) { return {}; }

// With both link options off, a click just sends anchorClicked, which the window handles. Left on,
// a link would replace the message or open past the window's check.
TAppMessageBrowser::TAppMessageBrowser(QWidget* AParent) : QTextBrowser(AParent) {
  setDocument(new TAppMessageDocument(this));
  setOpenLinks(false);
  setOpenExternalLinks(false);
  // Its frame shows when the page has the focus (the arrows scroll it).
  setFrameShape(QFrame::StyledPanel);
}

// Gives nothing for an image or style sheet a page names, so showing a message loads none. The
// document class answers the same way, which covers printing too.
QVariant TAppMessageBrowser::loadResource(int, const QUrl&) { return {}; }

// A font set in pixels has no point size, so it is converted: 16 pixels at 96 dots per inch give
// 16 * 72 / 96 = 12 points. With neither size, BodyPoints keeps its default.
TAppMessagePageLook TAppMessageBrowser::Look() const {
  TAppMessagePageLook look;
  const QFont current = font();
  if (current.pointSizeF() > 0)
    look.BodyPoints = current.pointSizeF();
  else if (current.pixelSize() > 0)
    look.BodyPoints = current.pixelSize() * 72.0 / std::max(1, logicalDpiY());
  const QPalette colours = palette();
  look.Dark = TAppStyle::IsDarkPalette(colours);
  // The light page keeps its designed colours; the dark one takes the palette's.
  if (look.Dark) {
    look.Text = colours.color(QPalette::Text);
    look.Back = colours.color(QPalette::Base);
    look.Link = colours.color(QPalette::Link);
  }
  return look;
}

void TAppMessageBrowser::SetPage(const QString& AHtml) {
  FPage = AHtml;
  FHasPage = true;
  ShowPage();
}

void TAppMessageBrowser::ShowPage() {
  if (FHasPage)
    setHtml(TAppMessageText::PageForScreen(FPage, Look()));
}

void TAppMessageBrowser::changeEvent(QEvent* AEvent) {
  QTextBrowser::changeEvent(AEvent);
  if (AEvent->type() == QEvent::FontChange || AEvent->type() == QEvent::PaletteChange)
    ShowPage();
}

// ---------------------------------------------------------------------------
// The window

bool TfrmAppMessages::Execute(const TAppMessageSettings& ASettings, int AMessageId,
                              std::function<void()> AOnChanged) {
  // The constructor raises when the database can't be used, which ends here with a log entry, a
  // dialog and false. True means that the window was shown and closed.
  std::unique_ptr<TfrmAppMessages> form;
  try {
    form = std::make_unique<TfrmAppMessages>(QApplication::activeWindow(), ASettings, AMessageId,
                                             std::move(AOnChanged));
  } catch (const EAppError& e) {
    LogError(QStringLiteral("Nie otwarto wiadomości: ") + e.Message());
    ShowErrorDialog(e.Message(), QString::fromUtf8(Title));
    return false;
  }
  form->exec();
  return true;
}

// The tables must exist before the first query, and the controls before LoadList reads the filter
// from them. The browser is not made yet, so LoadList leaves its page in FHtml until the window is
// shown.
TfrmAppMessages::TfrmAppMessages(QWidget* AOwner, const TAppMessageSettings& ASettings, int AMessageId,
                                 std::function<void()> AOnChanged)
    : TAppCodeForm(AOwner, QString::fromUtf8(Title), QStringLiteral("Poradniki i komunikaty Vid Arividur")),
      FOnChanged(std::move(AOnChanged)), FSettings(ASettings) {
  setObjectName(QStringLiteral("frmAppMessages"));
  TDbConnection* connection = FSettings.UsableConnection();
  if (!connection)
    throw EAppMessageError(
        QStringLiteral("Wiadomości wymagają połączenia z bazą danych programu (SQL Server albo SQLite)."));
  FRepository = std::make_unique<TAppMessageRepository>(connection, FSettings.Product);
  FRepository->CreateSchema();
  FCancel = std::make_shared<TAppJobToken>();
  BuildLayout();
  FHtml = TAppMessageText::MessagePageHtml({}, {}, {});
  LoadList(AMessageId);
  AfterConstruction();
}

TfrmAppMessages::~TfrmAppMessages() {
  // A download still running is dropped when it ends.
  if (FCancel)
    FCancel->Release();
}

void TfrmAppMessages::BuildLayout() {
  resize(1120, 660);
  TAppLayoutGroup* filters = AddPanel(Body(), ldHorizontal);
  FSearch = AddText(filters, QStringLiteral("Szukaj:"), 100, 260);
  FSearch->installEventFilter(this);
  FDates = new TAppDateRangeFilter(this, filters, QStringLiteral("Data:"), drpAll, {});
  FUnreadOnly = AddCheck(filters, QStringLiteral("Tylko nieprzeczytane"));

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setChildrenCollapsible(false);
  auto* grid = new TAppGrid(split);
  grid->setMinimumSize(300, 420);
  FView = grid->View();
  PrepareGridView(FView);
  FView->SetEmptyText(QStringLiteral("<Brak wiadomości>"));
  AddGridColumn(FView, QStringLiteral("Id"), TAppValueType::Integer, 0, true);
  AddGridDateColumn(FView, QStringLiteral("Data"), 90);
  AddGridColumn(FView, QStringLiteral("Tytuł"), TAppValueType::String, 230, false);
  AddGridColumn(FView, QStringLiteral("Kategoria"), TAppValueType::String, 100, false);
  AddGridColumn(FView, QStringLiteral("Priorytet"), TAppValueType::String, 70, false);
  AddGridColumn(FView, QStringLiteral("Stan"), TAppValueType::String, 100, false);
  FHost = new QWidget(split);
  FHost->setMinimumSize(300, 420);
  auto* hostLayout = new QVBoxLayout(FHost);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  split->addWidget(grid);
  split->addWidget(FHost);
  split->setSizes({600, 560});
  AddItem(Body(), split, QString(), ahClient);
  if (TAppLayoutItem* item = FindLayoutItem(split))
    item->SetAlignVert(avClient);

  FDownloadButton = AddFooterButton(
      QStringLiteral("Pobierz teraz"), aiDownload, [this] { StartDownload(); }, mrNone);
  FUnreadButton = AddFooterButton(
      QStringLiteral("Oznacz jako nieprzeczytaną"), aiMail, [this] { MarkUnread(); }, mrNone);
  FPrintButton = AddFooterButton(
      QStringLiteral("Drukuj..."), aiPrint, [this] { Print(); }, mrNone);
  FCloseButton = AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrCancel);

  // Each change of the text starts the wait again, so fast typing gives one query after the last
  // letter and not one for each.
  FSearchTimer = new QTimer(this);
  FSearchTimer->setSingleShot(true);
  FSearchTimer->setInterval(SearchDelayMs);
  connect(FSearchTimer, &QTimer::timeout, this, Guarded([this] {
            FSearchTimer->stop();
            LoadList(0);
          }));
  connect(FSearch, &QLineEdit::textChanged, this, [this] { FSearchTimer->start(); });
  FDates->OnChange = [this](TAppDateRangeFilter*) { LoadList(0); };
  connect(FUnreadOnly, &QCheckBox::toggled, this, Guarded([this] { LoadList(0); }));
  // LoadList selects a row itself and opens the message afterwards, so moves made while it loads
  // are ignored. The second test covers a move within the same row: opening the message again
  // would mark it read and undo MarkUnread.
  connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this, Guarded([this] {
            if (FLoading)
              return;
            const int id = FocusedGridId(FView, colId);
            if (id != FCurrent.Id)
              OpenMessage(id);
          }));
}

QWidget* TfrmAppMessages::InitialFocusControl() { return FSearch; }

// Enter searches at once, and stopping the timer keeps the same search from running a second time.
// Returning true uses the key up, so it goes no further.
bool TfrmAppMessages::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FSearch && AEvent->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(AEvent)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      RunGuarded([this] {
        FSearchTimer->stop();
        LoadList(0);
      });
      return true;
    }
  }
  return TAppCodeForm::eventFilter(AWatched, AEvent);
}

void TfrmAppMessages::showEvent(QShowEvent* AEvent) {
  TAppCodeForm::showEvent(AEvent);
  if (FBrowser)
    return;
  FBrowser = new TAppMessageBrowser(FHost);
  FHost->layout()->addWidget(FBrowser);
  // Links open outside, and only the kinds the converter makes.
  connect(FBrowser, &QTextBrowser::anchorClicked, this, Guarded([](const QUrl& AUrl) {
            const QString address = AUrl.toString();
            if (TAppMessageText::IsSafeLink(address) && ShellOpenHook)
              ShellOpenHook(AUrl);
          }));
  ShowPage();
}

void TfrmAppMessages::ShowPage() {
  if (!FBrowser)
    return;
  FBrowser->SetPage(FHtml);
  FPageLoaded = true;
}

TAppMessageFilter TfrmAppMessages::Filter() const {
  TAppMessageFilter filter;
  filter.Query = TrimText(FSearch->text());
  const TAppDateRange range = FDates->Range();
  filter.DateFrom = range.DateFrom;
  filter.DateTo = range.DateTo;
  filter.UnreadOnly = FUnreadOnly->isChecked();
  return filter;
}

// With 0 the open message is kept. The kept row is opened if it is still listed, otherwise the
// first, otherwise none: with message 7 open and a filter that leaves 9 and 5, message 9 opens. An
// unchanged choice is read again too, since a download may have altered it.
void TfrmAppMessages::LoadList(int AKeepId) {
  const int keep = AKeepId != 0 ? AKeepId : FCurrent.Id;
  FListFailed = false;
  try {
    FMessages = FRepository->List(Filter(), FSettings.UserId);
  } catch (const EAppError& e) {
    // A failed read empties the list, and FListFailed tells UpdateButtons not to write the usual
    // counts over the error.
    FMessages.clear();
    FListFailed = true;
    SetStatus(QStringLiteral("Nie odczytano wiadomości: ") + e.Message(), true);
  }
  int target = 0;
  {
    // The flag covers filling and selecting, so the selection handler stays quiet, and it is
    // restored before OpenMessage runs below. The inner block ends the grid update before a row is
    // selected.
    const QScopedValueRollback loading(FLoading, true);
    {
      const TAppGridUpdate update(FView);
      SetGridRowCount(FView, int(FMessages.size()));
      for (int row = 0; row < FMessages.size(); ++row) {
        const TAppMessage& m = FMessages.at(row);
        SetGridValue(FView, row, colId, m.Id);
        SetGridDate(FView, row, colDate, m.PublishedAt.date());
        SetGridValue(FView, row, colTitle, m.Title);
        SetGridValue(FView, row, colCategory, m.Category);
        SetGridValue(FView, row, colPriority, m.Important ? QStringLiteral("Ważna") : QString());
        SetGridValue(FView, row, colState, StateText(m.Read));
        if (m.Id == keep)
          target = keep;
      }
    }
    if (target == 0 && !FMessages.isEmpty())
      target = FMessages.first().Id;
    if (target != 0)
      SelectGridRowById(FView, target, colId);
  }
  OpenMessage(target);
}

// The current message is cleared first, so a failed read leaves nothing that the buttons could act
// on. The list rows carry no text, which is why the message is read again by its number.
void TfrmAppMessages::OpenMessage(int AId) {
  FCurrent = TAppMessage();
  TAppMessage message;
  if (AId != 0 && FRepository->Find(AId, FSettings.UserId, message)) {
    FCurrent = message;
    QString meta = DateText(message.PublishedAt.date()) + QStringLiteral("  ·  ") + message.Category;
    if (message.Important)
      meta += QStringLiteral("  ·  Ważna");
    FHtml = TAppMessageText::MessagePageHtml(message.Title, meta, message.Content);
    if (!message.Read) {
      // The database comes first, then the copy in memory and the grid, so they show read just
      // when it was stored. A failure is logged and the message stays open, still unread.
      try {
        FRepository->SetRead(AId, FSettings.UserId, true);
        FCurrent.Read = true;
        SetRowState(AId, true);
        Changed();
      } catch (const EAppError& e) {
        LogWarning(QStringLiteral("Nie zapisano przeczytania wiadomości: ") + e.Message());
      }
    }
  } else {
    FHtml = TAppMessageText::MessagePageHtml(
        {}, {},
        FRepository->Count() > 0
            ? QStringLiteral("Wybierz wiadomość z listy.")
            : QStringLiteral("Nie ma jeszcze wiadomości. Program pobiera je z serwera Vyx przy uruchomieniu "
                             "i co kilka godzin") +
                  QStringLiteral(" - albo kliknij „Pobierz teraz”."));
  }
  ShowPage();
  UpdateButtons();
}

// Row numbers in the grid match positions in FMessages, as LoadList fills them side by side; both
// are changed so they keep agreeing. A message that is not listed changes nothing.
void TfrmAppMessages::SetRowState(int AId, bool ARead) {
  for (int row = 0; row < FMessages.size(); ++row)
    if (FMessages[row].Id == AId) {
      FMessages[row].Read = ARead;
      SetGridValue(FView, row, colState, StateText(ARead));
    }
}

void TfrmAppMessages::Changed() {
  if (FOnChanged)
    FOnChanged();
}

void TfrmAppMessages::UpdateButtons() {
  SetControlEnabled(FUnreadButton, FCurrent.Id != 0 && FCurrent.Read);
  SetControlEnabled(FPrintButton, FCurrent.Id != 0);
  SetControlEnabled(FDownloadButton, !FDownloading);
  // A list that could not be read keeps its message in the status line.
  if (FDownloading || FListFailed)
    return;
  const QDateTime checked = FRepository->LastCheck();
  SetStatus(QStringLiteral("Wiadomości: %1, nieprzeczytane: %2. Ostatnie pobieranie z serwera Vyx: %3.")
                .arg(FRepository->Count())
                .arg(FRepository->UnreadCount(FSettings.UserId))
                .arg(checked.isValid() ? DateTimeText(checked) : QStringLiteral("jeszcze nie pobierano")),
            false);
}

void TfrmAppMessages::MarkUnread() {
  if (FCurrent.Id == 0)
    return;
  FRepository->SetRead(FCurrent.Id, FSettings.UserId, false);
  FCurrent.Read = false;
  SetRowState(FCurrent.Id, false);
  Changed();
  UpdateButtons();
}

void TfrmAppMessages::Print() {
  if (!FBrowser || !FPageLoaded) {
    SetStatus(QStringLiteral("Wiadomość jeszcze się wczytuje - spróbuj za chwilę."), true);
    return;
  }
  // Paper gets the designed light page whatever the screen shows.
  TAppMessageDocument page;
  page.setHtml(FHtml);
  // The document lives on the stack, so the hook has to be done with it before it returns.
  if (AppMessagePrintHook)
    AppMessagePrintHook(&page, this);
}

void TfrmAppMessages::StartDownload() {
  if (FDownloading)
    return;
  FDownloading = true;
  SetStatus(QStringLiteral("Pobieranie wiadomości z serwera Vyx..."), false);
  UpdateButtons();
  // The callback can come after the window is gone, and the QPointer is null by then. The revision
  // is read here because the repository belongs to the UI thread; the job gets just the number.
  QPointer<TfrmAppMessages> self(this);
  TAppMessageUpdater::StartDownload(FSettings.CurrentServer(), FSettings.PublicKey, FRepository->Product(),
                                    FSettings.CurrentToken(), FRepository->Revision(), FCancel,
                                    [self](const TAppMessageDownload& ADownload) {
                                      if (self)
                                        self->DownloadDone(ADownload);
                                    });
}

void TfrmAppMessages::DownloadDone(const TAppMessageDownload& ADownload) {
  FDownloading = false;
  const TAppMessageUpdateResult result = TAppMessageUpdater::ApplyDownload(*FRepository, ADownload);
  if (!result.Error.isEmpty()) {
    LogWarning(result.Summary());
    // UpdateButtons writes the usual counts, so the error has to be set after it to stay visible.
    UpdateButtons();
    SetStatus(QStringLiteral("Nie pobrano wiadomości: ") + result.Error, true);
    return;
  }
  if (result.Applied.HasChanges())
    LogInfo(result.Summary());
  // The open message is kept and read again. LoadList ends with the usual counts in the status
  // line, so the result of the download is set last.
  LoadList(0);
  Changed();
  SetStatus(result.Applied.HasChanges()
                ? QStringLiteral("Pobrano wiadomości: nowe %1, zmienione %2, wycofane %3.")
                      .arg(result.Applied.Added)
                      .arg(result.Applied.Updated)
                      .arg(result.Applied.Removed)
                : QStringLiteral("Nie ma nowych wiadomości."),
            false);
}

// ---------------------------------------------------------------------------
// The notifier

TAppMessagesNotifier::TAppMessagesNotifier(QObject* AOwner) : QObject(AOwner) {
  FExecuteWindow = &TfrmAppMessages::Execute;
}

TAppMessagesNotifier::~TAppMessagesNotifier() {
  if (FCancel)
    FCancel->Release();
}

TAppMessagesNotifier* TAppMessagesNotifier::Attach(TAppRibbon* ARibbon, TAppRibbonGroup* AGroup) {
  if (!ARibbon || !AGroup)
    throw EArgumentNilException(QStringLiteral("Wiadomości wymagają menedżera pasków i grupy wstążki."));
  // The ribbon owns the notifier and deletes it, so the returned pointer is good only as long as
  // the ribbon lives.
  auto* notifier = new TAppMessagesNotifier(ARibbon);
  notifier->setObjectName(QStringLiteral("AppMessagesNotifier"));
  notifier->FButton = AGroup->AddButton(
      notifier->ButtonCaption(),
      QStringLiteral("Poradniki i komunikaty Vid Arividur pobierane z serwera") +
          QStringLiteral(": przeglądanie i wyszukiwanie"),
      aiMail, [notifier] { RunGuarded([notifier] { notifier->ShowWindow(0); }); },
      TAppRibbonButtonSize::Large);
  SetKeyTip(notifier->FButton, QStringLiteral("W"));
  // Hidden until a session with a configured service starts the feed.
  notifier->FButton->setVisible(false);
  notifier->FCancel = std::make_shared<TAppJobToken>();
  notifier->FCheckTimer = new QTimer(notifier);
  notifier->FCheckTimer->setInterval(CheckIntervalMs);
  connect(notifier->FCheckTimer, &QTimer::timeout, notifier,
          Guarded([notifier] { notifier->CheckInBackground(false); }));
  notifier->FImportantTimer = new QTimer(notifier);
  notifier->FImportantTimer->setInterval(ImportantIntervalMs);
  connect(notifier->FImportantTimer, &QTimer::timeout, notifier,
          Guarded([notifier] { notifier->ShowImportantIfIdle(); }));
  // Sees every press and release of the program, to keep out of a click.
  if (QCoreApplication* app = QCoreApplication::instance())
    app->installEventFilter(notifier);
  return notifier;
}

QString TAppMessagesNotifier::ButtonCaption() const {
  QString caption = QStringLiteral("Wiadomości");
  if (FUnread >= 1)
    caption += QStringLiteral(" (%1)").arg(FUnread);
  return caption;
}

void TAppMessagesNotifier::RefreshButton() {
  if (FButton)
    FButton->setText(ButtonCaption());
}

// Null when there is no usable connection, which callers have to test. The schema step runs once
// after each Start; the flag is set after it succeeds, so a failure is tried again at the next
// use.
std::unique_ptr<TAppMessageRepository> TAppMessagesNotifier::Repository() {
  TDbConnection* connection = FSettings.UsableConnection();
  if (!connection)
    return nullptr;
  auto repository = std::make_unique<TAppMessageRepository>(connection, FSettings.Product);
  if (!FSchemaReady) {
    repository->CreateSchema();
    FSchemaReady = true;
  }
  return repository;
}

void TAppMessagesNotifier::Start(const TAppMessageSettings& ASettings) {
  // Compared before FSettings is replaced. Another user may not have seen what was shown to the
  // last one, while the same user starting again is not shown it twice.
  if (FEverStarted && FSettings.UserId != ASettings.UserId)
    FShown.clear();
  FSettings = ASettings;
  FEverStarted = true;
  const bool configured = FSettings.IsConfigured();
  if (FButton)
    FButton->setVisible(configured);
  if (!configured) {
    FStarted = false;
    FCheckTimer->stop();
    FImportantTimer->stop();
    FPendingImportant = 0;
    FUnread = 0;
    RefreshButton();
    return;
  }
  FStarted = true;
  FSchemaReady = false;
  FCheckTimer->start();
  // Messages stored earlier are looked at first, so an important one need not wait for the
  // service. A failure is logged and the checks still go on.
  try {
    if (auto repository = Repository())
      FindPendingImportant(*repository);
  } catch (const EAppError& e) {
    LogError(QStringLiteral("Wiadomości z serwera Vyx: ") + e.Message());
  }
  RefreshUnread();
  CheckInBackground(false);
}

void TAppMessagesNotifier::RefreshUnread() {
  FUnread = 0;
  if (FStarted) {
    try {
      if (auto repository = Repository())
        FUnread = repository->UnreadCount(FSettings.UserId);
    } catch (const EAppError& e) {
      LogWarning(QStringLiteral("Wiadomości z serwera Vyx - liczba nieprzeczytanych: ") + e.Message());
    }
  }
  RefreshButton();
}

// Time runs from the later of the stored check and the last attempt, so a failing service is not
// asked at each tick: with a check at 10:00 and a failed attempt at 12:00 it counts from 12:00.
// AForce skips the wait but not the need for a database.
bool TAppMessagesNotifier::IsCheckDue(bool AForce, qint64& ASince) {
  try {
    auto repository = Repository();
    if (!repository)
      return false;
    QDateTime last = repository->LastCheck();
    if (FLastAttempt.isValid() && (!last.isValid() || FLastAttempt > last))
      last = FLastAttempt;
    ASince = repository->Revision();
    return AForce || !last.isValid() || last.msecsTo(AppClock::Now()) >= CheckDueMs;
  } catch (const EAppError& e) {
    LogWarning(QStringLiteral("Wiadomości z serwera Vyx: ") + e.Message());
    return false;
  }
}

void TAppMessagesNotifier::CheckInBackground(bool AForce) {
  if (!FStarted || FChecking)
    return;
  qint64 since = 0;
  if (!IsCheckDue(AForce, since))
    return;
  FLastAttempt = AppClock::Now();
  FChecking = true;
  QPointer<TAppMessagesNotifier> self(this);
  // Trimmed and upper-cased as in the repository's constructor, so the service is asked for the
  // same code the messages are stored under.
  TAppMessageUpdater::StartDownload(FSettings.CurrentServer(), FSettings.PublicKey,
                                    QLocale().toUpper(TrimText(FSettings.Product)), FSettings.CurrentToken(),
                                    since, FCancel, [self](const TAppMessageDownload& ADownload) {
                                      if (self)
                                        self->CheckDone(ADownload);
                                    });
}

// The flag goes first, so the next check can start whatever happens to this result. Without a
// usable connection the result is dropped with no error. An exception is put into the result, so
// one place logs both kinds of failure.
void TAppMessagesNotifier::CheckDone(const TAppMessageDownload& ADownload) {
  FChecking = false;
  FLastResult = TAppMessageUpdateResult();
  try {
    if (auto repository = Repository()) {
      FLastResult = TAppMessageUpdater::ApplyDownload(*repository, ADownload);
      if (FLastResult.Error.isEmpty())
        FindPendingImportant(*repository);
    }
  } catch (const EAppError& e) {
    FLastResult.Error = e.Message();
  }
  if (!FLastResult.Error.isEmpty())
    LogWarning(FLastResult.Summary());
  else if (FLastResult.Applied.HasChanges())
    LogInfo(FLastResult.Summary());
  RefreshUnread();
}

// UnreadImportant gives the oldest first, and the first one not in FShown is taken: from 4, 6 and
// 9 with 4 shown it is 6. The timer runs just while a message waits.
void TAppMessagesNotifier::FindPendingImportant(TAppMessageRepository& ARepository) {
  FPendingImportant = 0;
  for (const TAppMessage& message : ARepository.UnreadImportant(FSettings.UserId))
    if (!FShown.contains(message.Id)) {
      FPendingImportant = message.Id;
      break;
    }
  if (FPendingImportant != 0)
    FImportantTimer->start();
  else
    FImportantTimer->stop();
}

// The events are just watched and go on to their targets. A press sets the flag and restarts the
// clock; a release clears the flag, but not while a mouse button is still down, as when a key is
// let go during a drag.
bool TAppMessagesNotifier::eventFilter(QObject* AWatched, QEvent* AEvent) {
  switch (AEvent->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
  case QEvent::KeyPress:
  case QEvent::TouchBegin:
    FInputPending = true;
    FInputClock.start();
    break;
  case QEvent::MouseButtonRelease:
  case QEvent::KeyRelease:
  case QEvent::TouchEnd:
    // The command of a release may come in a queued call: the wait ends
    // after the calls queued by then.
    if (FInputPending)
      QueueCall(this, [this] { FInputPending = QApplication::mouseButtons() != Qt::NoButton; });
    break;
  default: break;
  }
  return QObject::eventFilter(AWatched, AEvent);
}

bool TAppMessagesNotifier::IsIdle() const {
  // A release that never came (the pointer left the program) holds nothing for long.
  constexpr qint64 StaleInputMs = 10000;
  // A clock that was never started has no elapsed time to compare, hence isValid. A press without
  // a release stops counting after 10000 ms.
  const bool input = FInputPending && FInputClock.isValid() && FInputClock.elapsed() < StaleInputMs;
  // The message window is modal itself, so this also keeps a second one from opening over it.
  return !QApplication::activeModalWidget() && !QApplication::activePopupWidget() &&
         QApplication::mouseButtons() == Qt::NoButton && !input && !(FCommandRunning && FCommandRunning());
}

bool TAppMessagesNotifier::ShowImportantIfIdle() {
  if (FPendingImportant == 0) {
    FImportantTimer->stop();
    return false;
  }
  if (!IsIdle())
    return false;
  // The number is noted before the window opens, because the window's event loop lets timers and
  // CheckDone run meanwhile. With it already in FShown, a check that ends then does not choose the
  // same message again.
  const int id = FPendingImportant;
  FPendingImportant = 0;
  FImportantTimer->stop();
  FShown.append(id);
  ShowWindow(id);
  return true;
}

// 0 comes from the button and opens the first message in the list. The notifier can be destroyed
// while the window is open, so the callback and the code after it test self before touching a
// member.
void TAppMessagesNotifier::ShowWindow(int AMessageId) {
  if (!FStarted || !FExecuteWindow)
    return;
  QPointer<TAppMessagesNotifier> self(this);
  FExecuteWindow(FSettings, AMessageId, [self] {
    if (self)
      self->RefreshUnread();
  });
  if (self)
    RefreshUnread();
}
