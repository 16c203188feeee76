#include "uAppText.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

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

// Primary ranks (1, 2, ...) of the characters whose place in the Polish order
// is their own, whatever follows: printable ASCII and the Polish letters. The
// ranks come from the collator itself; 0 marks every other character.
class TPrimaryRanks {
public:
  TPrimaryRanks() {
    QString chars;
    for (char16_t c = 0x20; c < 0x7F; ++c)
      chars.append(QChar(c));
    chars.append(QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"));
    QCollator collator(PolishLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QChar> order(chars.begin(), chars.end());
    std::stable_sort(order.begin(), order.end(), [&](QChar a, QChar b) {
      return collator.compare(QStringView(&a, 1), QStringView(&b, 1)) < 0;
    });
    quint8 rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
      if (i == 0 || collator.compare(QStringView(&order[i - 1], 1), QStringView(&order[i], 1)) != 0)
        ++rank;
      FRanks[order[i].unicode()] = rank;
    }
  }
  quint8 Of(QChar c) const { return c.unicode() < FRanks.size() ? FRanks[c.unicode()] : 0; }

private:
  std::array<quint8, 0x180> FRanks{};
};

// Decides a comparison at the first character whose rank differs, when every
// character up to it has a rank and the characters right after it do too (a
// combining mark could still change the letter before it). 0: undecided.
int ComparePrimaryPrefix(QStringView a, QStringView b) {
  static const TPrimaryRanks ranks;
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const quint8 ra = ranks.Of(a[i]), rb = ranks.Of(b[i]);
    if (!ra || !rb)
      return 0;
    if (ra != rb) {
      if ((i + 1 < a.size() && !ranks.Of(a[i + 1])) || (i + 1 < b.size() && !ranks.Of(b[i + 1])))
        return 0;
      return ra < rb ? -1 : 1;
    }
  }
  return 0;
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
  // Sorting compares mostly texts that differ early in plain letters: those
  // are decided without the collator.
  int r;
  if (ignoreAccents) {
    const QString sa = StripMarks(a), sb = StripMarks(b);
    r = ComparePrimaryPrefix(sa, sb);
    if (r == 0)
      r = Collator(ignoreCase).compare(sa, sb);
  } else {
    r = ComparePrimaryPrefix(a, b);
    if (r == 0)
      r = Collator(ignoreCase).compare(a, b);
  }
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

QString PolishUpper(const QString& text) { return PolishLocale().toUpper(text); }

QString PolishLower(const QString& text) { return PolishLocale().toLower(text); }

bool SameText(QStringView a, QStringView b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}
