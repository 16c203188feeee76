#include "UiTestKit.h"

#include "uAppRibbon.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QVBoxLayout>

namespace WASTRIX_TEST_UNIT {

namespace {

class AppStatusBar : public TUiTest {};

// Every pane shown, or every pane hidden under a message.
void ExpectPanesShown(TAppStatusBar* bar, bool shown) {
  for (int k = 0; k < 5; ++k)
    QCoreApplication::processEvents();
  for (int p = 0; p < bar->PaneCount(); ++p)
    EXPECT_EQ(bar->Pane(p)->isVisible(), shown)
        << "pane " << p << (shown ? " without" : " under") << " the message";
}

TAppStatusPane* PaneAt(TAppStatusBar* bar, int index) {
  return qobject_cast<TAppStatusPane*>(bar->Pane(index));
}

// A bar at the bottom of a window, with the user's pane.
TAppStatusBar* AddUserBar(QWidget& window) {
  auto* layout = new QVBoxLayout(&window);
  layout->addStretch(1);
  auto* bar = new TAppStatusBar;
  layout->addWidget(bar);
  bar->AddPane(200)->setText(QStringLiteral("Użytkownik: Administrator (Admin)"));
  return bar;
}

// The main window's bar at the bottom of a window, in a font of `pixels`:
// the user's, the database's, the version's and the company's panes with
// `texts`, then the tab's status.
TAppStatusPane* AddMainBar(QWidget& window, int pixels, const QStringList& texts) {
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  auto* bar = new TAppStatusBar;
  QFont font = bar->font();
  font.setPixelSize(pixels);
  bar->setFont(font);
  layout->addWidget(bar);
  for (int width : {280, 280, 140, 320})
    bar->AddPane(width);
  auto* fill = qobject_cast<TAppStatusPane*>(bar->AddPane(0));
  for (int i = 0; i < texts.size(); ++i)
    bar->Pane(i)->setText(texts[i]);
  return fill;
}

} // namespace

// The panes of the main window with long texts: wide enough, every text is
// whole; narrower, they give up width alike, and a cut text ends with an
// ellipsis and is shown whole as the hint.
TEST_F(AppStatusBar, PanesShareTheWidthByTheirTextsAndCutOnesEndWithAnEllipsis) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* bar = new TAppStatusBar;
  layout->addWidget(bar);
  const QStringList texts = {
      QStringLiteral("Użytkownik: Administrator (Admin) (administrator)"),
      QStringLiteral("Baza danych: Wastrix - baza lokalna (SQLite: /home/jan/Wastrix/Wastrix.db)"),
      QStringLiteral("Wersja 1.0.0"),
      QStringLiteral("Firma: Przedsiębiorstwo Usług Komunalnych (NIP 526-025-02-74), BDO: 000012345")};
  for (int width : {280, 280, 140, 320})
    bar->AddPane(width);
  bar->AddPane(0);
  for (int i = 0; i < texts.size(); ++i)
    bar->Pane(i)->setText(texts[i]);
  int wanted = 0;
  for (int i = 0; i < texts.size(); ++i) {
    ASSERT_NE(PaneAt(bar, i), nullptr);
    wanted += PaneAt(bar, i)->sizeHint().width();
  }

  window.resize(wanted + 200, 60);
  window.show();
  QCoreApplication::processEvents();
  for (int i = 0; i < texts.size(); ++i) {
    EXPECT_FALSE(PaneAt(bar, i)->IsCut()) << i;
    EXPECT_EQ(PaneAt(bar, i)->ShownText(), texts[i]);
  }
  EXPECT_EQ(PaneAt(bar, 2)->width(), 140);

