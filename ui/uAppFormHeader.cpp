/*
 * Turns the header of a secondary window into one compact row: the logo is hidden, and title and
 * subtitle stand side by side at the bottom edge. CompactHeader finds logo and title, then works
 * either through the layout kit's items or on a plain box layout, whichever holds the title. Its
 * steps compare before they write, and the result tells whether anything had to change. Subtitles
 * are freed of the company name held in one shared text, so that text has to be set before headers
 * are compacted or subtitles assigned.
 */
#include "uAppFormHeader.h"

#include "uAppEditors.h"
#include "uAppLayout.h"
#include "uAppScale.h"
#include "uAppText.h"
#include "uAppWindowServices.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>

namespace {

// While this is empty, CleanSubtitle returns its input untouched. A later change doesn't reach
// subtitles that are already set.
QString gCompanyText;

const QString CompanyPrefix = QStringLiteral("Firma: ");
const QString HeaderMakerName = QStringLiteral("Vid Arividur");

// Both values must deduce to the same T, so some callers convert explicitly. Callers collect the
// result with |=, which doesn't short-circuit: with || a first change would suppress the later
// steps.
template <class T> bool Change(const T& current, const T& wanted, const std::function<void()>& write) {
  if (current == wanted)
    return false;
  write();
  return true;
}

// Looks at the direct items only, in layout order. Spacers and nested layouts have no widget and
// are passed over.
QLabel* FirstLabelIn(QLayout* layout, const QWidget* except = nullptr) {
  if (!layout)
    return nullptr;
  for (int i = 0; i < layout->count(); ++i)
    if (auto* label = qobject_cast<QLabel*>(layout->itemAt(i)->widget()))
      if (label != except)
        return label;
  return nullptr;
}

} // namespace

QString HeaderCompanyText() { return gCompanyText; }

void SetHeaderCompanyText(const QString& text) { gCompanyText = text; }

bool IsSubtitleSeparator(QChar c) {
  switch (c.unicode()) {
  case u',':
  case u'-':
  case u':':
  case u';':
  case 0x2013: // en dash
  case 0x2014: // em dash
    return true;
  default: return false;
  }
}

// Removes the first, case-sensitive occurrence of the company name, with the prefix before it if
// there is one. With the company "ABC", "Firma: ABC - kunden" has the name at 7; the prefix is 7
// long, so 10 characters go from position 0, "- kunden" remains, and the result is "Kunden". A
// text without the name comes back as it is, with its separators and capitalisation.
QString CleanSubtitle(const QString& text) {
  const QString company = TrimText(gCompanyText);
  if (company.isEmpty())
    return text;
  qsizetype position = text.indexOf(company);
  if (position < 0)
    return text;
  qsizetype length = company.size();
  // The length check keeps the start of the compared part from becoming negative.
  if (position >= CompanyPrefix.size() && QStringView(text)
                                                  .mid(position - CompanyPrefix.size(), CompanyPrefix.size())
                                                  .compare(CompanyPrefix, Qt::CaseInsensitive) == 0) {
    position -= CompanyPrefix.size();
    length += CompanyPrefix.size();
  }
  QString result = TrimText(QString(text).remove(position, length));
  // Loops because several separators can follow one another, with blanks between them.
  while (!result.isEmpty() && IsSubtitleSeparator(result.front()))
    result = TrimText(QStringView(result).mid(1));
  while (!result.isEmpty() && IsSubtitleSeparator(result.back()))
    result = TrimText(QStringView(result).chopped(1));
  if (!result.isEmpty())
    result[0] = result[0].toUpper();
  return result;
}

// A subtitle is redundant when nothing remains after cleaning, as with the bare company name, or
// when the rest only repeats the application title or the maker's name.
bool IsRedundantSubtitle(const QString& text) {
  const QString cleaned = TrimText(CleanSubtitle(text));
  return cleaned.isEmpty() || SameText(cleaned, ApplicationTitle()) || SameText(cleaned, HeaderMakerName);
}

QWidget* FindLogoItem(QWidget* form) {
  return form ? form->findChild<QWidget*>(QStringLiteral("imgLogo")) : nullptr;
}

// Descends into nested layouts but not into the layouts of child widgets, so the search has to
// start at the layout of the widget's own parent. Null also results when the widget sits directly
// in a layout that isn't a box, such as a grid.
QBoxLayout* LayoutHolding(QLayout* root, const QWidget* widget) {
  if (!root || !widget)
    return nullptr;
  if (root->indexOf(const_cast<QWidget*>(widget)) >= 0)
    return qobject_cast<QBoxLayout*>(root);
  for (int i = 0; i < root->count(); ++i)
    if (QBoxLayout* found = LayoutHolding(root->itemAt(i)->layout(), widget))
      return found;
  return nullptr;
}

