/*
 * Drives the messages window and its ribbon notifier against a temporary SQLite store and a fake
 * message server, then checks the texts, read marks and requests that result. Both fixtures share
 * one Settings value, which SetUp points at the fake server and the test's own database; a test
 * changes or copies it before handing it to a form or to Start. Messages reach the store either
 * straight through the repository or by a download. Background results arrive through the event
 * loop, so tests pump it before they look at them. The notifier fixture also replaces the call
 * that opens the window, and moves a fake clock to decide when a check is due.
 */
#include "uAppDateRange.h"
#include "uAppMessagesForm.h"
#include "uAppRibbon.h"
#include "uAppScale.h"
#include "uAppShell.h"
#include "uAppTheme.h"
#include "uDbTestKit.h"
#include "uDrainKit.h"
#include "uFakeMessageServer.h"
#include "uInstallationSettings.h"
#include "uModalKit.h"
#include "uProgramMigrations.h"
#include "uScopedHook.h"
#include "uTestKit.h"
#include "uWastrixProgramMainForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>

#include <chrono>

#include <functional>
#include <memory>

namespace WASTRIX_TEST_UNIT {

using TestKit::FakeMessage;
using TestKit::TFakeMessageAnswer;
using TestKit::TMessageJson;

namespace {

class AppMessages : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterProgramMigrations(TDbMigrator::Global());
    Db = TestKit::OpenSqlite(Dir.File(QStringLiteral("wiadomosci.db")));
    Settings.Product = QStringLiteral("VYX_WASTRIX");
    Settings.PublicKey = Fake.Key().PublicKey();
    Settings.BaseUrl = Fake.BaseUrl();
    // Downloads succeed in the tests below although the token has blanks around it; a token made
    // of blanks alone counts as none.
    Settings.AccessToken = [] { return QStringLiteral(" token-testowy "); };
    // The lambda captures the fixture and hands out a pointer that Db still owns, so no copy of
    // Settings may be used after the fixture is gone.
    Settings.Connection = [this] { return Db.get(); };
    Settings.UserId = 1;
  }
  // Three unread messages in the store, the newest (3) important.
  void StoreThree() {
    // The publication date grows with the id, so the grid shows message 3 in row 0, 2 in row 1 and
    // 1 in row 2; tests that focus a row rely on this. Only message 2 has the category Opłaty,
    // which makes it the single hit for that search.
    TAppMessageRepository repo(Db.get(), Settings.Product);
    repo.CreateSchema();
    TAppMessages messages;
    for (int id = 1; id <= 3; ++id) {
      TAppMessage m;
      m.Id = id;
      m.Title = QStringLiteral("Poradnik %1").arg(id);
      m.Category = id == 2 ? QStringLiteral("Opłaty") : QStringLiteral("Porady");
      m.Important = id == 3;
      m.PublishedAt = QDateTime(QDate(2026, 3, id), QTime(8, 0));
      m.Content = QStringLiteral("Treść **%1** [strona](https://vyx.pl/%1)").arg(id);
      messages.append(m);
    }
    repo.Apply(messages, 3);
  }
  // Counts through a repository of its own, so it sees what was saved and not what a form
  // believes. The default user 1 is the UserId set in SetUp.
  int Unread(int AUser = 1) {
    TAppMessageRepository repo(Db.get(), Settings.Product);
    return repo.UnreadCount(AUser);
  }
  // ARow is a position in the view, not a message id. Column 5 holds the read state as text, Nowa
  // or Przeczytana.
  QString State(TfrmAppMessages& AForm, int ARow) {
    return TAppCodeForm::GetGridValue(AForm.View(), ARow, 5).toString();
  }

  // Declared before Db, so it is destroyed after it: the connection closes before the folder with
  // the database file goes.
  TTempDir Dir;
  TFakeClock Clock{QDateTime(QDate(2026, 3, 20), QTime(12, 0))};
  TestKit::TFakeMessageServer Fake;
  std::unique_ptr<TDbConnection> Db;
  TAppMessageSettings Settings;
};

} // namespace

TEST_F(AppMessages, WithoutADatabaseTheWindowDoesNotOpen) {
  Settings.Connection = {};
  TestKit::TModalScript script;
  // The answer is queued before Execute, because the message box is modal and would otherwise wait
  // for a user.
  script.Answer(dbOk);
  EXPECT_FALSE(TfrmAppMessages::Execute(Settings, 0, {}));
  ASSERT_EQ(script.Dialogs().size(), 1);
  EXPECT_EQ(script.Dialogs()[0].Title, u"Wiadomości");
  EXPECT_EQ(script.Dialogs()[0].Message,
            u"Wiadomości wymagają połączenia z bazą danych programu (SQL Server albo SQLite).");
}

