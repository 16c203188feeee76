/*
 * Wraps Fusion and adjusts its answers: an override lets QProxyStyle do the work first, then
 * changes the result, or hands it an altered copy of the style option. Geometry depends on
 * ScaleFor, asked afresh at each call, so the class stores no scale. Spin box and combo box sizes,
 * button rectangles and edit field rectangles share ExtraButtonWidth, which keeps them consistent
 * with one another. Drawing recolours indicator frames on a dark Base, shortens header captions
 * before they are painted, and adds focus marks on top of what Fusion has drawn.
 */
#include "uAppStyle.h"

#include "uAppScale.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <QtWidgets/private/qstyle_p.h>

// The created Fusion style passes to QProxyStyle, which owns and deletes it.
TAppStyle::TAppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
  // The style is still Fusion to whoever asks for its name (as
  // QStyleFactory would have named it).
  static_cast<QStylePrivate*>(QObjectPrivate::get(this))->name = QStringLiteral("fusion");
}

// A widget whose window carries no marker counts as 100, even while the program's current scale is
// 150.
int TAppStyle::ScaleFor(const QWidget* AWidget) { return AWidget ? FormWindowScale(AWidget) : WindowScale(); }

bool TAppStyle::IsDarkPalette(const QPalette& APalette) {
  return APalette.color(QPalette::Base).lightness() < 128;
}

// An invalid colour means a light palette; drawPrimitive then leaves the drawing to Fusion
// unchanged.
QColor TAppStyle::IndicatorOutline(const QPalette& APalette) {
  if (!IsDarkPalette(APalette))
    return {};
  const QColor base = APalette.color(QPalette::Base);
  const QColor text = APalette.color(QPalette::Text);
  // Goes 45 % of the way from Base to Text in each channel: from 30 to 230 gives 30 + 200 * 45 /
  // 100 = 120. It works in either direction, as the difference may be negative.
  const auto mix = [](int a, int b) { return a + (b - a) * 45 / 100; };
  return QColor(mix(base.red(), text.red()), mix(base.green(), text.green()), mix(base.blue(), text.blue()));
}

int TAppStyle::pixelMetric(PixelMetric AMetric, const QStyleOption* AOption, const QWidget* AWidget) const {
  const int value = QProxyStyle::pixelMetric(AMetric, AOption, AWidget);
  switch (AMetric) {
  case PM_IndicatorWidth:
  case PM_IndicatorHeight:
  case PM_ExclusiveIndicatorWidth:
  // Rounded to the nearest, halves up: 14 pixels become 18 at 125 % (17.5) and 21 at 150 %.
  case PM_ExclusiveIndicatorHeight: return MulDiv(value, ScaleFor(AWidget), 100);
  // Other metrics stay unscaled, among them PM_SmallIconSize, which drawControl subtracts for a
  // header's icon.
  default: return value;
  }
}

// Measures the button as Fusion lays it out and returns only the growth: a 20 pixel arrow at 150 %
// gives 30 - 20 = 10. The result is 0 at 100 %, without an option, for a spin box without buttons
// and for other controls.
int TAppStyle::ExtraButtonWidth(ComplexControl AControl, const QStyleOptionComplex* AOption,
                                const QWidget* AWidget) const {
  const int scale = ScaleFor(AWidget);
  if (scale == 100 || !AOption)
    return 0;
  int width = 0;
  if (AControl == CC_SpinBox) {
    const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(AOption);
    if (!spin || spin->buttonSymbols == QAbstractSpinBox::NoButtons)
      return 0;
    // The base version is called on purpose: this class's subControlRect calls ExtraButtonWidth,
    // so using it here would recurse without end.
    width = QProxyStyle::subControlRect(AControl, AOption, SC_SpinBoxUp, AWidget).width();
  } else if (AControl == CC_ComboBox) {
    width = QProxyStyle::subControlRect(AControl, AOption, SC_ComboBoxArrow, AWidget).width();
  }
  return width > 0 ? MulDiv(width, scale, 100) - width : 0;
}