  window.resize(wanted - 400, 60);
  QCoreApplication::processEvents();
  int cut = 0;
  for (int i = 0; i < texts.size(); ++i) {
    TAppStatusPane* pane = PaneAt(bar, i);
    if (!pane->IsCut())
      continue;
    ++cut;
    EXPECT_TRUE(pane->ShownText().endsWith(QChar(0x2026))) << i;
    QHelpEvent hint(QEvent::ToolTip, QPoint(2, 2), pane->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(pane, &hint);
    EXPECT_EQ(QToolTip::text(), texts[i]);
    QToolTip::hideText();
  }
  EXPECT_GE(cut, 2);
  // The short version text keeps its whole width.
  EXPECT_FALSE(PaneAt(bar, 2)->IsCut());
}

// The rest-taking pane holds the active tab's message, the result of the
// user's last action: it has the room first. Over every width from roomy to
// narrow, at the 100 % and the 150 % font, the constant panes (user,
// database, version, company) give way down to the beginnings of their texts
// before it wraps or is cut, and every cut text ends with an ellipsis.
TEST_F(AppStatusBar, TheTabsStatusHasTheRoomFirstAndTheConstantPanesGiveWay) {
  const QStringList texts = {
      QStringLiteral("Użytkownik: Administrator Systemu (Admin) (administrator)"),
      QStringLiteral("Baza danych: Wastrix - baza lokalna (SQLite: /home/jan/.local/share/Wastrix.db)"),
      QStringLiteral("Wersja 1.0.0"),
      QStringLiteral("Firma: Odzysk Sp. z o.o. (NIP 526-025-02-74), BDO 000012345")};
  const QString message =
      QStringLiteral("Zapisano kartę w BDO pod rokiem 2025. Kart ewidencji odpadów w 2025 r.: 12.");
  for (const int pixels : {12, 18}) {
    QWidget window;
    TAppStatusPane* fill = AddMainBar(window, pixels, texts);
    ASSERT_NE(fill, nullptr);
    auto* bar = qobject_cast<TAppStatusBar*>(fill->parentWidget());
    fill->setText(message);
    int least = 0, wanted = 0;
    for (int i = 0; i < texts.size(); ++i) {
      least += PaneAt(bar, i)->LeastWidth();
      wanted += PaneAt(bar, i)->TextWidth();
    }
    EXPECT_FALSE(PaneAt(bar, 2)->LeastWidth() < PaneAt(bar, 2)->TextWidth())
        << "the short version stays whole";
    window.resize(wanted + fill->TextWidth() + 200, 200);
    window.show();
    for (int width = wanted + fill->TextWidth() + 200; width > least + fill->TextWidth() / 3; width -= 37) {
      SCOPED_TRACE(testing::Message() << pixels << " px, width " << width);
      window.resize(width, 200);
      for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
      const bool fillWhole = !fill->IsCut() && fill->LinesWanted() == 1;
      for (int i = 0; i < texts.size(); ++i) {
        TAppStatusPane* pane = PaneAt(bar, i);
        if (!fillWhole) {
          EXPECT_LE(pane->width(), pane->LeastWidth() + 1)
              << "pane " << i << " keeps room the tab's status needs";
        }
        if (pane->IsCut()) {
          EXPECT_TRUE(pane->ShownText().endsWith(QChar(0x2026))) << i;
        }
        EXPECT_GE(pane->width(), pane->LeastWidth() - 1) << i;
      }
      if (width >= least + fill->TextWidth() + 60) {
        EXPECT_TRUE(fillWhole) << fill->ShownText().toStdString();
      }
      if (fill->IsCut()) {
        EXPECT_TRUE(fill->ShownText().endsWith(QChar(0x2026)));
      }
      EXPECT_LE(fill->geometry().right(), bar->width());
    }
    EXPECT_LT(bar->minimumSizeHint().width(), least + fill->TextWidth() / 2);
    // Without a message the others take the room again.
    fill->setText(QString());
    window.resize(wanted + 120, 200);
    for (int i = 0; i < 4; ++i)
      QCoreApplication::processEvents();
    for (int i = 0; i < texts.size(); ++i)
      EXPECT_FALSE(PaneAt(bar, i)->IsCut()) << i;
  }
}

// A pane added while a command's hint passes over the bar (the first tab
// opened from the ribbon) stays hidden with the others under the hint and
// comes back with them after it.
TEST_F(AppStatusBar, APaneAddedUnderAPassingMessageComesBackAfterIt) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* bar = new TAppStatusBar;
  layout->addWidget(bar);
  bar->AddPane(200)->setText(QStringLiteral("Użytkownik: jan"));
  window.resize(900, 60);
  window.show();
  QCoreApplication::processEvents();
  bar->showMessage(QStringLiteral("Karty przekazania odpadów komunalnych w BDO"));
  QLabel* tab = bar->AddPane(0);
  tab->setText(QStringLiteral("Uzupełnij ustawienia BDO."));
  QCoreApplication::processEvents();
  EXPECT_FALSE(bar->Pane(0)->isVisible());
  EXPECT_FALSE(tab->isVisible());
  bar->clearMessage();
  QCoreApplication::processEvents();
  EXPECT_TRUE(bar->Pane(0)->isVisible());
  EXPECT_TRUE(tab->isVisible());
}

