/*
 * Checks that TAppStyle enlarges Fusion's indicators and arrow buttons by the scale of the window
 * a widget sits in, and that unticked indicators stay visible on a dark base. A plain Fusion style
 * serves as the yardstick: expected sizes are worked out from its answers, so no Fusion
 * measurements are written down here. The scale travels from a marker on the window to the check
 * box inside it, which is the widget handed to the style. The drawing test paints into an image
 * and measures the result, and the last test looks at the style the application really runs with.
 */
#include "UiTestKit.h"

#include "uAppStyle.h"

#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <memory>

namespace WASTRIX_TEST_UNIT {

namespace {

class AppStyle : public TUiTest {
protected:
  TAppStyle Style;
  // Asked with the unmarked window, so its answers stand for the 100 % sizes.
  std::unique_ptr<QStyle> Fusion{QStyleFactory::create(QStringLiteral("Fusion"))};
};

// The largest difference in grey between any pixel and the colour.
int MaxContrast(const QImage& AImage, const QColor& AColor) {
  // Only grey levels are compared, so two colours of different hue but equal grey count as no
  // contrast. An image filled with the colour gives 0.
  int most = 0;
  for (int y = 0; y < AImage.height(); ++y)
    for (int x = 0; x < AImage.width(); ++x)
      most = std::max(most, std::abs(qGray(AImage.pixel(x, y)) - qGray(AColor.rgb())));
  return most;
}

} // namespace

TEST_F(AppStyle, IndicatorsAndButtonsGrowWithTheScaleOfTheirWindow) {
  QWidget plain;
  QCheckBox inPlain(&plain);
  QWidget scaled;
  // The marker goes on the window and not on the check box, so the style has to look up through
  // the parents to find the 150.
  EnsureScaleMarker(&scaled)->Percent = 150;
  QCheckBox inScaled(&scaled);
  for (QStyle::PixelMetric metric :
       {QStyle::PM_IndicatorWidth, QStyle::PM_IndicatorHeight, QStyle::PM_ExclusiveIndicatorWidth,
        QStyle::PM_ExclusiveIndicatorHeight}) {
    const int designed = Fusion->pixelMetric(metric, nullptr, &plain);
    // A size of 0 stays 0 at any percent and would let the comparisons below pass without scaling.
    ASSERT_GT(designed, 0);
    EXPECT_EQ(Style.pixelMetric(metric, nullptr, &inPlain), designed) << metric;
    EXPECT_EQ(Style.pixelMetric(metric, nullptr, &inScaled), MulDiv(designed, 150, 100)) << metric;
    // Without a widget the program's scale counts.
    EXPECT_EQ(Style.pixelMetric(metric), MulDiv(designed, WindowScale(), 100)) << metric;
  }
  EXPECT_EQ(Style.name(), QStringLiteral("fusion"));

  QStyleOptionSpinBox spin;
  spin.rect = QRect(0, 0, 120, 30);
  spin.subControls = QStyle::SC_All;
  spin.buttonSymbols = QAbstractSpinBox::UpDownArrows;
  spin.frame = true;
  QStyleOptionComboBox combo;
  combo.rect = QRect(0, 0, 160, 30);
  combo.subControls = QStyle::SC_All;
  combo.editable = true;
  combo.frame = true;
  struct TCase {
    QStyle::ComplexControl Control;
    const QStyleOptionComplex* Option;
    QStyle::SubControl Button;
    QStyle::SubControl Field;
  };
  for (const TCase& c :
       {TCase{QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxEditField},
        TCase{QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxDown, QStyle::SC_SpinBoxEditField},
        TCase{QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxArrow, QStyle::SC_ComboBoxEditField}}) {
    const QRect button = Fusion->subControlRect(c.Control, c.Option, c.Button, &plain);
    const QRect field = Fusion->subControlRect(c.Control, c.Option, c.Field, &plain);
    ASSERT_GT(button.width(), 0);
    EXPECT_EQ(Style.subControlRect(c.Control, c.Option, c.Button, &inPlain), button);
    const QRect wide = Style.subControlRect(c.Control, c.Option, c.Button, &inScaled);
    // For a button 20 px wide, MulDiv gives 30 and extra is 10: the button's left edge moves 10 px
    // left while its right edge stays, and the field ends 10 px earlier, so the two do not
    // overlap.
    const int extra = MulDiv(button.width(), 150, 100) - button.width();
    EXPECT_EQ(wide, button.adjusted(-extra, 0, 0, 0)) << c.Control;
    EXPECT_EQ(Style.subControlRect(c.Control, c.Option, c.Field, &inScaled), field.adjusted(0, 0, -extra, 0))
        << c.Control;
    const QStyle::ContentsType type =
        c.Control == QStyle::CC_SpinBox ? QStyle::CT_SpinBox : QStyle::CT_ComboBox;
    // The whole control asks for the same extra width, otherwise the wider button would take its
    // room from the text.
    EXPECT_EQ(Style.sizeFromContents(type, c.Option, QSize(50, 20), &inScaled).width(),
              Fusion->sizeFromContents(type, c.Option, QSize(50, 20), &plain).width() + extra);
  }
}

TEST_F(AppStyle, UntickedIndicatorsStandOutFromTheDarkBase) {
  const QPalette dark = DarkPalette();
  const QColor base = dark.color(QPalette::Base);
  QStyleOptionButton button;
  QStyleOptionViewItem item;
  for (QStyleOption* option : {static_cast<QStyleOption*>(&button), static_cast<QStyleOption*>(&item)}) {
    option->rect = QRect(2, 2, 14, 14);
    option->palette = dark;
    // Off and unchecked, no tick is drawn, so the contrast has to come from the frame or the fill.
    option->state = QStyle::State_Enabled | QStyle::State_Off;
  }
  item.features = QStyleOptionViewItem::HasCheckIndicator;
  item.checkState = Qt::Unchecked;
  struct TCase {
    QStyle::PrimitiveElement Element;
    const QStyleOption* Option;
  };
  for (const TCase& c :
       {TCase{QStyle::PE_IndicatorCheckBox, &button}, TCase{QStyle::PE_IndicatorRadioButton, &button},
        TCase{QStyle::PE_IndicatorItemViewItemCheck, &item}}) {
    QImage image(18, 18, QImage::Format_ARGB32);
    image.fill(base);
    {
      // The inner block ends the painter before the image's pixels are read.
      QPainter painter(&image);
      Style.drawPrimitive(c.Element, c.Option, &painter);
    }
    EXPECT_GE(MaxContrast(image, base), 60) << c.Element;
  }
  EXPECT_GE(std::abs(qGray(TAppStyle::IndicatorOutline(dark).rgb()) - qGray(base.rgb())), 60);
  // The light palette keeps Fusion's own frames.
  EXPECT_FALSE(TAppStyle::IndicatorOutline(LightPalette()).isValid());
}

TEST_F(AppStyle, TheProgramRunsWithIt) {
  InitializeAppearance();
  // The class is checked because the name cannot tell: TAppStyle also answers "fusion".
  EXPECT_NE(qobject_cast<TAppStyle*>(QApplication::style()), nullptr);
}

} // namespace WASTRIX_TEST_UNIT