TEST_F(AppMessages, AnEmptyStoreSaysWhereMessagesComeFrom) {
  // The id 0 asks for no particular message. With an empty store the current id stays 0; with
  // messages present the newest is opened, as the next test shows.
  TfrmAppMessages form(nullptr, Settings, 0);
  EXPECT_EQ(form.CurrentId(), 0);
  EXPECT_TRUE(form.Html().contains(u"Nie ma jeszcze wiadomości. Program pobiera je z serwera Vyx przy "
                                   "uruchomieniu i co kilka godzin - albo kliknij „Pobierz teraz”."));
  EXPECT_FALSE(form.FUnreadButton->isEnabled());
  EXPECT_FALSE(form.FPrintButton->isEnabled());
  EXPECT_EQ(form.StatusText(),
            u"Wiadomości: 0, nieprzeczytane: 0. Ostatnie pobieranie z serwera Vyx: jeszcze nie pobierano.");
  EXPECT_EQ(form.View()->EmptyText(), u"<Brak wiadomości>");
}

TEST_F(AppMessages, OpensTheNewestMarksItReadAndMarksItUnreadAgain) {
  StoreThree();
  int changes = 0;
  TfrmAppMessages form(nullptr, Settings, 0);
  // Set only after the constructor has opened message 3 and marked it read, so that first change
  // is not counted. The counter then reads 1 after MarkUnread and 2 after message 1 is opened.
  form.FOnChanged = [&] { ++changes; };
  EXPECT_EQ(form.CurrentId(), 3);
  EXPECT_TRUE(
      form.Html().contains(u"<h1>Poradnik 3</h1><div class=\"meta\">03.03.2026  ·  Porady  ·  Ważna</div>"));
  EXPECT_EQ(State(form, 0), u"Przeczytana");
  EXPECT_EQ(Unread(), 2);
  EXPECT_TRUE(form.FUnreadButton->isEnabled());

  form.MarkUnread();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(State(form, 0), u"Nowa");
  EXPECT_FALSE(form.FUnreadButton->isEnabled());
  EXPECT_EQ(Unread(), 3);

  // Row 2 is message 1, the oldest. Moving the focus is enough to open it and mark it read.
  form.View()->FocusRecord(2);
  EXPECT_EQ(form.CurrentId(), 1);
  EXPECT_EQ(State(form, 2), u"Przeczytana");
  EXPECT_EQ(changes, 2);
  // The text is cut at 30 characters, right after the second colon, so the unread count itself is
  // not compared here.
  EXPECT_EQ(form.StatusText().left(30), u"Wiadomości: 3, nieprzeczytane:");
}

TEST_F(AppMessages, ADeeplyQuotedMessageIsShownAndMarkedRead) {
  TAppMessageRepository repo(Db.get(), Settings.Product);
  repo.CreateSchema();
  TAppMessage m;
  m.Id = 7;
  m.Title = QStringLiteral("Cytaty");
  m.Category = QStringLiteral("Porady");
  m.Important = true;
  m.PublishedAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
  // One quote level for each sign would nest 10000 elements. The builder stops at MaxQuoteDepth
  // and leaves the remaining signs as escaped text, which is why the last one appears as &gt; just
  // before the closing word.
  m.Content = QString(10000, u'>') + QStringLiteral(" koniec");
  repo.Apply({m}, 1);
  TfrmAppMessages form(nullptr, Settings, 7);
  EXPECT_EQ(form.CurrentId(), 7);
  EXPECT_EQ(form.Html().count(QStringLiteral("<blockquote>")), TMessageHtmlBuilder::MaxQuoteDepth);
  EXPECT_TRUE(form.Html().contains(QStringLiteral("&gt; koniec</p>")));
  EXPECT_EQ(State(form, 0), u"Przeczytana");
  EXPECT_EQ(Unread(), 0);
}

