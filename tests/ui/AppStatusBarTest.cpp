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
