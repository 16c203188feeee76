/*
 * Renders a sample window at 100 % and 150 % scale and once more in the dark theme, saves each
 * picture as a PNG and checks sizes, positions and colours in numbers. The sample form keeps
 * pointers to the controls to be measured, and their rectangles are mapped into form coordinates
 * so that they can be compared. Scale and theme are set before a form is constructed, and events
 * are processed before it is grabbed.
 */
#include "UiTestKit.h"

#include "OffscreenScreens.h"
#include "uAppCodeForm.h"
#include "uTestKit.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTabWidget>

namespace WASTRIX_TEST_UNIT {

namespace {

class AppCodeFormScreenshot : public TUiTest {};

// A window built only with the builders: header, two groups, a tabbed group
// and footer buttons.
class TSampleForm : public TAppCodeForm {
public:
  TSampleForm()
      : TAppCodeForm(nullptr, QStringLiteral("Karta przekazania odpadów"), QStringLiteral("Edycja karty")) {
    TAppLayoutGroup* card = AddGroup(Body(), QStringLiteral("Karta"), ldVertical);
    AddText(card, QStringLiteral("Numer karty:"), 40, 0);
    Date = AddDate(card, QStringLiteral("Data przekazania:"));
    Mass = AddNumber(card, QStringLiteral("Masa [Mg]:"), 4, 120);
    Mass->SetValue(1234.5);
    AddCombo(card, QStringLiteral("Rodzaj:"), {QStringLiteral("Odpady"), QStringLiteral("Opakowania")}, 200);
    TAppLayoutGroup* parties = AddGroup(Body(), QStringLiteral("Strony"), ldHorizontal);
    AddText(parties, QStringLiteral("Przekazujący:"), 100, 0);
    AddCheck(parties, QStringLiteral("Aktywny"));
    Tabs = AddGroup(Body(), QString(), ldTabbed);
    TAppLayoutGroup* first = AddGroup(Tabs, QStringLiteral("Uwagi"), ldVertical);
    AddMemo(first, QString(), 60);
    TAppLayoutGroup* second = AddGroup(Tabs, QStringLiteral("Transport"), ldVertical);
    AddText(second, QStringLiteral("Pojazd:"), 20, 120);
    AddLabel(Body(), QStringLiteral("Pola oznaczone gwiazdką są wymagane."), true);
    Save = AddFooterButton(
        QStringLiteral("Zapisz"), aiSave, [] {}, mrNone);
    Close = AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);
    SetStatus(QStringLiteral("Wczytano kartę."), false);
  }
  TAppDateEdit* Date;
  TAppNumberEdit* Mass;
  TAppLayoutGroup* Tabs;
  QPushButton* Save;
  QPushButton* Close;
};

// The controls sit under different parents, so their own geometry() values can't be compared
// directly. QWidget::mapTo needs form to be an ancestor of w.
QRect InForm(const QWidget* form, const QWidget* w) { return QRect(w->mapTo(form, QPoint(0, 0)), w->size()); }

} // namespace

TEST_F(AppCodeFormScreenshot, RendersAtTwoScales) {
  const QString folder = TestKit::Root() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  // The window at 150 % measures 960 x 720, so the work area must be larger than that or the size
  // checks below could not hold.
  TOffscreenScreens screens({QRect(0, 0, 1920, 1080)});
  QSize size100;
  for (int scale : {100, 150}) {
    SCOPED_TRACE(scale);
    SetWindowScale(scale, false);
    TSampleForm form;
    form.AfterConstruction();
    form.show();
    // Nested layouts settle on their posted layout requests.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QString file = folder + QStringLiteral("/okno_%1.png").arg(scale);
    // A picture that can't be written ends the test here, because the checks below start by
    // reading the file back.
    ASSERT_TRUE(form.grab().save(file));
    const QImage image(file);
    EXPECT_EQ(image.size(), form.size());

    // Everything in its place: header above the body, footer at the bottom,
    // footer buttons at the right, in the order they were added.
    EXPECT_EQ(form.size(), QSize(640 * scale / 100, 480 * scale / 100));
    // At 150 the expected height is 32 * 150 / 100 = 48, and the widths of 120 below become 180.
    EXPECT_EQ(form.Save->height(), 32 * scale / 100);
    EXPECT_EQ(form.Save->width(), 120 * scale / 100);
    EXPECT_EQ(form.Date->width(), 120 * scale / 100);
    const QRect title = InForm(&form, form.TitleText());
    const QRect body = InForm(&form, form.Body()->ScrollBox());
    const QRect save = InForm(&form, form.Save);
    const QRect close = InForm(&form, form.Close);
    EXPECT_LE(title.bottom(), body.top());
    EXPECT_LE(body.bottom(), save.top());
    EXPECT_LT(save.right(), close.left());
    // The margin scales too: the last button ends at most 20 pixels from the right edge at 100 and
    // 30 at 150.
    EXPECT_GE(close.right(), form.width() - 20 * scale / 100);
    EXPECT_GE(save.bottom(), form.height() - 50 * scale / 100);
    ASSERT_NE(form.Tabs->Tabs(), nullptr);
    EXPECT_EQ(form.Tabs->Tabs()->count(), 2);
    EXPECT_EQ(form.Tabs->Tabs()->tabText(1), QStringLiteral("Transport"));
    EXPECT_TRUE(form.Body()->ScrollBox()->geometry().isValid());
    if (scale == 100)
      size100 = form.Save->size();
  }
  // size100 starts as the invalid QSize(-1, -1), so this also fails if the loop never measured a
  // form at 100.
  EXPECT_EQ(size100, QSize(120, 32));

  // The dark appearance: the same window in the dark palette, the status in
  // the dark information colour.
  SetWindowScale(100, false);
  SetThemeMode(tmDark, false);
  TSampleForm dark;
  dark.show();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  ASSERT_TRUE(dark.grab().save(folder + QStringLiteral("/okno_ciemne.png")));
  // QColor lightness runs from 0 to 255, so a value below 100 means a dark window background.
  EXPECT_LT(dark.palette().color(QPalette::Window).lightness(), 100);
  EXPECT_EQ(dark.StatusLabel()->palette().color(QPalette::WindowText), InfoTextColor());
}

} // namespace WASTRIX_TEST_UNIT