TEST_F(AppMessages, SearchesAfterAPauseOrAtEnter) {
  StoreThree();
  TfrmAppMessages form(nullptr, Settings, 3);
  // Typing only starts the timer, so all three rows are still there right after it. The search
  // ignores Polish diacritics: oplaty finds the category Opłaty and leaves message 2 alone.
  form.SearchEdit()->setText(QStringLiteral("oplaty"));
  EXPECT_TRUE(form.SearchTimer()->isActive());
  EXPECT_EQ(TAppCodeForm::GridRowCount(form.View()), 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return TAppCodeForm::GridRowCount(form.View()) == 1; }, 3000));
  // The shown message was filtered out: the newest match is opened.
  EXPECT_EQ(form.CurrentId(), 2);

  // All three titles match this word. Enter applies the search at once and stops the timer, and
  // message 2 stays open because it is still in the list.
  form.SearchEdit()->setText(QStringLiteral("poradnik"));
  QTest::keyClick(form.SearchEdit(), Qt::Key_Return);
  EXPECT_FALSE(form.SearchTimer()->isActive());
  EXPECT_EQ(TAppCodeForm::GridRowCount(form.View()), 3);
  EXPECT_EQ(form.CurrentId(), 2);

  // Message 3 was read when the form opened and message 2 when the filter moved to it, so 1 is the
  // only unread one left.
  form.UnreadOnlyBox()->setChecked(true);
  EXPECT_EQ(TAppCodeForm::GridRowCount(form.View()), 1);
  EXPECT_EQ(form.CurrentId(), 1);
  form.UnreadOnlyBox()->setChecked(false);
  // Both ends of the range are included: a range from 3 March to 3 March still finds the message
  // published that day at 8:00.
  form.Dates()->SetRange({QDate(2026, 3, 3), QDate(2026, 3, 3)});
  EXPECT_EQ(TAppCodeForm::GridRowCount(form.View()), 1);
  EXPECT_EQ(form.CurrentId(), 3);
}

TEST_F(AppMessages, DownloadsOnRequestOnceAtATime) {
  Fake.Publish(FakeMessage(1, "Nowość"), 1);
  Fake.Publish(FakeMessage(2, "Druga", "2026-03-02T08:00:00Z"), 2);
  int changes = 0;
  TfrmAppMessages form(nullptr, Settings, 0);
  form.FOnChanged = [&] { ++changes; };
  form.StartDownload();
  // A second call while a download runs is ignored, hence the single request counted below.
  form.StartDownload();
  EXPECT_FALSE(form.FDownloadButton->isEnabled());
  EXPECT_EQ(form.StatusText(), u"Pobieranie wiadomości z serwera Vyx...");
  // The wait must process events, since the result is delivered through them; a plain sleep would
  // leave the form downloading.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Downloading(); }, 10000));
  EXPECT_EQ(Fake.Requests().size(), 1u);
  EXPECT_EQ(form.StatusText(), u"Pobrano wiadomości: nowe 2, zmienione 0, wycofane 0.");
  EXPECT_EQ(form.CurrentId(), 2);
  EXPECT_GE(changes, 1);

  form.StartDownload();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Downloading(); }, 10000));
  EXPECT_EQ(form.StatusText(), u"Nie ma nowych wiadomości.");

  // Changes the token the server accepts while the form keeps sending the old one. The refusal
  // must end the download, show its reason after the fixed prefix and mark the status as an error.
  Fake.SetToken("inny");
  form.StartDownload();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Downloading(); }, 10000));
  EXPECT_EQ(form.StatusText(), u"Nie pobrano wiadomości: Nieprawidłowy token dostępu.");
  EXPECT_TRUE(form.StatusIsError());
}

TEST_F(AppMessages, AResultAfterTheWindowClosedIsDropped) {
  Fake.Publish(FakeMessage(1, "Nowość"), 1);
  {
    TfrmAppMessages form(nullptr, Settings, 0);
    form.StartDownload();
  }
  // The closed window cancelled the download: it ends without a word.
  ASSERT_TRUE(TestKit::DrainEvents());
  // Counted only after the events are drained: before that, zero could merely mean that the
  // download had not finished yet.
  TAppMessageRepository repo(Db.get(), Settings.Product);
  EXPECT_EQ(repo.Count(), 0);
}