// The main window's panes at its usual width: the short texts give up the
// room of their base widths before a long one is cut.
TEST_F(AppStatusBar, NoPaneKeepsBlankRoomWhileAnotherIsCut) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new TAppStatusBar;
  layout->addWidget(bar);
  for (int width : {280, 280, 140, 320})
    bar->AddPane(width);
  bar->AddPane(0);
  const QStringList texts = {
      QStringLiteral("Użytkownik: Administrator Systemu Ewidencji (administrator)"),
      QStringLiteral("Baza danych: Wastrix - baza lokalna (SQLite: /home/jan/Wastrix.db)"),
      QStringLiteral("Wersja 1.0.0"), QStringLiteral("Firma: Odzysk Sp. z o.o.")};
  for (int i = 0; i < texts.size(); ++i)
    bar->Pane(i)->setText(texts[i]);
  int texts_ = 0;
  for (int i = 0; i < texts.size(); ++i)
    texts_ += PaneAt(bar, i)->TextWidth();
  window.show();
  for (const int width : {1320, texts_ + 60, texts_ - 80}) {
    SCOPED_TRACE(width);
    window.resize(width, 60);
    for (int i = 0; i < 3; ++i)
      QCoreApplication::processEvents();
    bool anyCut = false;
    for (int i = 0; i < texts.size(); ++i)
      anyCut = anyCut || PaneAt(bar, i)->IsCut();
    if (width >= texts_ + 60) {
      EXPECT_FALSE(anyCut);
    }
    for (int i = 0; anyCut && i < texts.size(); ++i)
      EXPECT_LE(PaneAt(bar, i)->width(), PaneAt(bar, i)->TextWidth() + 1) << "blank room in pane " << i;
  }
}

// A new font (the scale) lays the bar out again at once.
TEST_F(AppStatusBar, ANewFontLaysTheBarOutAgain) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* bar = new TAppStatusBar;
  layout->addWidget(bar);
  for (int width : {280, 140})
    bar->AddPane(width)->setText(QStringLiteral("Użytkownik: Administrator (administrator)"));
  window.resize(1200, 60);
  window.show();
  QCoreApplication::processEvents();
  // The scale button's hint passes over the bar while the scale changes.
  bar->showMessage(QStringLiteral("Skala okien 150 %"));
  QFont font = bar->font();
  font.setPixelSize(18);
  bar->setFont(font);
  for (int i = 0; i < 3; ++i)
    QCoreApplication::processEvents();
  bar->clearMessage();
  for (int i = 0; i < 3; ++i)
    QCoreApplication::processEvents();
  EXPECT_TRUE(PaneAt(bar, 0)->isVisible());
  // Side by side, none over another, each as wide as its scaled text.
  EXPECT_LE(PaneAt(bar, 0)->geometry().right(), PaneAt(bar, 1)->geometry().left());
  EXPECT_FALSE(PaneAt(bar, 0)->IsCut());
  EXPECT_GE(PaneAt(bar, 0)->width(), PaneAt(bar, 0)->TextWidth());
}