// A label named lblTitle anywhere in the form wins over the search by position. Labels directly in
// the logo group are not taken as the title.
QLabel* FindTitleItem(QWidget* form, QWidget* logoGroup) {
  if (!form)
    return nullptr;
  if (auto* title = form->findChild<QLabel*>(QStringLiteral("lblTitle")))
    return title;
  QLayout* layout = logoGroup ? logoGroup->layout() : nullptr;
  if (!layout)
    return nullptr;
  // The first label inside one of the logo group's inner groups: a nested
  // layout or a panel with a layout of its own.
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    QLayout* inner = item->layout();
    if (!inner && item->widget())
      inner = item->widget()->layout();
    if (QLabel* label = FirstLabelIn(inner))
      return label;
  }
  return nullptr;
}

int TextDescent(const QLabel* label) { return label ? QFontMetrics(label->font()).descent() : 0; }

namespace {

const char* const TitleDesignProperty = "wastrixTitleDesignPoints";

// The compact title's size follows from the window scale alone: the title's
// size at 100 %, scaled, at most 13 points at 100 % (but not below 8), so
// every path of scale changes ends at the same size.
bool CompactTitleFont(QLabel* title, int scale) {
  // A font sized in pixels reports no point size and is left alone.
  QFont font = title->font();
  if (font.pointSizeF() <= 0)
    return false;
  QVariant design = title->property(TitleDesignProperty);
  // The design size is derived once, before the first shrinking, and kept on the label.
  // Recomputing it from an already capped font would lose the real size. A title of 18 points at
  // 150 % gives 12; at 200 % it becomes 24, below the limit of 26.
  if (!design.isValid()) {
    design = font.pointSizeF() * 100.0 / scale;
    title->setProperty(TitleDesignProperty, design);
  }
  const double limit = std::max(8, MulDiv(13, scale, 100));
  const double wanted = std::min(design.toDouble() * scale / 100.0, limit);
  if (qFuzzyCompare(font.pointSizeF(), wanted))
    return false;
  font.setPointSizeF(wanted);
  title->setFont(font);
  return true;
}

// The title keeps the width of its text and a gap after it; it follows later
// changes of the text.
bool FitTitleWidth(QLabel* title, int scale) {
  // A title that ends in an ellipsis gives way where the window is too narrow.
  const auto* own = qobject_cast<const TAppLabel*>(title);
  // Fixed ties the width to the label's size hint, which grows and shrinks with the text;
  // Preferred lets the layout make it narrower.
  const QSizePolicy::Policy wanted =
      own && own->Elides() && own->WholeTextWidth() ? QSizePolicy::Preferred : QSizePolicy::Fixed;
  bool changed = Change(title->sizePolicy().horizontalPolicy(), wanted, [&] {
    QSizePolicy policy = title->sizePolicy();
    policy.setHorizontalPolicy(wanted);
    title->setSizePolicy(policy);
  });
  QMargins margins = title->contentsMargins();
  const int gap = MulDiv(8, scale, 100);
  changed |= Change(margins.right(), gap, [&] {
    margins.setRight(gap);
    title->setContentsMargins(margins);
  });
  return changed;
}

// Title and subtitle stand on one baseline.
bool AlignBaseline(QLabel* title, QLabel* subtitle) {
  // Both labels are bottom-aligned, so the one with the smaller descent would sit lower. Descents
  // of 5 and 3 give the subtitle a bottom margin of 2. The title's font must be final before this
  // runs.
  QMargins margins = subtitle->contentsMargins();
  const int offset = std::max(0, TextDescent(title) - TextDescent(subtitle));
  return Change(margins.bottom(), offset, [&] {
    margins.setBottom(offset);
    subtitle->setContentsMargins(margins);
  });
}

bool CleanSubtitleText(QLabel* subtitle) {
  const QString cleaned = CleanSubtitle(subtitle->text());
  return Change(subtitle->text(), cleaned, [&] { subtitle->setText(cleaned); });
}

// A header laid out by the layout kit: every change goes through the kit, so
// a later rebuild of the group keeps it.
bool CompactKitHeader(TAppLayoutItem* titleItem, QLabel* title, int scale) {
  TAppLayoutGroup* group = titleItem->ParentGroup();
  TAppLayoutItem* subtitleItem = nullptr;
  QLabel* subtitle = nullptr;
  for (int i = 0; i < group->Count() && !subtitle; ++i) {
    TAppLayoutElement* e = group->Element(i);
    if (e == titleItem || e->IsGroup())
      continue;
    // The cast is valid because groups were skipped above. Without a label in the group this may
    // end on some other item, so it is used only when subtitle is set.
    subtitleItem = static_cast<TAppLayoutItem*>(e);
    subtitle = qobject_cast<QLabel*>(subtitleItem->Control());
  }
  bool changed = Change(group->Direction(), ldHorizontal, [&] { group->SetDirection(ldHorizontal); });
  changed |= Change(titleItem->AlignHorz(), ahLeft, [&] { titleItem->SetAlignHorz(ahLeft); });
  changed |= Change(titleItem->AlignVert(), avBottom, [&] { titleItem->SetAlignVert(avBottom); });
  changed |= FitTitleWidth(title, scale);
  if (subtitle) {
    changed |= Change(subtitleItem->AlignHorz(), ahClient, [&] { subtitleItem->SetAlignHorz(ahClient); });
    changed |= Change(subtitleItem->AlignVert(), avBottom, [&] { subtitleItem->SetAlignVert(avBottom); });
    changed |= AlignBaseline(title, subtitle);
    changed |= CleanSubtitleText(subtitle);
    // Decided after the cleaning, on the text that will be displayed.
    const bool shown = !IsRedundantSubtitle(subtitle->text());
    changed |= Change(subtitleItem->Visible() && !subtitle->isHidden(), shown,
                      [&] { subtitleItem->SetVisible(shown); });
  }
  return changed;
}

// A header in plain Qt box layouts.
bool CompactBoxHeader(QBoxLayout* group, QLabel* title, int scale) {
  QLabel* subtitle = FirstLabelIn(group, title);
  bool changed = Change(group->direction(), QBoxLayout::LeftToRight,
                        [&] { group->setDirection(QBoxLayout::LeftToRight); });
  // The group was found as the layout that directly holds the title, so the index is valid and
  // itemAt returns an item.
  const int titleIndex = group->indexOf(title);
  const Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignBottom;
  changed |= Change(group->itemAt(titleIndex)->alignment(), titleAlignment,
                    [&] { group->setAlignment(title, titleAlignment); });
  changed |= FitTitleWidth(title, scale);
  if (subtitle) {
    const int subtitleIndex = group->indexOf(subtitle);
    changed |= Change(group->itemAt(subtitleIndex)->alignment(), Qt::Alignment(Qt::AlignBottom),
                      [&] { group->setAlignment(subtitle, Qt::AlignBottom); });
    // The stretch gives the subtitle the width left beside the title.
    changed |= Change(group->stretch(subtitleIndex), 1, [&] { group->setStretch(subtitleIndex, 1); });
    changed |= AlignBaseline(title, subtitle);
    changed |= CleanSubtitleText(subtitle);
    const bool hidden = IsRedundantSubtitle(subtitle->text());
    // isHidden reports the label's own state; isVisible would also be false while the window isn't
    // shown yet.
    changed |= Change(subtitle->isHidden(), hidden, [&] { subtitle->setHidden(hidden); });
  }
  return changed;
}

} // namespace