TEST_F(AppMessages, PrintsTheLoadedPageAndOpensOnlySafeLinksOutside) {
  StoreThree();
  QList<QString> printed;
  const TScopedHook print(AppMessagePrintHook, [&](QTextDocument* ADocument, QWidget*) {
    printed.append(ADocument->toPlainText());
  });
  QList<QUrl> opened;
  // Takes the place of the system shell for the length of the test, so links are collected instead
  // of opened. Returning true reports the link as opened.
  const TScopedHook shell(ShellOpenHook, [&](const QUrl& AUrl) {
    opened.append(AUrl);
    return true;
  });
  {
    TfrmAppMessages form(nullptr, Settings, 2);
    // The page is not loaded before the window is shown, so this call only sets the status text.
    // It does not reach the hook: after the second Print the list holds exactly one entry.
    form.Print();
    EXPECT_EQ(form.StatusText(), u"Wiadomość jeszcze się wczytuje - spróbuj za chwilę.");
    form.show();
    ASSERT_NE(form.Browser(), nullptr);
    form.Print();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].startsWith(u"Poradnik 2")) << printed[0].toStdString();
    EXPECT_TRUE(form.Browser()->toHtml().contains(u"https://vyx.pl/2"));
    EXPECT_FALSE(form.Browser()
                     ->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hosts")))
                     .isValid());

    // Emitting the signal stands for a click on a link. The https address goes to the shell hook
    // and the file address is dropped; neither moves the window away from message 2.
    Q_EMIT form.Browser()->anchorClicked(QUrl(QStringLiteral("https://vyx.pl/2")));
    Q_EMIT form.Browser()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), u"https://vyx.pl/2");
    EXPECT_EQ(form.CurrentId(), 2);
  }
}

// Paper gets the same guard as the screen: an image the page names outside
// itself (a file of this computer, a remote address) is never loaded.
TEST_F(AppMessages, PrintingLoadsNothingFromOutsideThePage) {
  StoreThree();
  const QString picture = Dir.File(QStringLiteral("obraz.png"));
  {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The picture has to exist and be readable, otherwise the failed loads below would prove only
    // that the file was missing.
    ASSERT_TRUE(image.save(picture));
  }
  const QList<QUrl> outside = {QUrl::fromLocalFile(picture), QUrl(QStringLiteral("https://vyx.pl/logo.png")),
                               QUrl(QStringLiteral("obraz.png"))};
  int printed = 0;
  const TScopedHook print(AppMessagePrintHook, [&](QTextDocument* ADocument, QWidget*) {
    ++printed;
    // Gives the relative name obraz.png a folder to resolve against, the one that holds the real
    // picture, so an empty result comes from the guard and not from an unresolved address.
    ADocument->setBaseUrl(QUrl::fromLocalFile(Dir.File(QString())));
    for (const QUrl& url : outside)
      EXPECT_FALSE(ADocument->resource(QTextDocument::ImageResource, url).isValid())
          << url.toString().toStdString();
  });
  {
    TfrmAppMessages form(nullptr, Settings, 2);
    form.show();
    form.Print();
    for (const QUrl& url : outside)
      EXPECT_FALSE(form.Browser()->document()->resource(QTextDocument::ImageResource, url).isValid())
          << url.toString().toStdString();
  }
  // The checks for paper live inside the hook and would be skipped unnoticed if it did not run;
  // this count proves that it ran once.
  EXPECT_EQ(printed, 1);
}

TEST_F(AppMessages, ThePageFollowsTheAppearanceAndTheWindowScale) {
  StoreThree();
  QList<QString> printed;
  const TScopedHook print(AppMessagePrintHook,
                          [&](QTextDocument* ADocument, QWidget*) { printed.append(ADocument->toHtml()); });
  {
    TfrmAppMessages form(nullptr, Settings, 2);
    form.show();
    TAppMessageBrowser* browser = form.Browser();
    ASSERT_NE(browser, nullptr);
    // The size of the message's own text and the page's background.
    const auto textPoints = [browser] {
      // Walks the blocks to the one that starts with the message's own text and reads the size of
      // its first fragment. If there is no such block the result is 0.0, which fails the
      // comparisons below.
      for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
        if (block.text().startsWith(u"Treść"))
          return block.begin().fragment().charFormat().fontPointSize();
      return 0.0;
    };
    const auto background = [browser] {
      return browser->document()->rootFrame()->frameFormat().background().color();
    };
    const double points = browser->Look().BodyPoints;
    EXPECT_NEAR(points, QFontInfo(browser->font()).pointSizeF(), 0.6);
    EXPECT_DOUBLE_EQ(textPoints(), points);
    EXPECT_EQ(background(), QColor(0xFF, 0xFF, 0xFF));

    ApplyTheme(true);
    // Lets pending events run, so the page has taken the new look before its colour is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(background(), DarkPalette().color(QPalette::Base));
    SetWindowScale(150, false);
    QCoreApplication::processEvents();
    // The body grows in proportion to the window scale: at 150 percent a 10 pt text becomes 15 pt.
    EXPECT_NEAR(textPoints(), points * 1.5, 0.05);
    EXPECT_EQ(background(), DarkPalette().color(QPalette::Base));
    // Paper keeps the designed light page at its designed size.
    form.Print();
    ASSERT_EQ(printed.size(), 1);
    // Printed while the screen is dark and scaled to 150 percent, so a white page with 10 pt text
    // shows that neither setting reaches paper.
    EXPECT_TRUE(printed[0].contains(u"bgcolor=\"#ffffff\"")) << printed[0].toStdString();
    EXPECT_TRUE(printed[0].contains(u"font-size:10pt")) << printed[0].toStdString();

    // The theme and the scale hold for the whole program, not for this form. They are set back so
    // that later tests start from the light look at 100 percent, and the page must return to its
    // first size and colour.
    SetWindowScale(100, false);
    ApplyTheme(false);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(textPoints(), points);
    EXPECT_EQ(background(), QColor(0xFF, 0xFF, 0xFF));
  }
}