QRect TAppStyle::subControlRect(ComplexControl AControl, const QStyleOptionComplex* AOption, SubControl ASub,
                                const QWidget* AWidget) const {
  QRect rect = QProxyStyle::subControlRect(AControl, AOption, ASub, AWidget);
  const int extra = ExtraButtonWidth(AControl, AOption, AWidget);
  // A null option gives an extra of 0, so AOption can be dereferenced below this line.
  if (extra <= 0 || rect.isEmpty())
    return rect;
  const bool rightToLeft = AOption->direction == Qt::RightToLeft;
  // The buttons sit at the right end, or at the left end in a right-to-left layout. Their outer
  // edge stays put and the inner edge moves into the field.
  const auto widen = [&] {
    if (rightToLeft)
      rect.setRight(rect.right() + extra);
    else
      rect.setLeft(rect.left() - extra);
  };
  // Pulls in the edit field's edge beside the buttons by the same amount, so that the two don't
  // overlap.
  const auto narrow = [&] {
    if (rightToLeft)
      rect.setLeft(rect.left() + extra);
    else
      rect.setRight(rect.right() - extra);
  };
  if (AControl == CC_SpinBox) {
    if (ASub == SC_SpinBoxUp || ASub == SC_SpinBoxDown)
      widen();
    else if (ASub == SC_SpinBoxEditField)
      narrow();
  } else if (AControl == CC_ComboBox) {
    if (ASub == SC_ComboBoxArrow)
      widen();
    else if (ASub == SC_ComboBoxEditField)
      narrow();
  }
  return rect;
}

QSize TAppStyle::sizeFromContents(ContentsType AType, const QStyleOption* AOption, const QSize& ASize,
                                  const QWidget* AWidget) const {
  QSize size = QProxyStyle::sizeFromContents(AType, AOption, ASize, AWidget);
  if (AType == CT_SpinBox || AType == CT_ComboBox) {
    const auto* complex = qstyleoption_cast<const QStyleOptionComplex*>(AOption);
    // The control's size grows by what the buttons gain, so the edit field keeps the room Fusion
    // gave it. An option that isn't complex casts to null and adds nothing.
    size.rwidth() += ExtraButtonWidth(AType == CT_SpinBox ? CC_SpinBox : CC_ComboBox, complex, AWidget);
  }
  return size;
}

void TAppStyle::drawPrimitive(PrimitiveElement AElement, const QStyleOption* AOption, QPainter* APainter,
                              const QWidget* AWidget) const {
  if (AOption && (AElement == PE_IndicatorCheckBox || AElement == PE_IndicatorRadioButton ||
                  AElement == PE_IndicatorItemViewItemCheck)) {
    const QColor outline = IndicatorOutline(AOption->palette);
    if (outline.isValid()) {
      // Fusion draws the frame in the window colour darkened by 140 % and
      // lightened by 110 %; a window colour that much lighter gives it.
      const QColor window = outline.lighter(127);
      // Takes the option by value in its concrete type: the caller's option stays untouched, and
      // the fields of a button or item option reach Fusion, which a copy as plain QStyleOption
      // would drop.
      const auto draw = [&](auto ACopy) {
        // The three groups are set alike, so the colour holds whichever group the palette is
        // currently in.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
          ACopy.palette.setColor(group, QPalette::Window, window);
        QProxyStyle::drawPrimitive(AElement, &ACopy, APainter, AWidget);
      };
      if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(AOption))
        draw(*button);
      else if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(AOption))
        draw(*item);
      else
        draw(*AOption);
      return;
    }
  }
  QProxyStyle::drawPrimitive(AElement, AOption, APainter, AWidget);
}

QString TAppStyle::HeaderCaptionText(const QString& ACaption, const QFontMetrics& AMetrics, int AWidth) {
  if (AMetrics.horizontalAdvance(ACaption) <= AWidth)
    return ACaption;
  // A width below zero, as an icon wider than its section would leave, is taken as 0.
  return AMetrics.elidedText(ACaption, Qt::ElideRight, std::max(0, AWidth));
}

