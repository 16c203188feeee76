/*
 * Checks how a register call reports to a window, and how a printout is named, stored and opened.
 * RunBdoCall runs a function under a wait cursor and turns its result into a status line and a
 * true or false value. OpenBdoDocument writes the bytes to a new file in the printout folder,
 * hands it to the shell and returns its path. The two meet where a failed opening is run as a
 * register call and its message appears in the form. A fake shell records the paths instead of
 * starting a program.
 */
#include "uAppCodeForm.h"
#include "uAppTheme.h"
#include "uBdo.h"
#include "uBdoUi.h"
#include "uFakeShell.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace WASTRIX_TEST_UNIT {

namespace {

// No cursor is overridden before or after a call.
bool CursorRestored() { return QGuiApplication::overrideCursor() == nullptr; }

} // namespace

TEST(BdoRunCall, SuccessTextAndErrorsReachTheStatusLine) {
  TAppCodeForm form(nullptr, QStringLiteral("Karty"), QString());
  // The earlier text is there to show that a successful call with an empty success text leaves the
  // status line alone.
  form.SetStatus(QStringLiteral("Poprzedni."), false);

  bool ran = false;
  EXPECT_TRUE(RunBdoCall(
      &form,
      [&] {
        // Checked inside the call, because the cursor is overridden only while it runs.
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        ran = true;
      },
      QString()));
  EXPECT_TRUE(ran);
  EXPECT_EQ(form.StatusText(), u"Poprzedni.");
  EXPECT_TRUE(CursorRestored());

  EXPECT_TRUE(RunBdoCall(
      &form, [] {}, QStringLiteral("Wykonano w BDO: Zatwierdź.")));
  EXPECT_EQ(form.StatusText(), u"Wykonano w BDO: Zatwierdź.");
  EXPECT_FALSE(form.StatusIsError());
  EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText), InfoTextColor());

  const struct {
    std::function<void()> Call;
    const char16_t* Message;
  } failures[] = {
      {[] {
         throw EBdoApiError(404, QStringLiteral("Zatwierdzenie karty: BDO nie znalazło danych (HTTP 404)"));
       },
       u"Zatwierdzenie karty: BDO nie znalazło danych (HTTP 404)"},
      {[] { throw EBdoError(QStringLiteral("Zaznacz kartę na liście.")); }, u"Zaznacz kartę na liście."},
      {[] { throw std::runtime_error("zły format"); }, u"zły format"},
  };
  // Register errors and standard exceptions alike are turned into a red status text and a false
  // result, and the cursor comes back each time.
  for (const auto& failure : failures) {
    EXPECT_FALSE(RunBdoCall(&form, failure.Call, QStringLiteral("Wykonano.")));
    EXPECT_EQ(form.StatusText(), QString::fromUtf16(failure.Message));
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText), ErrorTextColor());
    EXPECT_TRUE(CursorRestored());
  }
}

// An abort or an exception of a foreign type is not reported but passed to the caller, with the
// status line untouched. The cursor must still be restored while the exception passes through.
TEST(BdoRunCall, AbortForeignExceptionsAndCallsWithoutWindowPassOn) {
  TAppCodeForm form(nullptr, QStringLiteral("Karty"), QString());
  form.SetStatus(QStringLiteral("Bez zmian."), false);
  EXPECT_THROW(RunBdoCall(
                   &form, [] { throw EAbort(); }, QStringLiteral("Wykonano.")),
               EAbort);
  EXPECT_THROW(RunBdoCall(
                   &form, [] { throw 42; }, QStringLiteral("Wykonano.")),
               int);
  EXPECT_EQ(form.StatusText(), u"Bez zmian.");
  EXPECT_FALSE(form.StatusIsError());
  EXPECT_TRUE(CursorRestored());

  // With no window there is no status line to write to, so even a register error goes on to the
  // caller.
  EXPECT_THROW(RunBdoCall(
                   nullptr, [] { throw EBdoError(QStringLiteral("Błąd.")); }, QString()),
               EBdoError);
  EXPECT_TRUE(RunBdoCall(
      nullptr, [] {}, QStringLiteral("Wykonano.")));
  EXPECT_TRUE(CursorRestored());
}