// ---------------------------------------------------------------------------
// The notifier

namespace {

// Puts a notifier on a ribbon of its own and stands in for the window it opens. Opened collects
// the ids asked for, in order; a real form is built only when OpenForReal is set.
class AppMessagesNotifier : public AppMessages {
protected:
  void SetUp() override {
    // Runs first because Start needs the Settings and the database prepared there.
    AppMessages::SetUp();
    Group = Ribbon.AddTab(QStringLiteral("Pomoc"))->AddGroup(QStringLiteral("Pomoc"));
    Notifier = TAppMessagesNotifier::Attach(&Ribbon, Group);
    Notifier->FExecuteWindow = [this](const TAppMessageSettings& ASettings, int AId,
                                      std::function<void()> AChanged) {
      Opened.append(AId);
      if (OpenForReal) {
        // AChanged goes in through the constructor, so the read mark made while opening is
        // reported as well and the caption read on the next line already reflects it.
        TfrmAppMessages form(nullptr, ASettings, AId, std::move(AChanged));
        CaptionInside = Notifier->ButtonCaption();
        form.MarkUnread();
        // Row 1 is the second newest message. With three unread the count goes to 2 on opening,
        // back to 3 on MarkUnread and to 2 again here.
        form.View()->FocusRecord(1);
      }
      return true;
    };
  }
  void WaitForCheck() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Notifier->Checking(); }, 10000));
  }

  TAppRibbon Ribbon;
  TAppRibbonGroup* Group = nullptr;
  TAppMessagesNotifier* Notifier = nullptr;
  QList<int> Opened;
  bool OpenForReal = false;
  QString CaptionInside;
};

} // namespace

TEST_F(AppMessagesNotifier, StaysHiddenWithoutAService) {
  EXPECT_EQ(TestKit::RaisedMessage([&] { TAppMessagesNotifier::Attach(&Ribbon, nullptr); }),
            "Wiadomości wymagają menedżera pasków i grupy wstążki.");
  EXPECT_FALSE(Notifier->Button()->isVisible());
  EXPECT_EQ(Notifier->Button()->text(), u"Wiadomości");
  for (const auto& strip : std::initializer_list<std::function<void(TAppMessageSettings&)>>{
           [](TAppMessageSettings& s) { s.BaseUrl.clear(); },
           [](TAppMessageSettings& s) { s.AccessToken = [] { return QStringLiteral("  "); }; },
           [](TAppMessageSettings& s) { s.PublicKey.clear(); }}) {
    // A fresh copy for each case, so exactly one of address, token and key is missing at a time.
    // Any one of them is enough to keep the button hidden, the timer stopped and the window
    // closed.
    TAppMessageSettings settings = Settings;
    strip(settings);
    Notifier->Start(settings);
    EXPECT_FALSE(Notifier->Button()->isVisible());
    EXPECT_FALSE(Notifier->Checking());
    EXPECT_FALSE(Notifier->CheckTimer()->isActive());
    Notifier->ShowWindow(0);
  }
  // Drained before the checks, so a request or a window still waiting in the event queue would
  // show up in them.
  ASSERT_TRUE(TestKit::DrainEvents());
  EXPECT_TRUE(Opened.isEmpty());
  EXPECT_TRUE(Fake.Requests().empty());
}

