#include "uAppText.h"

#include <QCollator>
#include <QLocale>

#include <array>
#include <memory>

namespace {

inline bool IsBlank(QChar c) { return c.unicode() <= 32; }

const QLocale& PolishLocale() {
  static const QLocale locale(QLocale::Polish, QLocale::Poland);
  return locale;
}

// One collator per thread and flag set: QCollator is not safe to share across
// threads and is costly to create.
QCollator& Collator(bool ignoreCase) {
  thread_local std::array<std::unique_ptr<QCollator>, 2> collators;
  auto& slot = collators[ignoreCase ? 1 : 0];
  if (!slot) {
    slot = std::make_unique<QCollator>(PolishLocale());
    slot->setCaseSensitivity(ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
  }
  return *slot;
}

QString StripMarks(QStringView text) {
  const QString decomposed =
      RemovePolishAccents(text).normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(decomposed.size());
  for (QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing)
      out.append(c);
  return out;
}

} // namespace

QString TrimText(QStringView text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin]))
    ++begin;
  while (end > begin && IsBlank(text[end - 1]))
    --end;
  return text.mid(begin, end - begin).toString();
}

QString TrimLeftText(QStringView text) {
  qsizetype begin = 0;
  while (begin < text.size() && IsBlank(text[begin]))
    ++begin;
  return text.mid(begin).toString();
}

QString TrimRightText(QStringView text) {
  qsizetype end = text.size();
  while (end > 0 && IsBlank(text[end - 1]))
    --end;
  return text.left(end).toString();
}

QString UpperAZ(QStringView text) {
  QString out = text.toString();
  for (QChar& c : out)
    if (c.unicode() >= 'a' && c.unicode() <= 'z')
      c = QChar(c.unicode() - 32);
  return out;
}

QString LowerAZ(QStringView text) {
  QString out = text.toString();
  for (QChar& c : out)
    if (c.unicode() >= 'A' && c.unicode() <= 'Z')
      c = QChar(c.unicode() + 32);
  return out;
}

QString RemovePolishAccents(QStringView text) {
  static const char16_t from[] = u"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ";
  static const char16_t to[] = u"acelnoszzACELNOSZZ";
  QString out = text.toString();
  for (QChar& c : out) {
    if (c.unicode() < 0x80)
      continue;
    for (int i = 0; i < 18; ++i)
      if (c.unicode() == from[i]) {
        c = QChar(to[i]);
        break;
      }
  }
  return out;
}

int ComparePolish(QStringView a, QStringView b, bool ignoreCase, bool ignoreAccents) {
  int r;
  if (ignoreAccents) {
    const QString sa = StripMarks(a), sb = StripMarks(b);
    r = Collator(ignoreCase).compare(sa, sb);
  } else {
    r = Collator(ignoreCase).compare(a, b);
  }
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

QString PolishUpper(const QString& text) { return PolishLocale().toUpper(text); }

QString PolishLower(const QString& text) { return PolishLocale().toLower(text); }

bool SameText(QStringView a, QStringView b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}
