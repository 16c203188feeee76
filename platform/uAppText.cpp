#include "uAppText.h"

#include <QCollator>
#include <QLocale>
#include <QStringDecoder>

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

const TPrimaryRanks& Ranks() {
  static const TPrimaryRanks ranks;
  return ranks;
}

// The rank of the character at `pos` and its length in code units.
inline quint8 RankAt(QStringView text, qsizetype pos, qsizetype& length) {
  length = 1;
  return Ranks().Of(text[pos]);
}

inline quint8 RankAt(QUtf8StringView text, qsizetype pos, qsizetype& length) {
  const auto* bytes = reinterpret_cast<const uchar*>(text.data());
  length = 1;
  if (bytes[pos] < 0x80)
    return Ranks().Of(QChar(bytes[pos]));
  // Every ranked character outside ASCII takes two bytes.
  if ((bytes[pos] & 0xE0) != 0xC0 || pos + 1 >= text.size() || (bytes[pos + 1] & 0xC0) != 0x80)
    return 0;
  length = 2;
  const char16_t c = char16_t(((bytes[pos] & 0x1F) << 6) | (bytes[pos + 1] & 0x3F));
  return c < 0x80 ? 0 : Ranks().Of(QChar(c));
}

// Decides a comparison at the first character whose rank differs, when every
// character up to it has a rank and the characters right after it do too (a
// combining mark could still change the letter before it). 0: undecided.
template <typename TView> int ComparePrimaryPrefix(TView a, TView b) {
  qsizetype i = 0, j = 0, la = 0, lb = 0, next = 0;
  while (i < a.size() && j < b.size()) {
    const quint8 ra = RankAt(a, i, la), rb = RankAt(b, j, lb);
    if (!ra || !rb)
      return 0;
    if (ra != rb) {
      if ((i + la < a.size() && !RankAt(a, i + la, next)) || (j + lb < b.size() && !RankAt(b, j + lb, next)))
        return 0;
      return ra < rb ? -1 : 1;
    }
    i += la;
    j += lb;
  }
  return 0;
}

// UTF-8 decoded into buffers of the thread that grow and are reused.
struct TDecodeBuffers {
  QStringDecoder Decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
  std::vector<QChar> A, B;

  QStringView Decode(std::vector<QChar>& buffer, QUtf8StringView text) {
    const qsizetype need = std::max<qsizetype>(Decoder.requiredSpace(text.size()), 1);
    if (qsizetype(buffer.size()) < need)
      buffer.resize(size_t(std::max<qsizetype>(need, 64)));
    const QChar* end = Decoder.appendToBuffer(buffer.data(), QByteArrayView(text.data(), text.size()));
    return QStringView(buffer.data(), end - buffer.data());
  }
};

QString StripMarks(QStringView text) {
  const QString decomposed = RemovePolishAccents(text).normalized(QString::NormalizationForm_D);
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

int ComparePolishUtf8(QUtf8StringView a, QUtf8StringView b, bool ignoreCase, bool ignoreAccents) {
  if (!ignoreAccents)
    if (const int early = ComparePrimaryPrefix(a, b))
      return early;
  thread_local TDecodeBuffers buffers;
  return ComparePolish(buffers.Decode(buffers.A, a), buffers.Decode(buffers.B, b), ignoreCase, ignoreAccents);
}

QString PolishUpper(const QString& text) { return PolishLocale().toUpper(text); }

QString PolishLower(const QString& text) { return PolishLocale().toLower(text); }

bool SameText(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QStringList SortedDistinctNames(QStringList names) {
  std::stable_sort(names.begin(), names.end(),
                   [](const QString& a, const QString& b) { return ComparePolish(a, b, true, false) < 0; });
  QStringList distinct;
  for (const QString& name : names)
    if (!std::any_of(distinct.begin(), distinct.end(), [&](const QString& d) { return SameText(d, name); }))
      distinct.append(name);
  return distinct;
}

QString Sentence(const QString& text) {
  return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

bool IsControlCharacter(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 ||
         c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString OneLineText(QStringView text) {
  QString out;
  out.reserve(text.size());
  // Every control character lies in the first plane: a surrogate pair passes as it is.
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    if (!IsControlCharacter(c)) {
      out.append(ch);
      continue;
    }
    switch (c) {
    case u'\r': out.append(QStringLiteral("\\r")); break;
    case u'\n': out.append(QStringLiteral("\\n")); break;
    case u'\t': out.append(QStringLiteral("\\t")); break;
    default:
      out.append(
          c < 0x100 ? QStringLiteral("\\x") + QString::number(uint(c), 16).rightJustified(2, u'0').toUpper()
                    : QStringLiteral("\\u") + QString::number(uint(c), 16).rightJustified(4, u'0').toUpper());
    }
  }
  return out;
}

QString OutsideText(QStringView text, qsizetype maxLength) {
  QString out;
  out.reserve(std::min(text.size(), maxLength + 1));
  for (qsizetype i = 0; i < text.size() && out.size() <= maxLength; ++i) {
    const QChar ch = text[i];
    const bool control = IsControlCharacter(ch.unicode());
    if (out.isEmpty() && (control || ch.isSpace()))
      continue; // the blanks before the text count for nothing
    if (!control)
      out.append(ch);
    else if (!out.endsWith(u' '))
      out.append(u' ');
  }
  qsizetype n = std::min(out.size(), maxLength);
  if (n < out.size() && out.at(n - 1).isHighSurrogate())
    --n; // never half a character
  out.truncate(n);
  return TrimText(out);
}