// The service answers nothing; the program ends meanwhile (the main window,
// and with it the notifier, goes): the download ends with it instead of
// keeping the process alive until its time-outs (30 s and more).
TEST_F(AppMessagesNotifier, TheProgramsEndCancelsAStalledDownloadWithoutWaitingForIt) {
  Fake.StallAnswers();
  Notifier->Start(Settings);
  ASSERT_TRUE(Notifier->Checking());
  // Waits until the request has reached the server, so the notifier is deleted in the middle of a
  // download and not before it starts.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Fake.Requests().size() == 1; }, 10000));
  delete Notifier;
  Notifier = nullptr;
  // The limit of ten seconds is well under the network time-outs, so success means the job was
  // cancelled rather than left to expire.
  EXPECT_TRUE(TAppBackgroundJobs::EndAll(10000));
  EXPECT_TRUE(TestKit::DrainEvents());
}

// The program ends while the window's own download waits for the service:
// the end cancels it, and the window hears of it as of any failure.
TEST_F(AppMessages, TheProgramsEndCancelsTheWindowsDownload) {
  Fake.StallAnswers();
  TfrmAppMessages form(nullptr, Settings, 0);
  form.StartDownload();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Fake.Requests().size() == 1; }, 10000));
  EXPECT_TRUE(TAppBackgroundJobs::EndAll(10000));
  // EndAll stops the job, but the form learns of it only through the event loop, so Downloading is
  // awaited separately.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Downloading(); }, 10000));
  EXPECT_EQ(form.StatusText(), u"Nie pobrano wiadomości: Pobieranie wiadomości przerwano.");
  TAppMessageRepository repo(Db.get(), Settings.Product);
  EXPECT_EQ(repo.Count(), 0);
}

TEST_F(AppMessagesNotifier, DownloadsAtOnceThenEveryFourHours) {
  for (int id = 1; id <= 3; ++id)
    Fake.Publish(FakeMessage(id, "W" + std::to_string(id), "2026-03-0" + std::to_string(id) + "T08:00:00Z"),
                 id);
  Notifier->Start(Settings);
  EXPECT_TRUE(Notifier->Button()->isVisible());
  EXPECT_EQ(Notifier->Button()->text(), u"Wiadomości");
  EXPECT_TRUE(Notifier->Checking());
  // The timer ticks every hour (3600000 ms), more often than downloads are due. A tick does not
  // have to download: CheckInBackground(false) does nothing until CheckDueMs has passed since the
  // last check.
  EXPECT_EQ(Notifier->CheckTimer()->interval(), 3600000);
  EXPECT_TRUE(Notifier->CheckTimer()->isActive());
  WaitForCheck();
  EXPECT_EQ(Notifier->Button()->text(), u"Wiadomości (3)");
  EXPECT_EQ(Notifier->LastResult().Applied.Added, 3);

  // One second short of the limit nothing starts; one more second makes exactly CheckDueMs and the
  // check runs, so the limit itself counts as due.
  Clock.AdvanceMs(TAppMessagesNotifier::CheckDueMs - 1000);
  Notifier->CheckInBackground(false);
  EXPECT_FALSE(Notifier->Checking());
  Clock.AdvanceSeconds(1);
  Notifier->CheckInBackground(false);
  EXPECT_TRUE(Notifier->Checking());
  WaitForCheck();
  EXPECT_EQ(Fake.Requests().size(), 2u);
  // The second request asks only for what follows the last change already applied, number 3.
  EXPECT_EQ(Fake.Requests()[1]["since"], 3);

  // A failed check is not repeated for four hours either.
  Fake.SetOverride([](const TMessageJson&, int) -> std::optional<TFakeMessageAnswer> {
    // The error text in the body of the answer is what LastResult reports, even with status 500.
    return TFakeMessageAnswer{500, R"({"ok":false,"error":"Awaria."})"};
  });
  Clock.AdvanceMs(TAppMessagesNotifier::CheckDueMs);
  Notifier->CheckInBackground(false);
  WaitForCheck();
  EXPECT_EQ(Notifier->LastResult().Error, u"Awaria.");
  Clock.AdvanceSeconds(60);
  Notifier->CheckInBackground(false);
  EXPECT_FALSE(Notifier->Checking());
  Fake.SetOverride({});
  Clock.AdvanceMs(TAppMessagesNotifier::CheckDueMs);
  Notifier->CheckInBackground(false);
  EXPECT_TRUE(Notifier->Checking());
  WaitForCheck();
  // Four requests in all: the one at the start, the one when due, the failed one and the one after
  // it. The calls made too early sent none.
  EXPECT_EQ(Fake.Requests().size(), 4u);

  // A restart within four hours of a completed check does not download.
  auto* again = TAppMessagesNotifier::Attach(&Ribbon, Group);
  // A new notifier has no memory of its own, so it can know about the last check only from the
  // database.
  again->Start(Settings);
  EXPECT_FALSE(again->Checking());
}