bool TAppStyle::IsHeaderCaptionCut(const QHeaderView* AHeader, int ALogical) {
  if (!AHeader || !AHeader->model() || ALogical < 0 || ALogical >= AHeader->count())
    return false;
  const Qt::Orientation orientation = AHeader->orientation();
  const QString caption = AHeader->model()->headerData(ALogical, orientation, Qt::DisplayRole).toString();
  if (caption.isEmpty())
    return false;
  // The label rectangle as the header's own painting asks the style for it.
  QStyleOptionHeader option;
  option.initFrom(AHeader);
  option.section = ALogical;
  option.text = caption;
  option.orientation = orientation;
  if (orientation == Qt::Horizontal) {
    // Tells the style along which axis the sort mark takes its room from the label.
    option.state |= State_Horizontal;
    option.rect = QRect(0, 0, AHeader->sectionSize(ALogical), AHeader->height());
  } else {
    option.rect = QRect(0, 0, AHeader->width(), AHeader->sectionSize(ALogical));
  }
  if (AHeader->isSortIndicatorShown() && AHeader->sortIndicatorSection() == ALogical)
    option.sortIndicator = AHeader->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                               : QStyleOptionHeader::SortUp;
  const QRect label = AHeader->style()->subElementRect(SE_HeaderLabel, &option, AHeader);
  return QFontMetrics(AHeader->viewport()->font()).horizontalAdvance(caption) > label.width();
}

void TAppStyle::drawControl(ControlElement AElement, const QStyleOption* AOption, QPainter* APainter,
                            const QWidget* AWidget) const {
  const auto* header = AElement == CE_HeaderLabel && APainter
                           ? qstyleoption_cast<const QStyleOptionHeader*>(AOption)
                           : nullptr;
  if (header) {
    // Measured in the font the label is drawn in, beside its icon.
    QFont font = APainter->font();
    // A label in State_On is drawn bold and so wider; measured in the plain font, a caption could
    // seem to fit and still be clipped.
    if (header->state & State_On)
      font.setBold(true);
    int width = header->rect.width();
    // The icon and a 2 pixel gap come off the label: 100 pixels with a 16 pixel icon leave 82.
    if (!header->icon.isNull())
      width -= pixelMetric(PM_SmallIconSize, header, AWidget) + 2;
    const QString text = HeaderCaptionText(header->text, QFontMetrics(font), width);
    if (text != header->text) {
      const auto draw = [&](auto ACopy) {
        ACopy.text = text;
        QProxyStyle::drawControl(AElement, &ACopy, APainter, AWidget);
      };
      // The V2 type is tried first, because a copy as QStyleOptionHeader would lose its additional
      // fields.
      if (const auto* second = qstyleoption_cast<const QStyleOptionHeaderV2*>(AOption))
        draw(*second);
      else
        draw(*header);
      return;
    }
  }
  QProxyStyle::drawControl(AElement, AOption, APainter, AWidget);
  if (!AOption || !APainter || !(AOption->state & State_HasFocus))
    return;
  if (AElement == CE_ShapedFrame && qobject_cast<const QAbstractScrollArea*>(AWidget)) {
    // A list or a page shows that it has the focus by its frame, as a field
    // does: a list's selected row looks the same with the focus and without.
    APainter->save();
    APainter->setPen(QPen(AOption->palette.color(QPalette::Highlight), 1));
    APainter->setBrush(Qt::NoBrush);
    const QRect frame = AOption->rect;
    // A one pixel pen draws a rectangle's right and bottom lines one pixel further out, hence the
    // -1. With the second rectangle inside it, the frame is two pixels thick.
    APainter->drawRect(frame.adjusted(0, 0, -1, -1));
    APainter->drawRect(frame.adjusted(1, 1, -2, -2));
    APainter->restore();
  } else if (AElement == CE_PushButton && (AOption->state & State_KeyboardFocusChange) &&
             qobject_cast<const QPushButton*>(AWidget)) {
    // Fusion marks a focused button as it marks the default button, with a
    // highlighted outline: a ring inside tells the focus apart.
    APainter->save();
    APainter->setRenderHint(QPainter::Antialiasing, true);
    APainter->setPen(QPen(AOption->palette.color(QPalette::Highlight), 2));
    APainter->setBrush(Qt::NoBrush);
    APainter->drawRoundedRect(QRectF(AOption->rect).adjusted(3, 3, -3, -3), 2, 2);
    APainter->restore();
  }
}