// The tab's status, longer than the room beside the other panes, takes a
// second line before it is cut; the bar is one line high again for a short
// text.
TEST_F(AppStatusBar, ALongTabStatusWrapsOntoASecondLineBeforeItIsCut) {
  QWidget window;
  TAppStatusBar* bar = AddUserBar(window);
  QLabel* status = bar->AddPane(0);
  window.resize(700, 200);
  window.show();
  QCoreApplication::processEvents();
  const int oneLine = bar->height();
  auto* pane = PaneAt(bar, 1);
  const QString text =
      QStringLiteral("Uzupełnij ustawienia BDO: Podaj identyfikator klienta API (Client ID) i "
                     "klucz API (Client Secret) z konta BDO firmy.");
  status->setText(text);
  ASSERT_GT(pane->TextWidth(), pane->width());
  for (int i = 0; i < 4; ++i)
    QCoreApplication::processEvents();
  EXPECT_EQ(pane->LinesWanted(), 2);
  EXPECT_GT(bar->height(), oneLine);
  EXPECT_FALSE(pane->IsCut()) << pane->ShownText().toStdString();
  EXPECT_TRUE(pane->ShownText().startsWith(u"Uzupełnij ustawienia BDO"));

  status->setText(QStringLiteral("Kart: 3."));
  for (int i = 0; i < 4; ++i)
    QCoreApplication::processEvents();
  EXPECT_EQ(pane->LinesWanted(), 1);
  EXPECT_EQ(bar->height(), oneLine);
}

// While a command's hint passes over the bar, the panes stay hidden, as Qt
// hides them, whatever lays the bar out again meanwhile (the tab's status
// taking a second line, a new font, a new pane), so the hint is never drawn
// over them; they all come back when it goes.
TEST_F(AppStatusBar, PanesStayHiddenUnderAPassingHintWhateverLaysTheBarOut) {
  const QString longText =
      QStringLiteral("Uzupełnij ustawienia BDO: Podaj identyfikator klienta API (Client ID) i "
                     "klucz API (Client Secret) z konta BDO firmy, a potem pobierz miejsca.");
  const std::function<void(TAppStatusBar*)> relayouts[] = {
      [&](TAppStatusBar* bar) { bar->Pane(1)->setText(longText); },
      [](TAppStatusBar* bar) {
        QFont font = bar->font();
        font.setPixelSize(18);
        bar->setFont(font);
      },
      [](TAppStatusBar* bar) { bar->AddPane(120)->setText(QStringLiteral("Wersja 1.0.0")); },
      [](TAppStatusBar* bar) { bar->Relayout(); },
  };
  for (size_t i = 0; i < std::size(relayouts); ++i) {
    SCOPED_TRACE(i);
    QWidget window;
    TAppStatusBar* bar = AddUserBar(window);
    bar->AddPane(0)->setText(QStringLiteral("Kart: 3."));
    window.resize(700, 200);
    window.show();
    QCoreApplication::processEvents();
    bar->showMessage(
        QStringLiteral("Karty przekazania odpadów w BDO: nowe karty, zatwierdzanie, potwierdzenia"));
    relayouts[i](bar);
    ExpectPanesShown(bar, false);
    bar->clearMessage();
    ExpectPanesShown(bar, true);
  }
}