TEST_F(AppMessagesNotifier, TheCaptionFallsAsMessagesAreRead) {
  StoreThree();
  // Would raise the count to four if a download took place, so the caption of three also shows
  // that none did.
  Fake.Publish(FakeMessage(9, "Z serwera"), 1);
  Clock.AdvanceSeconds(1);
  {
    TAppMessageRepository repo(Db.get(), Settings.Product);
    repo.MarkChecked(); // no download at the start
  }
  Notifier->Start(Settings);
  EXPECT_FALSE(Notifier->Checking());
  EXPECT_EQ(Notifier->Button()->text(), u"Wiadomości (3)");
  OpenForReal = true;
  Notifier->ShowWindow(0);
  // Opening marked the newest read; marking it unread and opening another
  // kept the count at two at the end.
  EXPECT_EQ(CaptionInside, u"Wiadomości (2)");
  EXPECT_EQ(Notifier->Button()->text(), u"Wiadomości (2)");
}

TEST_F(AppMessagesNotifier, AnImportantMessageOpensOnceWhenNoModalWindowIsOpen) {
  Fake.Publish(FakeMessage(1, "Zwykła"), 1);
  Fake.Publish(FakeMessage(2, "Ważna starsza", "2026-03-01T07:00:00Z", true), 2);
  Fake.Publish(FakeMessage(3, "Ważna nowsza", "2026-03-02T07:00:00Z", true), 3);
  Notifier->Start(Settings);
  WaitForCheck();
  // Of the two important messages the older one comes first; the ordinary message 1 is never
  // pending.
  EXPECT_EQ(Notifier->PendingImportant(), 2);
  EXPECT_TRUE(Notifier->ImportantTimer()->isActive());
  EXPECT_EQ(Notifier->ImportantTimer()->interval(), 2000);

  QDialog modal;
  modal.setModal(true);
  modal.show();
  EXPECT_FALSE(Notifier->ShowImportantIfIdle());
  EXPECT_TRUE(Opened.isEmpty());
  modal.close();
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 3000));
  EXPECT_TRUE(Notifier->ShowImportantIfIdle());
  EXPECT_EQ(Opened, QList<int>{2});
  EXPECT_FALSE(Notifier->ImportantTimer()->isActive());
  // Message 2 has been shown and message 3 is not taken up by itself; it becomes pending only at
  // the next Start.
  EXPECT_FALSE(Notifier->ShowImportantIfIdle());

  // The same user again: the next one is offered, the shown one never again.
  Notifier->Start(Settings);
  EXPECT_EQ(Notifier->PendingImportant(), 3);
  EXPECT_TRUE(Notifier->ShowImportantIfIdle());
  Notifier->Start(Settings);
  EXPECT_EQ(Notifier->PendingImportant(), 0);
  // Another user may see them.
  TAppMessageSettings other = Settings;
  other.UserId = 2;
  // Which important messages were shown is kept per user, so user 2 begins again with message 2.
  Notifier->Start(other);
  EXPECT_EQ(Notifier->PendingImportant(), 2);
  EXPECT_EQ(Opened, (QList<int>{2, 3}));
}

