// Texts too long for their room: every kind the builders make ends in an
// ellipsis where it is cut, keeps its start readable and shows whole in its
// hint; where the room is there, the text is whole.

#include "UiTestKit.h"

#include "uAppCodeForm.h"
#include "uAppFormFit.h"
#include "uAppStyle.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QStyleOption>
#include <QToolTip>

namespace WASTRIX_TEST_UNIT {

namespace {

class AppCutText : public TUiTest {};

const QChar Ellipsis(0x2026);

void Settle() {
  for (int i = 0; i < 3; ++i)
    QCoreApplication::processEvents();
}

// The hint the widget shows when the mouse rests on it at `at`.
QString HintAt(QWidget* widget, const QPoint& at) {
  QToolTip::hideText();
  QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &help);
  // A widget without a hint lets the event go.
  return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

TEST_F(AppCutText, LabelsEndInAnEllipsisWhereCutAndShowWholeInTheirHints) {
  // A window in a tab gets the room its tab has, however little.
  QWidget host;
  auto* docked = new TAppCodeForm(&host, QStringLiteral("Uprawnienia - BDO - karty przekazania odpadów"),
                                  QStringLiteral("Grupa: Odpady · Użytkownik: Administrator (Admin)"));
  TAppCodeForm& form = *docked;
  form.setWindowFlags(Qt::Widget);
  TAppLayoutGroup* row = form.AddPanel(form.Body(), ldHorizontal);
  TAppLabel* plain = form.AddLabel(row, QStringLiteral("Domyślne: Wastrix - baza lokalna"), false);
  plain->setFixedWidth(120);
  TAppLabel* sum = form.AddSummaryLabel(form.Body());
  sum->setText(
      QStringLiteral("Wpisów: 1, wytworzono razem 1,2346 Mg; odpady wytworzone poza instalacją: 0,0000 Mg."));
  CompactHeader(&form);
  form.setGeometry(0, 0, 300, 300);
  host.resize(1300, 300);
  host.show();
  Settle();
  const struct {
    const char* Name;
    TAppLabel* Label;
  } labels[] = {
      {"title", form.TitleText()}, {"subtitle", form.SubtitleText()}, {"label", plain}, {"summary", sum}};
  for (const auto& c : labels) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(c.Label->isVisible());
    EXPECT_TRUE(c.Label->IsTextCut());
    const QString shown = c.Label->ShownText();
    EXPECT_TRUE(shown.endsWith(Ellipsis)) << shown.toStdString();
    EXPECT_GE(shown.size(), 4);
    EXPECT_TRUE(c.Label->text().startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LE(c.Label->width(), form.width());
    EXPECT_EQ(HintAt(c.Label, QPoint(2, 2)), c.Label->text());
  }

  // With room for them the texts are whole and hint nothing of their own.
  plain->setFixedWidth(400);
  form.setGeometry(0, 0, 1300, 300);
  Settle();
  for (const auto& c : labels) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(c.Label->IsTextCut());
    EXPECT_EQ(c.Label->ShownText(), c.Label->text());
    if (c.Label != sum) {
      EXPECT_TRUE(HintAt(c.Label, QPoint(2, 2)).isEmpty());
    }
  }
}

TEST_F(AppCutText, ASummaryLineTakesTheRestOfItsRowInADockedWindow) {
  // A window in a tab lets its plain rows flow onto further lines; the
  // summary line after the buttons takes what its line has left.
  QWidget host;
  auto* form = new TAppCodeForm(&host, QStringLiteral("Ewidencja odpadów"), QString());
  form->setWindowFlags(Qt::Widget);
  EnsureScaleMarker(form);
  TAppLayoutGroup* row = form->AddPanel(form->Body(), ldHorizontal);
  form->AddButton(row, QStringLiteral("Nowy wpis"), aiAdd, {}, 0);
  form->AddButton(row, QStringLiteral("Zmień"), aiEdit, {}, 0);
  TAppLabel* sum = form->AddSummaryLabel(row);
  sum->setText(QStringLiteral("Wpisów: 1, wytworzono razem 1,2346 Mg."));
  form->setGeometry(0, 0, 900, 400);
  host.resize(900, 400);
  host.show();
  TAppFormFit::Fit(form);
  Settle();
  ASSERT_EQ(row->WrapMode(), wmImmediateChildren);
  EXPECT_GT(sum->width(), sum->minimumWidth());
  EXPECT_FALSE(sum->IsTextCut());
  EXPECT_EQ(sum->ShownText(), sum->text());
  EXPECT_LE(sum->geometry().right(), row->contentsRect().right());
}

TEST_F(AppCutText, ListHeadersCutAtTheEndOfTheirCaptionsWhateverTheirAlignment) {
  TAppCodeForm form(nullptr, QStringLiteral("Sprawozdanie"), QString());
  TAppGridView* view = nullptr;
  form.AddGrid(form.Body(), view, 100);
  const struct {
    const char* Caption;
    TAppValueType Type;
  } columns[] = {{"Poza instalacją [Mg]", TAppValueType::Float},
                 {"Wymagany [%]", TAppValueType::Float},
                 {"Planowany transport", TAppValueType::DateTime},
                 {"Kod", TAppValueType::String}};
  for (const auto& c : columns)
    TAppCodeForm::AddGridColumn(view, QString::fromUtf8(c.Caption), c.Type, 50, false);
  form.resize(700, 300);
  form.show();
  Settle();
  QHeaderView* header = view->horizontalHeader();
  for (int column = 0; column < 4; ++column) {
    SCOPED_TRACE(columns[column].Caption);
    const QString caption = QString::fromUtf8(columns[column].Caption);
    header->resizeSection(column, column == 3 ? 120 : 60);
    const bool cut = column != 3;
    EXPECT_EQ(TAppStyle::IsHeaderCaptionCut(header, column), cut);

    // The label is drawn as the style cuts it: the caption's start, then the
    // ellipsis, standing where its alignment puts it.
    QStyleOptionHeader option;
    option.initFrom(header);
    option.rect = QRect(0, 0, 54, 20);
    option.text = caption;
    option.textAlignment =
        view->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
    const QString shown = TAppStyle::HeaderCaptionText(caption, option.fontMetrics, option.rect.width());
    const auto draw = [&](const QString& text, bool byStyle) {
      QImage image(option.rect.size(), QImage::Format_ARGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.setFont(header->font());
      QStyleOptionHeader copy = option;
      copy.text = text;
      if (byStyle)
        header->style()->drawControl(QStyle::CE_HeaderLabel, &copy, &painter, header);
      else
        header->style()->drawItemText(&painter, copy.rect, static_cast<int>(copy.textAlignment), copy.palette,
                                      true, text, QPalette::ButtonText);
      return image;
    };
    if (cut) {
      EXPECT_TRUE(shown.endsWith(Ellipsis)) << shown.toStdString();
      EXPECT_TRUE(caption.startsWith(shown.chopped(1)));
      EXPECT_LE(option.fontMetrics.horizontalAdvance(shown), option.rect.width());
    } else {
      EXPECT_EQ(shown, caption);
    }
    EXPECT_EQ(draw(caption, true), draw(shown, false));

    // The hint names a cut caption whole.
    const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
    const QString hint = HintAt(header->viewport(), at);
    if (cut)
      EXPECT_EQ(hint, caption);
    else
      EXPECT_NE(hint, caption);
  }
}

} // namespace WASTRIX_TEST_UNIT