TEST(BdoPrintout, FileNamesAreCleaned) {
  // Outer spaces are trimmed first, then each forbidden character becomes one underscore, so two
  // in a row give two. A name with nothing left becomes BDO.
  const struct {
    const char16_t* Name;
    const char16_t* File;
  } cases[] = {
      {u"  KEO 00012/2026  ", u"KEO 00012_2026"},
      {u"UPO sprawozdanie BDO 2025 a:b*c?\"d<e>f|g\\h", u"UPO sprawozdanie BDO 2025 a_b_c__d_e_f_g_h"},
      {u" <>| ", u"___"},
      {u"Karta\tA", u"Karta_A"},
      {u"", u"BDO"},
      {u"   ", u"BDO"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PrintoutFileName(QString::fromUtf16(c.Name)), QString::fromUtf16(c.File));
}

TEST(BdoPrintout, WrittenToNewPrivateFilesAndOpened) {
  TFakeShell shell;
  const QByteArray pdf("%PDF-1.7 wydruk");
  const QString first = OpenBdoDocument(QStringLiteral("KEO 1/2026"), pdf);
  // The same name again must not overwrite the first printout; the second file gets " (2)" before
  // its extension.
  const QString second = OpenBdoDocument(QStringLiteral("KEO 1/2026"), QByteArray("%PDF druga"));
  const QString html = OpenBdoDocument(QString(), QByteArray("<html>%PD</html>"));
  // The content decides the extension: three characters fall short of the %PDF mark, so the file
  // is saved as html.
  const QString shortPdf = OpenBdoDocument(QStringLiteral("krótki"), QByteArray("%PD"));

  const QString folder = PrintoutFolder();
  EXPECT_TRUE(folder.startsWith(TestKit::Root()));
  // Printouts can hold business data, so the folder is open to its owner only, and the files
  // likewise.
  EXPECT_EQ(TestKit::FileMode(folder), 0700);
  EXPECT_EQ(first, QDir(folder).filePath(u"KEO 1_2026.pdf"_qs));
  EXPECT_EQ(second, QDir(folder).filePath(u"KEO 1_2026 (2).pdf"_qs));
  EXPECT_EQ(QFileInfo(html).fileName(), u"BDO.html");
  EXPECT_EQ(QFileInfo(shortPdf).fileName(), u"krótki.html");
  EXPECT_EQ(TestKit::ReadFile(first), pdf);
  EXPECT_EQ(TestKit::ReadFile(second), QByteArray("%PDF druga"));
  EXPECT_EQ(TestKit::FileMode(first), 0600);
  EXPECT_EQ(shell.Opened, QStringList({first, second, html, shortPdf}));
}

TEST(BdoPrintout, FailuresAreReported) {
  TFakeShell shell;
  // The file is written before the shell is asked, so the message can tell the user where the
  // printout was kept.
  shell.Succeeds = false;
  QString message;
  try {
    OpenBdoDocument(QStringLiteral("KPO 7"), QByteArray("%PDF"));
  } catch (const EBdoError& e) {
    message = e.Message();
  }
  const QString file = QDir(PrintoutFolder()).filePath(u"KPO 7.pdf"_qs);
  EXPECT_EQ(message, QStringLiteral("Wydruk zapisano w pliku ") + file +
                         QStringLiteral(", ale nie znaleziono programu, który otwiera takie pliki."));
  // Shown in the status line when run as a register call.
  TAppCodeForm form(nullptr, QStringLiteral("Karty"), QString());
  EXPECT_FALSE(RunBdoCall(
      &form, [] { OpenBdoDocument(QStringLiteral("KPO 7"), QByteArray("%PDF")); }, QString()));
  EXPECT_TRUE(form.StatusIsError());
  // Only the beginning is compared, as KPO 7.pdf already exists and this second printout gets
  // another name.
  EXPECT_TRUE(form.StatusText().startsWith(u"Wydruk zapisano w pliku ")) << form.StatusText().toStdString();

  // No printout folder can be made: the file error, and nothing is opened.
  shell.Succeeds = true;
  // Drops what the calls above recorded, so the emptiness check below speaks of KPO 8 alone.
  shell.Opened.clear();
  const QString folder = PrintoutFolder();
  // The real folder is moved aside and a plain file takes its name, which makes creating the
  // folder impossible. The last two lines put it back for other tests.
  const QString aside = folder + QStringLiteral(".obok");
  ASSERT_TRUE(QDir().rename(folder, aside));
  TestKit::WriteFile(folder, QByteArray("plik w miejscu folderu"));
  EXPECT_THROW(OpenBdoDocument(QStringLiteral("KPO 8"), QByteArray("%PDF")), EFileWriteError);
  EXPECT_TRUE(shell.Opened.isEmpty());
  ASSERT_TRUE(QFile::remove(folder));
  ASSERT_TRUE(QDir().rename(aside, folder));
}

} // namespace WASTRIX_TEST_UNIT
