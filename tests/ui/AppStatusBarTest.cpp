#include "UiTestKit.h"

#include "uAppRibbon.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

class AppStatusBar : public TUiTest {};

TAppStatusPane* PaneAt(TAppStatusBar* bar, int index) {
  return qobject_cast<TAppStatusPane*>(bar->Pane(index));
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

// The rest-taking pane holds the active window's message: the other panes
// give up their width beyond their base widths before it is cut, and it
// never holds the window at its width.
TEST_F(AppStatusBar, TheRestTakingPaneIsCutOnlyWhenTheOthersStandAtTheirBaseWidths) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* bar = new TAppStatusBar;
  layout->addWidget(bar);
  const QString longText = QStringLiteral("Baza danych: Wastrix - baza lokalna (SQLite: /home/jan/.local/share/Wastrix.db)");
  for (int width : {280, 140})
    bar->AddPane(width)->setText(longText);
  auto* fill = qobject_cast<TAppStatusPane*>(bar->AddPane(0));
  ASSERT_NE(fill, nullptr);
  const QString message = QStringLiteral("Uzupełnij ustawienia BDO: Podaj klucz API (Client Secret) z konta BDO firmy.");
  fill->setText(message);
  const int fillWidth = fill->sizeHint().width();
  const struct {
    int Width;
    bool FillCut;
  } cases[] = {{280 + 140 + fillWidth + 120, false}, {280 + 140 + fillWidth / 2, true}};
  window.show();
  for (const auto& c : cases) {
    window.resize(c.Width, 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(fill->IsCut(), c.FillCut) << c.Width;
    EXPECT_TRUE(PaneAt(bar, 0)->IsCut()) << c.Width;
    EXPECT_GE(PaneAt(bar, 0)->width(), 280) << c.Width;
    EXPECT_GE(PaneAt(bar, 1)->width(), 140) << c.Width;
    EXPECT_LE(fill->geometry().right(), bar->width()) << c.Width;
  }
  EXPECT_TRUE(fill->ShownText().endsWith(QChar(0x2026)));
  EXPECT_LT(bar->minimumSizeHint().width(), 280 + 140 + fillWidth / 2);
  // Without a message the others take the room again.
  fill->setText(QString());
  window.resize(PaneAt(bar, 0)->sizeHint().width() + PaneAt(bar, 1)->sizeHint().width() + 120, 60);
  QCoreApplication::processEvents();
  EXPECT_FALSE(PaneAt(bar, 0)->IsCut());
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
  const QStringList texts = {QStringLiteral("Użytkownik: Administrator Systemu Ewidencji (administrator)"),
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
    if (width >= texts_ + 60)
      EXPECT_FALSE(anyCut);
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
  auto* layout = new QVBoxLayout(&window);
  layout->addStretch(1);
  auto* bar = new TAppStatusBar;
  layout->addWidget(bar);
  bar->AddPane(200)->setText(QStringLiteral("Użytkownik: Administrator (Admin)"));
  QLabel* status = bar->AddPane(0);
  window.resize(700, 200);
  window.show();
  QCoreApplication::processEvents();
  const int oneLine = bar->height();
  auto* pane = PaneAt(bar, 1);
  const QString text = QStringLiteral("Uzupełnij ustawienia BDO: Podaj identyfikator klienta API (Client ID) i "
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