// The important message opens by itself only when the program is idle: not
// between the press on a command and the command, not while a key is held,
// a modal window or a menu is open or a command runs.
TEST_F(AppMessagesNotifier, TheImportantMessageWaitsUntilTheProgramIsIdle) {
  Fake.Publish(FakeMessage(2, "Ważna", "2026-03-01T07:00:00Z", true), 2);
  Notifier->Start(Settings);
  WaitForCheck();
  int commands = 0;
  QAction* command = Group->AddButton(
      QStringLiteral("Ustawienia"), QString(), aiSettings, [&] { ++commands; }, TAppRibbonButtonSize::Large);
  Ribbon.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Ribbon));
  TAppRibbonButton* button = Group->ButtonOf(command);
  ASSERT_NE(button, nullptr);
  QDialog modal;
  QMenu menu;
  menu.addAction(QStringLiteral("Pozycja"));
  bool running = false;
  // Lets the test say that a command is running without having to run one.
  Notifier->FCommandRunning = [&] { return running; };
  struct TCase {
    const char* Name;
    std::function<void()> Begin;
    std::function<void()> End;
  };
  // Begin makes the program busy in one way and End undoes it. Every case must leave the program
  // idle, or the next one would start out blocked.
  const TCase cases[] = {
      {"a press on a command", [&] { QTest::mousePress(button, Qt::LeftButton); },
       [&] {
         // The release completes the click begun by the press. The count of one proves that the
         // waiting message did not take the click away from its command.
         QTest::mouseRelease(button, Qt::LeftButton);
         EXPECT_EQ(commands, 1) << "the click reached its command";
       }},
      {"a key held", [&] { QTest::keyPress(&Ribbon, Qt::Key_Shift); },
       [&] { QTest::keyRelease(&Ribbon, Qt::Key_Shift); }},
      {"a modal window",
       [&] {
         modal.setModal(true);
         modal.show();
       },
       [&] { modal.close(); }},
      {"a menu", [&] { menu.popup(Ribbon.mapToGlobal(QPoint(10, 10))); }, [&] { menu.close(); }},
      {"a command running", [&] { running = true; }, [&] { running = false; }},
  };
  int user = 10;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Another user each time, so that the message is his to see once more.
    TAppMessageSettings settings = Settings;
    settings.UserId = ++user;
    // Shortens the interval from 2000 ms, so three ticks take about 60 ms instead of six seconds.
    Notifier->ImportantTimer()->setInterval(20);
    Notifier->Start(settings);
    ASSERT_EQ(Notifier->PendingImportant(), 2);
    const qsizetype opened = Opened.size();
    c.Begin();
    EXPECT_FALSE(Notifier->IsIdle());
    // The timer's own ticks, not a guessed time: each found the program busy.
    QSignalSpy ticks(Notifier->ImportantTimer(), &QTimer::timeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 3; }, 10000));
    EXPECT_EQ(Opened.size(), opened) << "it opened while the program was busy";
    c.End();
    // Becoming idle does not open the message by itself; that is left to a later tick, awaited on
    // the next line.
    EXPECT_EQ(Opened.size(), opened);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Opened.size() == opened + 1; }, 5000));
    EXPECT_EQ(Opened.last(), 2);
  }
}

TEST_F(AppMessagesNotifier, TheMainWindowCarriesTheButtonAndTheInstallationGivesTheService) {
  namespace IS = InstallationSettings;
  const QString url = Fake.BaseUrl();
  // Saves the address without its last character, yet the full address is expected back below, so
  // reading the setting has to complete it.
  IS::SetValue(QString::fromLatin1(IS::KeyMessageServiceUrl), url.left(url.size() - 1));
  IS::SetValue(QString::fromLatin1(IS::KeyMessageServiceToken), QStringLiteral("token-testowy"));
  // The key is saved as hexadecimal text and must come back as the raw bytes.
  IS::SetValue(QString::fromLatin1(IS::KeyMessagePublicKey),
               QString::fromLatin1(Fake.Key().PublicKey().toHex()));
  TWastrixProgramSession session;
  session.User.Id = 7;
  TAppMessageSettings settings = TWastrixProgramApp::MessageSettings(session);
  EXPECT_EQ(settings.Product, u"VYX_WASTRIX");
  EXPECT_EQ(settings.BaseUrl, url);
  EXPECT_EQ(settings.PublicKey, Fake.Key().PublicKey());
  EXPECT_EQ(settings.CurrentToken(), u"token-testowy");
  EXPECT_EQ(settings.UserId, 7);
  EXPECT_TRUE(settings.IsConfigured());
  // The session has no database connection, yet the settings count as configured: that depends on
  // the service's values and not on the database.
  EXPECT_EQ(settings.UsableConnection(), nullptr);
  // Clearing the values also prepares the main window below, which must start with its button
  // hidden because there is no service.
  for (const char* key : {IS::KeyMessageServiceUrl, IS::KeyMessageServiceToken, IS::KeyMessagePublicKey})
    IS::SetValue(QString::fromLatin1(key), QString());
  EXPECT_FALSE(TWastrixProgramApp::MessageSettings(session).IsConfigured());

  TfrmWastrixProgramMain main;
  main.Initialize(session);
  ASSERT_NE(main.Messages(), nullptr);
  EXPECT_EQ(main.Messages()->Button()->parent(), main.FHelpBar);
  EXPECT_FALSE(main.Messages()->Button()->isVisible());
  main.Messages()->Start(Settings);
  EXPECT_TRUE(main.Messages()->Button()->isVisible());
  // Lets the check finish before the main window and the fixture's server and database are
  // destroyed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !main.Messages()->Checking(); }, 10000));
}

} // namespace WASTRIX_TEST_UNIT