bool CompactHeader(QWidget* form) {
  if (!form || form == AppMainWindow())
    return false;
  QWidget* logo = FindLogoItem(form);
  QWidget* logoGroup = logo ? logo->parentWidget() : nullptr;
  if (!logoGroup || !logoGroup->layout())
    return false;
  bool changed = false;
  // A logo managed by the kit is hidden through its item, otherwise directly. This stays in effect
  // even when no title is found below.
  if (TAppLayoutItem* logoItem = FindLayoutItem(logo))
    changed = Change(logoItem->Visible() && !logo->isHidden(), false, [&] { logoItem->SetVisible(false); });
  else
    changed = Change(logo->isHidden(), true, [&] { logo->hide(); });

  QLabel* title = FindTitleItem(form, logoGroup);
  if (!title)
    return changed;
  const int scale = FormWindowScale(form);
  if (TAppLayoutItem* titleItem = FindLayoutItem(title); titleItem && titleItem->ParentGroup()) {
    changed |= CompactTitleFont(title, scale);
    // The call stands before || so that it runs even if something has changed already.
    return CompactKitHeader(titleItem, title, scale) || changed;
  }
  QWidget* titleParent = title->parentWidget();
  QBoxLayout* group = titleParent ? LayoutHolding(titleParent->layout(), title) : nullptr;
  if (!group)
    return changed;
  changed |= CompactTitleFont(title, scale);
  return CompactBoxHeader(group, title, scale) || changed;
}

// Applies the same cleaning and hiding to a new text at run time. A label hidden for a redundant
// text reappears once a meaningful one arrives.
void SetHeaderSubtitle(QLabel* subtitle, const QString& text) {
  if (!subtitle)
    return;
  const QString cleaned = CleanSubtitle(text);
  if (subtitle->text() != cleaned)
    subtitle->setText(cleaned);
  const bool hidden = IsRedundantSubtitle(cleaned);
  if (subtitle->isHidden() != hidden)
    subtitle->setHidden(hidden);
}
