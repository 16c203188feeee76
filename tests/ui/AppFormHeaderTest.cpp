/*
 * Checks how a window's header is made compact: the logo is hidden, the title shrinks to a limit
 * that goes with the window scale, and the subtitle moves beside it without the company's name.
 * Two tests run the text rules alone; the others build a header, by hand or through TAppCodeForm,
 * and hand the window to CompactHeader. That call gets neither the company text, the scale nor the
 * main window as an argument: they are set program-wide, so a test must set them before the step
 * that uses them.
 */
#include "UiTestKit.h"

#include "uAppCodeForm.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>

#include <memory>

namespace WASTRIX_TEST_UNIT {

namespace {

class AppFormHeader : public TUiTest {};

const QString Company = QStringLiteral("ABC (NIP 1234567890)");

// Window alone owns: the labels and the layout are freed with the dialog through Qt's parent
// chain, so the raw pointers must not outlive it. Logo stays null when the header is built without
// one.
struct THeaderWindow {
  std::unique_ptr<QDialog> Window = std::make_unique<QDialog>();
  QLabel* Logo = nullptr;
  QLabel* Title = nullptr;
  QLabel* Subtitle = nullptr;
  QBoxLayout* TextGroup = nullptr;
};

// A header as the windows build it: logo, then a column with title and
// subtitle.
THeaderWindow BuildHeaderWindow(const QString& subtitle, bool withLogo = true) {
  THeaderWindow h;
  auto* root = new QVBoxLayout(h.Window.get());
  auto* header = new QWidget(h.Window.get());
  auto* row = new QHBoxLayout(header);
  root->addWidget(header);
  if (withLogo) {
    h.Logo = new QLabel(header);
    h.Logo->setObjectName(QStringLiteral("imgLogo"));
    h.Logo->setFixedSize(52, 52);
    row->addWidget(h.Logo);
  }
  auto* panel = new QWidget(header);
  h.TextGroup = new QVBoxLayout(panel);
  row->addWidget(panel);
  h.Title = new QLabel(QStringLiteral("Karty przekazania odpadów"), panel);
  QFont font = h.Title->font();
  // 18 points lies above the limit at the scales used here, so compaction has real shrinking to
  // do: 18 against 13 at 100 %, 22.5 against 16 at 125 %, 27 against 20 at 150 %.
  font.setPointSize(18);
  font.setBold(true);
  h.Title->setFont(font);
  h.Subtitle = new QLabel(subtitle, panel);
  h.TextGroup->addWidget(h.Title);
  h.TextGroup->addWidget(h.Subtitle);
  return h;
}

} // namespace

TEST_F(AppFormHeader, CleanSubtitleTable) {
  struct TCase {
    QString CompanyText, Text, Expected;
  };
  // With a company set, its name goes together with a leading "firma:" in either case and the
  // separators next to it, and the first letter left becomes a capital. A text without the name
  // keeps its own dash ("Lista odpadów - 2024"), and blanks around the company text itself do not
  // matter, as the last row shows.
  const TCase cases[] = {
      // No company: exactly as given.
      {QString(), QStringLiteral("  firma: ABC - karty "), QStringLiteral("  firma: ABC - karty ")},
      {QStringLiteral("   "), QStringLiteral(" karty "), QStringLiteral(" karty ")},
      {Company, QStringLiteral("Firma: ABC (NIP 1234567890) - karty KPO"), QStringLiteral("Karty KPO")},
      {Company, QStringLiteral("firma: ABC (NIP 1234567890); raport"), QStringLiteral("Raport")},
      {Company, QStringLiteral("ABC (NIP 1234567890) \u2013 karty KEO"), QStringLiteral("Karty KEO")},
      {Company, QStringLiteral("Ewidencja \u2014 ABC (NIP 1234567890)"), QStringLiteral("Ewidencja")},
      {Company, QStringLiteral("ABC (NIP 1234567890): - , \u0142\u00F3d\u017A"),
       QStringLiteral("\u0141\u00F3d\u017A")},
      {Company, QStringLiteral("Firma: ABC (NIP 1234567890)"), QString()},
      {Company, QStringLiteral("Lista odpadów - 2024"), QStringLiteral("Lista odpadów - 2024")},
      {QStringLiteral(" ") + Company + QStringLiteral(" "), QStringLiteral("Karty, ABC (NIP 1234567890)"),
       QStringLiteral("Karty")},
  };
  for (const TCase& c : cases) {
    SetHeaderCompanyText(c.CompanyText);
    EXPECT_EQ(CleanSubtitle(c.Text), c.Expected) << c.Text.toStdString();
  }
}

TEST_F(AppFormHeader, RedundantSubtitles) {
  SetHeaderCompanyText(Company);
  // The text holds nothing but the company, so cleaning leaves it empty; that counts as redundant
  // just as the blank text below does.
  EXPECT_TRUE(IsRedundantSubtitle(QStringLiteral("Firma: ABC (NIP 1234567890)")));
  // Upper case shows that the comparison with the application's title ignores case.
  EXPECT_TRUE(IsRedundantSubtitle(ApplicationTitle().toUpper()));
  EXPECT_TRUE(IsRedundantSubtitle(QStringLiteral(" vid arividur ")));
  EXPECT_TRUE(IsRedundantSubtitle(QStringLiteral("  ")));
  EXPECT_FALSE(IsRedundantSubtitle(QStringLiteral("Karty KPO")));
}

TEST_F(AppFormHeader, CompactHeaderPutsTitleAndSubtitleOnOneLine) {
  SetHeaderCompanyText(Company);
  SetWindowScale(150, false);
  THeaderWindow h = BuildHeaderWindow(QStringLiteral("Firma: ABC (NIP 1234567890) - karty KPO"));
  ApplyWindowScale(h.Window.get());
  // 18 points at 150 %. The title must be above the limit before CompactHeader runs, or the 20
  // below would prove nothing.
  EXPECT_DOUBLE_EQ(h.Title->font().pointSizeF(), 27);

  EXPECT_TRUE(CompactHeader(h.Window.get()));
  EXPECT_TRUE(h.Logo->isHidden());
  // At 150 % the limit is MulDiv(13, 150, 100) = 20 points.
  EXPECT_DOUBLE_EQ(h.Title->font().pointSizeF(), 20);
  EXPECT_EQ(h.TextGroup->direction(), QBoxLayout::LeftToRight);
  EXPECT_EQ(h.Subtitle->text(), QStringLiteral("Karty KPO"));
  EXPECT_FALSE(h.Subtitle->isHidden());
  // The larger title font reaches further below its baseline. Lifting the subtitle by the
  // difference of the two descents puts both texts on one baseline; the max keeps the margin from
  // going negative.
  EXPECT_EQ(h.Subtitle->contentsMargins().bottom(),
            std::max(0, TextDescent(h.Title) - TextDescent(h.Subtitle)));
  // The result tells whether anything was changed, so a second call on a compact header gives
  // false.
  EXPECT_FALSE(CompactHeader(h.Window.get()));

  // A subtitle set later is cleaned and hidden or shown at once.
  SetHeaderSubtitle(h.Subtitle, QStringLiteral("Firma: ABC (NIP 1234567890)"));
  EXPECT_TRUE(h.Subtitle->isHidden());
  SetHeaderSubtitle(h.Subtitle, QStringLiteral("ABC (NIP 1234567890) - raport roczny"));
  EXPECT_EQ(h.Subtitle->text(), QStringLiteral("Raport roczny"));
  EXPECT_FALSE(h.Subtitle->isHidden());

  // At 125 % the limit is 16.
  SetWindowScale(125, false);
  THeaderWindow other = BuildHeaderWindow(QStringLiteral("Wastrix"));
  ApplyWindowScale(other.Window.get());
  EXPECT_TRUE(CompactHeader(other.Window.get()));
  // 13 * 125 / 100 is 16.25, rounded to 16; the scaled title had 22.5 points.
  EXPECT_DOUBLE_EQ(other.Title->font().pointSizeF(), 16);
  EXPECT_TRUE(other.Subtitle->isHidden());
}

TEST_F(AppFormHeader, MainWindowAndWindowsWithoutLogoAreLeftAsTheyAre) {
  THeaderWindow main = BuildHeaderWindow(QStringLiteral("Wastrix"));
  SetAppMainWindow(main.Window.get());
  // The same header is compacted in the other tests; being registered as the main window is what
  // makes the difference here.
  EXPECT_FALSE(CompactHeader(main.Window.get()));
  EXPECT_FALSE(main.Logo->isHidden());

  THeaderWindow plain = BuildHeaderWindow(QStringLiteral("Wastrix"), false);
  EXPECT_FALSE(CompactHeader(plain.Window.get()));
  EXPECT_EQ(plain.TextGroup->direction(), QBoxLayout::TopToBottom);
  EXPECT_DOUBLE_EQ(plain.Title->font().pointSizeF(), 18);

  // Shown through the show steps, a window is compacted before it appears.
  THeaderWindow shown = BuildHeaderWindow(QStringLiteral("Karty"));
  // There is no CompactHeader call here: showing the window has to be enough. The 13 points
  // expected below are the limit at 100 %.
  shown.Window->show();
  EXPECT_TRUE(shown.Logo->isHidden());
  EXPECT_DOUBLE_EQ(shown.Title->font().pointSizeF(), 13);
}

TEST_F(AppFormHeader, CodeBuiltHeaderStaysCompactAndItsTitleSizeFollowsTheScaleAlone) {
  struct TPath {
    int Created;
    std::vector<int> Then;
    double Points;
  };
  // The size must come from the design and the current scale, not from the size before. On the
  // path 100, 125, 150, scaling the rounded 16 on by 150/125 would give 19.2 instead of 20, and
  // from 150 back to 100 the 20 would become 13.3 instead of 13.
  const TPath paths[] = {{150, {}, 20},    {100, {150}, 20}, {100, {125, 150}, 20},
                         {150, {100}, 13}, {100, {125}, 16}, {150, {125}, 16}};
  for (const TPath& path : paths) {
    SetWindowScale(path.Created, false);
    TAppCodeForm form(nullptr, QStringLiteral("Karty KPO"), QStringLiteral("Lista kart"));
    form.AfterConstruction();
    CompactHeader(&form);
    for (int scale : path.Then) {
      SetWindowScale(scale, false);
      CompactHeader(&form);
    }
    EXPECT_DOUBLE_EQ(form.TitleText()->font().pointSizeF(), path.Points) << path.Created;
  }

  // The compaction is the layout kit's own: rebuilding the group keeps it.
  SetWindowScale(100, false);
  TAppCodeForm form(nullptr, QStringLiteral("Karty KPO"), QStringLiteral("Lista kart"));
  form.AfterConstruction();
  EXPECT_TRUE(CompactHeader(&form));
  TAppLayoutItem* title = FindLayoutItem(form.TitleText());
  TAppLayoutGroup* titles = title->ParentGroup();
  // Relayout builds the Qt layout anew from the group's own settings, so a direction set only on
  // the QBoxLayout would be lost at this point.
  titles->Relayout();
  EXPECT_EQ(titles->Direction(), ldHorizontal);
  auto* row = qobject_cast<QBoxLayout*>(titles->layout());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->direction(), QBoxLayout::LeftToRight);
  EXPECT_EQ(title->AlignVert(), avBottom);
  EXPECT_EQ(FindLayoutItem(form.SubtitleText())->AlignHorz(), ahClient);
  EXPECT_FALSE(FindLayoutItem(form.Logo())->Visible());
  // Still false after the rebuild: nothing came back that would have to be compacted again.
  EXPECT_FALSE(CompactHeader(&form));
}

} // namespace WASTRIX_TEST_UNIT
