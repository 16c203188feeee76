#include "uAppFormHeader.h"

#include "uAppScale.h"
#include "uAppText.h"
#include "uAppWindowServices.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>

namespace {

QString gCompanyText;

const QString CompanyPrefix = QStringLiteral("Firma: ");
const QString MakerName = QStringLiteral("Vid Arividur");

template <class T>
bool Change(const T& current, const T& wanted, const std::function<void()>& write) {
  if (current == wanted)
    return false;
  write();
  return true;
}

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
  default:
    return false;
  }
}

QString CleanSubtitle(const QString& text) {
  const QString company = TrimText(gCompanyText);
  if (company.isEmpty())
    return text;
  qsizetype position = text.indexOf(company);
  if (position < 0)
    return text;
  qsizetype length = company.size();
  if (position >= CompanyPrefix.size() &&
      QStringView(text).mid(position - CompanyPrefix.size(), CompanyPrefix.size())
              .compare(CompanyPrefix, Qt::CaseInsensitive) == 0) {
    position -= CompanyPrefix.size();
    length += CompanyPrefix.size();
  }
  QString result = TrimText(QString(text).remove(position, length));
  while (!result.isEmpty() && IsSubtitleSeparator(result.front()))
    result = TrimText(QStringView(result).mid(1));
  while (!result.isEmpty() && IsSubtitleSeparator(result.back()))
    result = TrimText(QStringView(result).chopped(1));
  if (!result.isEmpty())
    result[0] = result[0].toUpper();
  return result;
}

bool IsRedundantSubtitle(const QString& text) {
  const QString cleaned = TrimText(CleanSubtitle(text));
  return cleaned.isEmpty() || SameText(cleaned, ApplicationTitle()) || SameText(cleaned, MakerName);
}

QWidget* FindLogoItem(QWidget* form) {
  return form ? form->findChild<QWidget*>(QStringLiteral("imgLogo")) : nullptr;
}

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

bool CompactHeader(QWidget* form) {
  if (!form || form == AppMainWindow())
    return false;
  QWidget* logo = FindLogoItem(form);
  QWidget* logoGroup = logo ? logo->parentWidget() : nullptr;
  if (!logoGroup || !logoGroup->layout())
    return false;
  bool changed = Change(logo->isHidden(), true, [&] { logo->hide(); });

  QLabel* title = FindTitleItem(form, logoGroup);
  QWidget* titleParent = title ? title->parentWidget() : nullptr;
  QBoxLayout* group = titleParent ? LayoutHolding(titleParent->layout(), title) : nullptr;
  if (!group)
    return changed;
  QLabel* subtitle = FirstLabelIn(group, title);
  const int scale = FormWindowScale(form);

  QFont font = title->font();
  const double limit = std::max(8, MulDiv(13, scale, 100));
  if (font.pointSizeF() > limit) {
    font.setPointSizeF(limit);
    title->setFont(font);
    changed = true;
  }

  changed |= Change(group->direction(), QBoxLayout::LeftToRight,
                    [&] { group->setDirection(QBoxLayout::LeftToRight); });
  const int titleIndex = group->indexOf(title);
  const Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignBottom;
  changed |= Change(group->itemAt(titleIndex)->alignment(), titleAlignment,
                    [&] { group->setAlignment(title, titleAlignment); });
  // The title keeps the width of its text, which follows later changes of it.
  changed |= Change(title->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed, [&] {
    QSizePolicy policy = title->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Fixed);
    title->setSizePolicy(policy);
  });
  const int gap = MulDiv(8, scale, 100);
  changed |= Change(group->spacing(), gap, [&] { group->setSpacing(gap); });

  if (subtitle) {
    const int subtitleIndex = group->indexOf(subtitle);
    changed |= Change(group->itemAt(subtitleIndex)->alignment(), Qt::Alignment(Qt::AlignBottom),
                      [&] { group->setAlignment(subtitle, Qt::AlignBottom); });
    changed |= Change(group->stretch(subtitleIndex), 1, [&] { group->setStretch(subtitleIndex, 1); });
    // Title and subtitle stand on one baseline.
    QMargins margins = subtitle->contentsMargins();
    const int offset = std::max(0, TextDescent(title) - TextDescent(subtitle));
    changed |= Change(margins.bottom(), offset, [&] {
      margins.setBottom(offset);
      subtitle->setContentsMargins(margins);
    });
    const QString cleaned = CleanSubtitle(subtitle->text());
    changed |= Change(subtitle->text(), cleaned, [&] { subtitle->setText(cleaned); });
    const bool hidden = IsRedundantSubtitle(subtitle->text());
    changed |= Change(subtitle->isHidden(), hidden, [&] { subtitle->setHidden(hidden); });
  }
  return changed;
}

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