// A message given before the bar shows (the start's backup notice, set
// before the main window opens) has the bar to itself from the first paint:
// the panes give way while it shows, whether it came before the window was
// shown, while it was hidden or while it shows, and come back when it goes.
TEST_F(AppStatusBar, PanesGiveWayToAMessageWhenEverItCame) {
  enum TMoment { mmBeforeShown, mmWhileHidden, mmWhileShown };
  for (const TMoment moment : {mmBeforeShown, mmWhileHidden, mmWhileShown}) {
    SCOPED_TRACE(static_cast<int>(moment));
    QWidget window;
    TAppStatusBar* bar = AddUserBar(window);
    bar->AddPane(0)->setText(QStringLiteral("Kart: 3."));
    window.resize(900, 200);
    if (moment == mmWhileHidden) {
      window.show();
      QCoreApplication::processEvents();
      window.hide();
    }
    if (moment == mmWhileShown) {
      window.show();
      QCoreApplication::processEvents();
    }
    bar->showMessage(
        QStringLiteral("Wykonano kopię bazy danych: /home/jan/Kopie/Wastrix_20261218_035122.zip."));
    window.show();
    ExpectPanesShown(bar, false);
    bar->clearMessage();
    ExpectPanesShown(bar, true);
  }
}

// The main window's constant panes short of room, with and without a tab's
// status, at the 100 % and the 150 % font: the pane that holds the most gives
// way first, so the user's and the company's panes stay whole while the long
// database path is cut. A pane is cut only when every pane that holds more
// is down to the beginning of its text.
TEST_F(AppStatusBar, ThePaneThatHoldsTheMostGivesWayFirst) {
  const QStringList texts = {
      QStringLiteral("Użytkownik: Administrator (Admin) (administrator)"),
      QStringLiteral("Baza danych: SQLite: /home/jan.kowalski/.local/share/Vid Arividur/Wastrix/Wastrix.db"),
      QStringLiteral("Wersja 1.0.0"), QStringLiteral("Firma: Alfa (NIP 123-456-32-18), BDO 000012345")};
  for (const int pixels : {12, 18})
    for (const bool tabStatus : {false, true}) {
      QWidget window;
      TAppStatusPane* fill = AddMainBar(window, pixels, texts);
      auto* bar = qobject_cast<TAppStatusBar*>(fill->parentWidget());
      if (tabStatus)
        fill->setText(QStringLiteral("Kart: 3 (przekazujący, 2026)."));
      int wanted = 0, least = 0;
      for (int i = 0; i < texts.size(); ++i) {
        wanted += PaneAt(bar, i)->TextWidth();
        least += PaneAt(bar, i)->LeastWidth();
      }
      window.resize(wanted + 300, 100);
      window.show();
      for (int width = wanted + 300; width > least + 100; width -= 41) {
        SCOPED_TRACE(testing::Message()
                     << pixels << " px, " << (tabStatus ? "a tab's status, " : "") << "width " << width);
        window.resize(width, 100);
        for (int k = 0; k < 4; ++k)
          QCoreApplication::processEvents();
        for (int a = 0; a < texts.size(); ++a) {
          if (!PaneAt(bar, a)->IsCut())
            continue;
          for (int b = 0; b < texts.size(); ++b)
            if (PaneAt(bar, b)->TextWidth() > PaneAt(bar, a)->TextWidth()) {
              EXPECT_LE(PaneAt(bar, b)->width(), PaneAt(bar, b)->LeastWidth() + 1)
                  << "pane " << b << " holds more than the cut pane " << a
                  << " and keeps more than its beginning";
            }
        }
      }
      // The main window at 150 % on a screen 1400 px wide.
      if (pixels == 18 && !tabStatus) {
        window.resize(1400, 100);
        for (int k = 0; k < 4; ++k)
          QCoreApplication::processEvents();
        for (const int whole : {0, 2, 3})
          EXPECT_FALSE(PaneAt(bar, whole)->IsCut()) << PaneAt(bar, whole)->ShownText().toStdString();
        EXPECT_TRUE(PaneAt(bar, 1)->IsCut());
      }
    }
}

} // namespace WASTRIX_TEST_UNIT
