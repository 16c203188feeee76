#pragma once
// The program's style: Fusion with two corrections. In a dark palette the
// frames of check boxes and radio buttons (also the check cells of lists)
// are drawn in a colour that stands out from the Base colour; Fusion derives
// them from the window colour, which in the dark palette is almost Base.
// Indicators and the buttons of spin boxes and combo boxes grow with the
// window scale of the widget they are drawn for, as its text does. A list
// header's caption too long for its section ends in an ellipsis, its start
// kept whatever its alignment (Fusion clips it, a right-aligned one at its
// start). A list or a scrolled page with the focus draws a highlighted frame,
// and a button focused from the keyboard a ring inside its edge: Fusion
// marks neither apart from the selection or the default button.

#include <QProxyStyle>

class QHeaderView;

class TAppStyle : public QProxyStyle {
  Q_OBJECT
public:
  TAppStyle();

  int pixelMetric(PixelMetric AMetric, const QStyleOption* AOption = nullptr,
                  const QWidget* AWidget = nullptr) const override;
  QRect subControlRect(ComplexControl AControl, const QStyleOptionComplex* AOption, SubControl ASub,
                       const QWidget* AWidget = nullptr) const override;
  QSize sizeFromContents(ContentsType AType, const QStyleOption* AOption, const QSize& ASize,
                         const QWidget* AWidget = nullptr) const override;
  void drawPrimitive(PrimitiveElement AElement, const QStyleOption* AOption, QPainter* APainter,
                     const QWidget* AWidget = nullptr) const override;
  void drawControl(ControlElement AElement, const QStyleOption* AOption, QPainter* APainter,
                   const QWidget* AWidget = nullptr) const override;

  // The percent the style scales to for the widget: that of its window, the
  // program's current scale without a widget.
  static int ScaleFor(const QWidget* AWidget);
  // The colour of indicator frames in the palette (invalid: Fusion's own).
  static QColor IndicatorOutline(const QPalette& APalette);
  static bool IsDarkPalette(const QPalette& APalette);
  // The caption of a header section as drawn in its label rectangle: whole,
  // or cut at its end with an ellipsis.
  static QString HeaderCaptionText(const QString& ACaption, const QFontMetrics& AMetrics, int AWidth);
  // The caption of the header's section does not fit its section whole.
  static bool IsHeaderCaptionCut(const QHeaderView* AHeader, int ALogical);

private:
  // How much wider the spin box buttons or the combo box arrow are at the scale.
  int ExtraButtonWidth(ComplexControl AControl, const QStyleOptionComplex* AOption,
                       const QWidget* AWidget) const;
};
