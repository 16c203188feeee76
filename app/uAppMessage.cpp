/*
 * Turns message text written in a small Markdown dialect into an HTML page, refits that page's
 * colours and font sizes for the screen, and folds text for searching. The text is normalised and
 * cut into lines, each line or run of lines is taken as a block, and the text within goes through
 * a fixed series of inline passes. Finished pieces of HTML are set aside behind numbered markers
 * during those passes, so that a later pass does not read them as marks, and are put back at the
 * end. Quotes are handled by nested builders that share the line array and the output string of
 * the outer one. The style sheet is both written into the page and searched for when the page is
 * refitted, so its text must be the same in both places.
 */
#include "uAppMessage.h"

#include "uAppText.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <functional>

namespace {

// The first two enclose the number of a kept piece in InlineHtml, which strips both characters
// from its input first. The third stands in for "\|" while SplitRow cuts a row at its bars.
const QChar MarkerStart(0x0001);
const QChar MarkerEnd(0x0002);
const QChar EscapedBar(0x0003);

// With this option \s, \d and \w follow Unicode rather than ASCII, so a no-break space counts as
// \s. IsSpaceCode and IsWordCode below follow the same idea.
QRegularExpression Pattern(const QString& APattern) {
  return QRegularExpression(APattern, QRegularExpression::UseUnicodePropertiesOption);
}

// The pieces of one inline pass are found by scanning forward, never by a
// pattern that backtracks over the rest of the line, and nothing is indexed
// per character: a line of megabytes, or of thousands of unclosed marks,
// costs a few passes. Each finder gives the matches of its pattern, leftmost
// first and without overlaps, with the text of its groups.
struct TInlineMatch {
  // All ranges are half-open offsets into the text that was searched, so a match is of use only
  // with that very text. For "**a**" they are Start 0, End 5, group 2 to 3.
  qsizetype Start = 0;
  qsizetype End = 0; // past the match
  qsizetype GroupStart = 0;
  qsizetype GroupEnd = 0;
  // The address of a link; the other finders leave both at 0.
  qsizetype SecondStart = 0;
  qsizetype SecondEnd = 0;
};

// The code point at or before a position, for the tests of \s and \w.
char32_t CodeAt(QStringView AText, qsizetype AIndex) {
  // The index must be within the text. Half of a broken surrogate pair comes back as its own code
  // unit instead of failing.
  const QChar c = AText.at(AIndex);
  if (c.isHighSurrogate() && AIndex + 1 < AText.size() && AText.at(AIndex + 1).isLowSurrogate())
    return QChar::surrogateToUcs4(c, AText.at(AIndex + 1));
  return c.unicode();
}
char32_t CodeBefore(QStringView AText, qsizetype AIndex) {
  // Needs an index of at least 1, so callers test for the start of the text first.
  const QChar c = AText.at(AIndex - 1);
  if (c.isLowSurrogate() && AIndex >= 2 && AText.at(AIndex - 2).isHighSurrogate())
    return QChar::surrogateToUcs4(AText.at(AIndex - 2), c);
  return c.unicode();
}
// U+180E is added because \s in the patterns counts it as white space, while QChar::isSpace does
// not.
bool IsSpaceCode(char32_t ACode) { return QChar::isSpace(ACode) || ACode == 0x180E; }
bool IsWordCode(char32_t ACode) { return ACode == u'_' || QChar::isLetterOrNumber(ACode); }

// The first position at or after a point where a test holds (the size of the
// text when there is none). The points asked for only grow, so the search
// goes on from where it stopped and the text is scanned once.
class TForwardFind {
public:
  TForwardFind(QStringView AText, std::function<bool(qsizetype)> ATest)
      : FSize(AText.size()), FTest(std::move(ATest)) {}
  // Returns the stored hit when it is not before the point asked for. Asking for a smaller point
  // later would give that same hit and could miss an earlier one, so every user must move forward.
  qsizetype From(qsizetype AFrom) {
    if (FFound < AFrom) {
      FFound = AFrom;
      while (FFound < FSize && !FTest(FFound))
        ++FFound;
    }
    return FFound;
  }

private:
  qsizetype FSize;
  std::function<bool(qsizetype)> FTest;
  // Starting at -1 makes the first request scan, even one for position 0.
  qsizetype FFound = -1;
};

// A group between marks of the given length, "(.+?)" between them: `AOpens`
// tests a start, `ACloses` an end; the group is never empty, never crosses a
// line and ends at the first end that fits.
QList<TInlineMatch> FindMarked(QStringView AText, qsizetype AMark,
                               const std::function<bool(qsizetype)>& AOpens,
                               const std::function<bool(qsizetype)>& ACloses) {
  const qsizetype n = AText.size();
  TForwardFind closer(AText, ACloses);
  TForwardFind feed(AText, [&](qsizetype i) { return AText.at(i) == u'\n'; });
  QList<TInlineMatch> out;
  // The bound leaves room for two marks and one character between them: "**a**" has 0 + 4 < 5 and
  // is tried, "****" has 4 < 4 and is not. It also lets the start tests read the character after
  // the mark without a check of their own.
  for (qsizetype p = 0; p + 2 * AMark < n;) {
    if (AOpens(p)) {
      // The search for an end begins one character past the opening mark, which keeps the group
      // from being empty.
      const qsizetype e = closer.From(p + AMark + 1);
      // When no end comes before the next line feed, the scan moves on by one character; both
      // finders keep their positions, so the same stretch is not searched again for the next
      // start.
      if (e < n && e < feed.From(p + AMark + 1)) {
        out.append({p, e + AMark, p + AMark, e, 0, 0});
        p = e + AMark;
        continue;
      }
    }
    ++p;
  }
  return out;
}

// "\*\*(?=\S)(.+?)(?<=\S)\*\*"
QList<TInlineMatch> FindBold(QStringView AText) {
  const qsizetype n = AText.size();
  return FindMarked(
      AText, 2,
      [&](qsizetype p) {
        return AText.at(p) == u'*' && AText.at(p + 1) == u'*' && !IsSpaceCode(CodeAt(AText, p + 2));
      },
      [&](qsizetype e) {
        return e >= 1 && e + 1 < n && AText.at(e) == u'*' && AText.at(e + 1) == u'*' &&
               !IsSpaceCode(CodeBefore(AText, e));
      });
}

// "(?<![\w*])\*(?=\S)(.+?)(?<=\S)\*(?![\w*])"
QList<TInlineMatch> FindItalic(QStringView AText) {
  const qsizetype n = AText.size();
  // A mark counts as italic when its outer neighbour is neither a letter, a digit, "_" nor another
  // "*". Thus "2*3*4" keeps its stars, while "(*a*)" becomes italic.
  const auto free = [](char32_t ACode) { return ACode != u'*' && !IsWordCode(ACode); };
  return FindMarked(
      AText, 1,
      [&](qsizetype p) {
        return AText.at(p) == u'*' && (p == 0 || free(CodeBefore(AText, p))) &&
               !IsSpaceCode(CodeAt(AText, p + 1));
      },
      [&](qsizetype e) {
        return e >= 1 && AText.at(e) == u'*' && !IsSpaceCode(CodeBefore(AText, e)) &&
               (e + 1 >= n || free(CodeAt(AText, e + 1)));
      });
}

// "\\([\\`*_{}\[\]()#+\-.!|~])": the group is the escaped character.
QList<TInlineMatch> FindEscapes(QStringView AText) {
  // None of these characters is special in HTML, so the escaped one can be kept as it is.
  // InlineHtml runs this on text already escaped for HTML.
  static const QString escapable = QStringLiteral("\\`*_{}[]()#+-.!|~");
  QList<TInlineMatch> out;
  for (qsizetype p = 0; p + 1 < AText.size(); ++p)
    if (AText.at(p) == u'\\' && escapable.contains(AText.at(p + 1))) {
      out.append({p, p + 2, p + 1, p + 2, 0, 0});
      // Steps over the escaped character so that it cannot start an escape itself: in "\\*" the
      // two backslashes make one match and the star is left as a mark.
      ++p;
    }
  return out;
}

// "`([^`]+)`"
QList<TInlineMatch> FindCode(QStringView AText) {
  const qsizetype n = AText.size();
  TForwardFind tick(AText, [&](qsizetype i) { return AText.at(i) == u'`'; });
  QList<TInlineMatch> out;
  for (qsizetype p = tick.From(0); p < n;) {
    const qsizetype q = tick.From(p + 1);
    if (q >= n)
      break;
    if (q > p + 1) {
      out.append({p, q + 1, p + 1, q, 0, 0});
      p = tick.From(q + 1);
    } else {
      // Two backticks side by side enclose nothing, so the second is tried as the opening one. In
      // "``a`" the first stays as text and the match runs from 1 to 4.
      p = q;
    }
  }
  return out;
}

// "!?\[([^\]]+)\]\(address\)": the address has no white space and runs to
// the ")" that closes the "(" after the "]", every "(" inside it closed too.
// A "!" before the "[" (an image) makes part of the match.
QList<TInlineMatch> FindLinks(QStringView AText) {
  const qsizetype n = AText.size();
  if (!AText.contains(QStringLiteral("](")))
    return {};
  // The ")" closing each "(" that follows a "]"; white space leaves every
  // open "(" unclosed.
  QHash<qsizetype, qsizetype> closing;
  // A stack of the "(" still open. In "[a](b(c))" the ")" at 7 closes the "(" at 5 and the one at
  // 8 closes that at 3; only the latter follows a "]", so only 3 with 8 is recorded.
  QList<qsizetype> open;
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = AText.at(i);
    if (c == u'(')
      open.append(i);
    else if (c == u')') {
      if (!open.isEmpty()) {
        const qsizetype at = open.takeLast();
        if (at > 0 && AText.at(at - 1) == u']')
          closing.insert(at, i);
      }
    } else if (IsSpaceCode(c.unicode()))
      open.clear();
  }
  TForwardFind bracket(AText, [&](qsizetype i) { return AText.at(i) == u']'; });
  QList<TInlineMatch> out;
  qsizetype last = 0;
  for (qsizetype p = 0; p < n;) {
    if (AText.at(p) == u'[') {
      const qsizetype q = bracket.From(p + 1);
      // The label needs at least one character and a "(" directly after the "]"; the test on r
      // below asks the same of the address.
      if (q > p + 1 && q + 2 < n && AText.at(q + 1) == u'(') {
        const qsizetype r = closing.value(q + 1, -1);
        if (r > q + 2) {
          // "p > last" keeps the look at the previous character within the text when p is 0, and
          // out of the match before this one.
          const qsizetype start = p > last && AText.at(p - 1) == u'!' ? p - 1 : p;
          out.append({start, r + 1, p + 1, q, q + 2, r});
          p = last = r + 1;
          continue;
        }
      }
    }
    ++p;
  }
  return out;
}

// "(https?://(?:(?!&(?:lt|gt|quot);)[^\s<\x01]){2,}(?<![.,;:!?)]))": an
// address ends before white space and before an escaped "<", ">" or double
// quote, and never with a closing punctuation mark.
QList<TInlineMatch> FindBareAddresses(QStringView AText) {
  static const QString closingMarks = QStringLiteral(".,;:!?)");
  const qsizetype n = AText.size();
  const auto at = [&](qsizetype i, QLatin1StringView AWhat) { return AText.mid(i).startsWith(AWhat); };
  QList<TInlineMatch> out;
  for (qsizetype p = 0; p + 8 < n;) {
    const qsizetype s = at(p, QLatin1StringView("https://"))  ? p + 8
                        : at(p, QLatin1StringView("http://")) ? p + 7
                                                              : -1;
    if (s < 0) {
      ++p;
      continue;
    }
    qsizetype e = s;
    while (e < n) {
      const QChar c = AText.at(e);
      // A marker ends the address too, since behind it stands a piece that an earlier pass has
      // finished. "&amp;" does not end it, so addresses with several parameters stay whole.
      if (c == u'<' || c == MarkerStart || IsSpaceCode(CodeAt(AText, e)) ||
          (c == u'&' && (at(e, QLatin1StringView("&lt;")) || at(e, QLatin1StringView("&gt;")) ||
                         at(e, QLatin1StringView("&quot;")))))
        break;
      ++e;
    }
    while (e > s && closingMarks.contains(AText.at(e - 1)))
      --e;
    // At least two characters (code points) after the "//".
    const bool pair = e - s == 2 && AText.at(s).isHighSurrogate() && AText.at(s + 1).isLowSurrogate();
    if (e - s >= 2 && !pair) {
      out.append({p, e, p, e, 0, 0});
      p = e;
    } else {
      ++p;
    }
  }
  return out;
}

// The matches must be in ascending order, without overlaps, and found in this very text; the parts
// between them are copied unchanged.
QString ReplaceFound(const QString& AText, const QList<TInlineMatch>& AMatches,
                     const std::function<QString(const TInlineMatch&)>& AReplace) {
  if (AMatches.isEmpty())
    return AText;
  QString out;
  out.reserve(AText.size());
  qsizetype last = 0;
  for (const TInlineMatch& match : AMatches) {
    out += QStringView(AText).mid(last, match.Start - last);
    out += AReplace(match);
    last = match.End;
  }
  out += QStringView(AText).mid(last);
  return out;
}

// Markers (U+0001, decimal digits, U+0002) replaced by their kept pieces,
// and the markers inside those pieces as well.
void RestoreKept(QStringView AText, const QStringList& AKept, QString& AOut) {
  const qsizetype n = AText.size();
  qsizetype last = 0;
  for (qsizetype p = 0; p < n; ++p) {
    if (AText.at(p) != MarkerStart)
      continue;
    qsizetype q = p + 1;
    qsizetype index = 0;
    // The number stops growing once it is past the count of pieces, so a long run of digits cannot
    // overflow it. A marker with a number that has no piece is dropped.
    for (; q < n && AText.at(q) >= u'0' && AText.at(q) <= u'9'; ++q)
      if (index <= AKept.size())
        index = index * 10 + (AText.at(q).unicode() - u'0');
    if (q == p + 1 || q >= n || AText.at(q) != MarkerEnd)
      continue;
    AOut += AText.mid(last, p - last);
    if (index < AKept.size())
      RestoreKept(AKept.at(index), AKept, AOut);
    p = q;
    last = q + 1;
  }
  AOut += AText.mid(last);
}

// Attribute values are written as given, so a double quote in one must already be escaped.
// InlineHtml takes its addresses from text that has been through HtmlEscape.
QString Element(const QString& AName, const QList<std::pair<QString, QString>>& AAttributes) {
  QString out = u'<' + AName;
  for (const auto& [name, value] : AAttributes)
    out += u' ' + name + QStringLiteral("=\"") + value + u'"';
  return out + u'>';
}

// White space of the block rules: any character up to U+0020.
QStringView TrimLeftView(QStringView AText) {
  qsizetype i = 0;
  while (i < AText.size() && AText.at(i).unicode() <= 0x20)
    ++i;
  return AText.mid(i);
}
QStringView TrimRightView(QStringView AText) {
  qsizetype n = AText.size();
  while (n > 0 && AText.at(n - 1).unicode() <= 0x20)
    --n;
  return AText.first(n);
}

// Indentation and whatever follows the three backticks are ignored, so "```sql" counts as a fence,
// at the start of a block and at its end alike.
bool IsFence(QStringView ALine) { return TrimLeftView(ALine).startsWith(QStringLiteral("```")); }

// The number of "#" of a heading line, "^(#{1,6})\s", or 0.
qsizetype HeadingMarks(QStringView ATrimmed) {
  // "## A" gives 2. Seven marks, "#A" without a space and "#" alone give 0, and such lines are
  // treated as ordinary text.
  qsizetype marks = 0;
  while (marks < ATrimmed.size() && ATrimmed.at(marks) == u'#')
    ++marks;
  return marks >= 1 && marks <= 6 && marks < ATrimmed.size() && IsSpaceCode(CodeAt(ATrimmed, marks)) ? marks
                                                                                                     : 0;
}

// The text of a heading line, "^#{1,6}\s+(.*?)\s*#*$": the line without its
// marks, the white space after them, and trailing "#" with the white space
// before them. Scanned, since the lazy pattern backtracks over every run of
// spaces.
QStringView HeadingText(QStringView ATrimmed, qsizetype AMarks) {
  const auto spaceBefore = [&](qsizetype AEnd) {
    return AEnd > 0 && IsSpaceCode(CodeBefore(ATrimmed, AEnd));
  };
  qsizetype start = AMarks;
  while (start < ATrimmed.size() && IsSpaceCode(CodeAt(ATrimmed, start)))
    start += QChar::requiresSurrogates(CodeAt(ATrimmed, start)) ? 2 : 1;
  // For "## Plan ##" the start is 3 and the end goes from 10 to 8 past the marks, then to 7 past
  // the space, leaving "Plan". No space is needed before the closing marks, so "# C#" gives "C".
  qsizetype end = ATrimmed.size();
  while (end > start && ATrimmed.at(end - 1) == u'#')
    --end;
  while (end > start && spaceBefore(end))
    end -= QChar::requiresSurrogates(CodeBefore(ATrimmed, end)) ? 2 : 1;
  return ATrimmed.mid(start, end - start);
}

// The cells of a table row.
QStringList SplitRow(QStringView ARow) {
  // The escaped bars are hidden before the outer bars are removed, so a row that ends with "\|"
  // keeps that bar. "|a\|b|c|" gives the cells "a|b" and "c". One bar goes from each side, so
  // further ones make empty cells.
  QString row = TrimText(ARow);
  row.replace(QStringLiteral("\\|"), QString(EscapedBar));
  if (row.startsWith(u'|'))
    row.remove(0, 1);
  if (row.endsWith(u'|'))
    row.chop(1);
  QStringList cells = row.split(u'|');
  for (QString& cell : cells) {
    cell.replace(EscapedBar, u'|');
    cell = TrimText(cell);
  }
  return cells;
}

// The sheet of a page; the printed page and the light screen use the
// designed colours at 10 pt, the screen follows its palette and font.
QString StyleSheet(const TAppMessagePageLook& ALook) {
  const bool dark = ALook.Dark;
  // An invalid colour means that the look does not set it, and the designed light or dark one is
  // used.
  const auto pick = [dark](const QColor& AColor, const char* ALight, const char* ADark) {
    return AColor.isValid() ? AColor.name() : QString::fromLatin1(dark ? ADark : ALight);
  };
  // Sizes are multiples of the body size: at 10 points the factor 1.25 gives "12.5pt".
  // QString::number writes a decimal point in any locale, as CSS requires.
  const auto pt = [&ALook](double AFactor) {
    return QString::number(ALook.BodyPoints * AFactor, 'g', 4) + QStringLiteral("pt");
  };
  const QString accent = pick(ALook.Link, "#1a5fa8", "#5aa9f5");
  const QString border = QLatin1String(dark ? "#4a4a4a" : "#c8c8c8");
  return QStringLiteral("body{font-family:\"Segoe UI\",Arial,sans-serif;font-size:") + pt(1) +
         QStringLiteral(";color:") + pick(ALook.Text, "#202020", "#e6e6e6") + QStringLiteral(";background:") +
         pick(ALook.Back, "#ffffff", "#1f1f1f") +
         QStringLiteral(";margin:14px 20px;line-height:1.45}h1{font-size:") + pt(1.5) +
         QStringLiteral(";color:") + accent +
         QStringLiteral(";margin:0 0 2px 0;font-weight:600}.meta{color:") +
         QLatin1String(dark ? "#9a9a9a" : "#707070") + QStringLiteral(";font-size:") + pt(0.9) +
         QStringLiteral(";margin:0 0 14px 0}h2{font-size:") + pt(1.25) + QStringLiteral(";color:") + accent +
         QStringLiteral(";margin:18px 0 6px 0;font-weight:600}h3{font-size:") + pt(1.1) +
         QStringLiteral(";margin:14px 0 4px 0;font-weight:600}h4,h5,h6{font-size:") + pt(1) +
         QStringLiteral(";margin:12px 0 4px 0;font-weight:600}"
                        "p{margin:6px 0}ul,ol{margin:4px 0 6px 0;padding-left:24px}li{margin:2px 0}"
                        "table{border-collapse:collapse;margin:8px 0}th,td{border:1px solid ") +
         border + QStringLiteral(";padding:4px 8px;vertical-align:top}th{background:") +
         QLatin1String(dark ? "#2b3440" : "#eef3f9") +
         QStringLiteral(
             ";text-align:left}td.num{text-align:right;white-space:nowrap}"
             "blockquote{margin:8px 0;padding:4px 12px;border-left:4px solid #e0a800;background:") +
         QLatin1String(dark ? "#3a3320" : "#fff8e1") +
         // Each quote inside a quote one step further in.
         QStringLiteral(
             "}blockquote blockquote{margin-left:16px}code{font-family:Consolas,monospace;background:") +
         QLatin1String(dark ? "#2e2e2e" : "#f2f2f2") +
         QStringLiteral(";padding:0 3px}pre{font-family:Consolas,monospace;background:") +
         QLatin1String(dark ? "#292929" : "#f6f6f6") +
         QStringLiteral(";padding:8px;white-space:pre-wrap}hr{border:none;border-top:1px solid ") +
         QLatin1String(dark ? "#4a4a4a" : "#d0d0d0") + QStringLiteral(";margin:12px 0}a{color:") + accent +
         QStringLiteral("}");
}

// Built once from a default look. PageForScreen finds the sheet in a page by this exact text, so a
// page with a sheet that differs in any character is not refitted.
const QString& DesignedStyleSheet() {
  static const QString sheet = StyleSheet({});
  return sheet;
}

} // namespace

// ---------------------------------------------------------------------------
// Text routines

namespace TAppMessageText {

// The two strings are paired by index and must stay equally long, or the lookup reads past the end
// of the second. Lower case comes first because the table has no capitals: "Żółć" becomes "zolc".
// Characters outside the table are kept.
QString NormalizeSearchText(const QString& AText) {
  static const QString from = QStringLiteral("ąćęłńóśźżäöüéèáíúýčřšžťďňôůë");
  static const QString to = QStringLiteral("acelnoszzaoueeaiuycrsztdnoue");
  QString out = QLocale().toLower(AText);
  for (QChar& c : out) {
    const qsizetype at = from.indexOf(c);
    if (at >= 0)
      c = to.at(at);
  }
  return out;
}

// The spaces between the parts keep the last word of one from running into the first of the next.
// The folding is the same as in SearchWords, so words and text can be compared directly.
QString MessageSearchText(const TAppMessage& AMessage) {
  return NormalizeSearchText(AMessage.Title + u' ' + AMessage.Category + u' ' + AMessage.Content);
}

QStringList SearchWords(const QString& AText) {
  // "%", "_" and the square brackets are wildcards in an SQL LIKE pattern; turned into spaces they
  // just part words, so "50%_rabat" gives "50" and "rabat". Text with nothing else in it gives an
  // empty list.
  QString text = NormalizeSearchText(AText);
  for (QChar& c : text)
    if (c == u'%' || c == u'_' || c == u'[' || c == u']')
      c = u' ';
  static const QRegularExpression separators(QStringLiteral("[ \\t\\r\\n]+"));
  return text.split(separators, Qt::SkipEmptyParts);
}

QString HtmlEscape(const QString& AText) {
  QString out = AText;
  // The ampersand must come first; after the others it would turn a fresh "&lt;" into "&amp;lt;".
  out.replace(u'&', QStringLiteral("&amp;"));
  out.replace(u'<', QStringLiteral("&lt;"));
  out.replace(u'>', QStringLiteral("&gt;"));
  out.replace(u'"', QStringLiteral("&quot;"));
  return out;
}

// A test of the beginning of the address, whatever its case. Relative addresses and other schemes
// fail it, and InlineHtml then shows the label without a link.
bool IsSafeLink(const QString& AAddress) {
  const QString lower = QLocale().toLower(AAddress);
  return lower.startsWith(QStringLiteral("http://")) || lower.startsWith(QStringLiteral("https://")) ||
         lower.startsWith(QStringLiteral("mailto:"));
}

QString InlineHtml(const QString& ALine) {
  QStringList kept;
  // Returns the marker that takes the place of the piece; its number is the index in the list, so
  // nothing may be removed from the list or reordered.
  const auto keep = [&kept](const QString& APiece) {
    kept.append(APiece);
    return MarkerStart + QString::number(kept.size() - 1) + MarkerEnd;
  };

  QString text = ALine;
  // Without this, control characters in the message could pass for markers and call up a kept
  // piece.
  text.remove(MarkerStart);
  text.remove(MarkerEnd);
  text = HtmlEscape(text);
  // Reads the current text, which the matches refer to. Each pass assigns its result to it only
  // after ReplaceFound has returned, so the offsets stay right during the pass.
  const auto group = [&text](const TInlineMatch& m) {
    return text.mid(m.GroupStart, m.GroupEnd - m.GroupStart);
  };
  text = ReplaceFound(text, FindEscapes(text), [&](const TInlineMatch& m) { return keep(group(m)); });
  text = ReplaceFound(text, FindCode(text), [&](const TInlineMatch& m) {
    return keep(QStringLiteral("<code>") + group(m) + QStringLiteral("</code>"));
  });
  // An image is shown as a link to it with its alternative text; nothing is loaded.
  text = ReplaceFound(text, FindLinks(text), [&](const TInlineMatch& m) {
    const QString label = group(m);
    const QString address = text.mid(m.SecondStart, m.SecondEnd - m.SecondStart);
    // The label goes back unkept, so the later passes still work on it. The label of a real link
    // is kept together with the link, and bold or italic marks in it stay as typed.
    if (!IsSafeLink(address))
      return label;
    return keep(Element(QStringLiteral("a"), {{QStringLiteral("href"), address}}) + label +
                QStringLiteral("</a>"));
  });
  // Runs after the links, whose labels and addresses are by now behind markers; otherwise an
  // address used as a label would get a second link inside the first.
  text = ReplaceFound(text, FindBareAddresses(text), [&](const TInlineMatch& m) {
    const QString address = group(m);
    return keep(Element(QStringLiteral("a"), {{QStringLiteral("href"), address}}) + address +
                QStringLiteral("</a>"));
  });
  // These results are not kept, so the italic pass can still find marks inside bold text: "**a *b*
  // c**" gets both tags. The tag name is captured by value because the returned function outlives
  // the call.
  const auto wrap = [&group](const QString& ATag) {
    return [&group, ATag](const TInlineMatch& m) -> QString {
      return u'<' + ATag + u'>' + group(m) + QStringLiteral("</") + ATag + u'>';
    };
  };
  text = ReplaceFound(text, FindBold(text), wrap(QStringLiteral("strong")));
  text = ReplaceFound(text, FindItalic(text), wrap(QStringLiteral("em")));

  QString out;
  out.reserve(text.size());
  RestoreKept(text, kept, out);
  return out;
}

QString MarkdownToHtml(const QString& AText) { return TMessageHtmlBuilder(AText).Build(); }

QString MessagePageHtml(const QString& ATitle, const QString& AMeta, const QString& AContent) {
  const QString title = HtmlEscape(ATitle);
  QString page =
      QStringLiteral("<!DOCTYPE html><html><head>") +
      Element(QStringLiteral("meta"), {{QStringLiteral("http-equiv"), QStringLiteral("X-UA-Compatible")},
                                       {QStringLiteral("content"), QStringLiteral("IE=edge")}}) +
      Element(QStringLiteral("meta"),
              {{QStringLiteral("http-equiv"), QStringLiteral("Content-Type")},
               {QStringLiteral("content"), QStringLiteral("text/html; charset=utf-8")}}) +
      QStringLiteral("<title>") + title + QStringLiteral("</title><style>") + DesignedStyleSheet() +
      QStringLiteral("</style></head><body>");
  if (!ATitle.isEmpty())
    page += QStringLiteral("<h1>") + title + QStringLiteral("</h1>");
  if (!AMeta.isEmpty())
    page += Element(QStringLiteral("div"), {{QStringLiteral("class"), QStringLiteral("meta")}}) +
            HtmlEscape(AMeta) + QStringLiteral("</div>");
  // The body is built apart from the page, so an exception halfway leaves the head and title
  // intact for the fallback.
  QString content;
  try {
    content = MarkdownToHtml(AContent);
  } catch (const std::exception&) {
    // A text the converter cannot take is still shown, as it was written.
    content = QStringLiteral("<pre>") + HtmlEscape(AContent) + QStringLiteral("</pre>\n");
  }
  return page + content + QStringLiteral("</body></html>");
}

QString PageForScreen(const QString& APage, const TAppMessagePageLook& ALook) {
  QString page = APage;
  const QString designed = QStringLiteral("<style>") + DesignedStyleSheet() + QStringLiteral("</style>");
  // The first hit is the sheet in the head, which comes before the body. A page without the
  // designed sheet is returned unchanged.
  const qsizetype at = page.indexOf(designed);
  if (at >= 0)
    page.replace(at, designed.size(),
                 QStringLiteral("<style>") + StyleSheet(ALook) + QStringLiteral("</style>"));
  return page;
}

} // namespace TAppMessageText

// ---------------------------------------------------------------------------
// Blocks

using TAppMessageText::HtmlEscape;
using TAppMessageText::InlineHtml;

TMessageHtmlBuilder::TMessageHtmlBuilder(const QString& AText) : FText(AText) {
  // The pairs go first, or each CR LF would become two line feeds and add a blank line. A tab
  // becomes four spaces, which ListItem counts as two levels.
  FText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  FText.replace(u'\r', u'\n');
  FText.replace(u'\t', QStringLiteral("    "));
  // The lines are views into FText, and FLines spans the list that holds them, so neither may
  // change or be reallocated while the builder works.
  for (const QStringView line : QStringView(FText).tokenize(u'\n'))
    FOwnLines.append(line);
  FLines = std::span<QStringView>(FOwnLines.data(), size_t(FOwnLines.size()));
  FindTopHeading();
}

// For the inside of a quote: it works on part of the outer builder's line array and adds to the
// outer string, but has lists, a paragraph and a top heading of its own.
TMessageHtmlBuilder::TMessageHtmlBuilder(std::span<QStringView> ALines, int ADepth, QString* AOut)
    : FLines(ALines), FOut(AOut), FDepth(ADepth) {
  FindTopHeading();
}

// Finds the smallest count of "#" among the headings, which BuildLines maps to h2. Lines between
// fences are passed over, so a "#" comment in a code block does not count, and neither do headings
// inside a quote.
void TMessageHtmlBuilder::FindTopHeading() {
  bool fenced = false;
  for (const QStringView line : FLines) {
    const QStringView trimmed = TrimRightView(TrimLeftView(line));
    if (trimmed.startsWith(QStringLiteral("```"))) {
      fenced = !fenced;
      continue;
    }
    if (fenced || !trimmed.startsWith(u'#'))
      continue;
    const qsizetype marks = HeadingMarks(trimmed);
    if (marks > 0)
      FTopHeading = std::min(FTopHeading, int(marks));
  }
}

// Good for one call: the output is moved out, and quotes have by then cut their marks from the
// lines.
QString TMessageHtmlBuilder::Build() {
  BuildLines();
  return std::move(FOwnOut);
}

// Each line goes to the first kind that fits. The handlers for code, tables and quotes take the
// index by reference and leave it on the last line they used, so the loop goes on with the one
// after.
void TMessageHtmlBuilder::BuildLines() {
  static const QRegularExpression rule = Pattern(QStringLiteral("^(-{3,}|\\*{3,}|_{3,})$"));
  // Up to three digits are allowed, so a line starting with "2024. " stays text. A mark with
  // nothing after it is no item either, since the end of the line is trimmed before the match.
  static const QRegularExpression item = Pattern(QStringLiteral("^(\\s*)([-*+]|\\d{1,3}[.)])\\s+(.*)$"));

  for (int i = 0; i < int(FLines.size()); ++i) {
    const QStringView line = FLines[i];
    const QStringView indented = TrimRightView(line);
    const QStringView trimmed = TrimLeftView(indented);
    const int indent = int(indented.size() - trimmed.size());
    if (trimmed.isEmpty()) {
      // Open lists are left open, so items parted by blank lines stay in one list.
      CloseParagraph();
      continue;
    }
    // Each pattern is tried only on a line that starts as it must, so a
    // line quoted many times is read once, at its own level.
    const QChar first = trimmed.at(0);
    if (IsFence(line)) {
      CloseParagraph();
      CloseLists(0);
      CodeBlock(i);
      continue;
    }
    if (const qsizetype marks = first == u'#' ? HeadingMarks(trimmed) : 0; marks > 0) {
      CloseParagraph();
      CloseLists(0);
      // The top heading becomes h2, leaving h1 to the page title, and the rest keep their distance
      // up to h6. With "##" as the top, "###" gives 3 - 2 + 2 = 3; with "#" as the top, "######"
      // gives 7, cut to 6.
      const QString level = QString::number(std::min(6, int(marks) - FTopHeading + 2));
      *FOut += QStringLiteral("<h") + level + u'>' + InlineHtml(HeadingText(trimmed, marks).toString()) +
               QStringLiteral("</h") + level + QStringLiteral(">\n");
      continue;
    }
    if ((first == u'-' || first == u'*' || first == u'_') && rule.match(trimmed).hasMatch()) {
      CloseParagraph();
      CloseLists(0);
      *FOut += QStringLiteral("<hr>\n");
      continue;
    }
    if (first == u'|') {
      CloseParagraph();
      CloseLists(0);
      Table(i);
      continue;
    }
    // Beyond the greatest depth the line falls through and is shown as text with its ">", which
    // bounds the recursion.
    if (first == u'>' && FDepth < MaxQuoteDepth) {
      CloseParagraph();
      CloseLists(0);
      Quote(i);
      continue;
    }
    if (const QRegularExpressionMatch m = item.match(indented); m.hasMatch()) {
      // The lists are not closed here, because ListItem decides which of them go on.
      CloseParagraph();
      const QStringView marker = m.capturedView(2);
      const bool bullet = marker == u"-" || marker == u"*" || marker == u"+";
      ListItem(int(m.capturedLength(1)), bullet ? QStringLiteral("ul") : QStringLiteral("ol"),
               m.capturedView(3));
      continue;
    }
    // An indented line after an item continues it: its text goes into the <li> still open, that of
    // the innermost list, however deep the indent.
    if (!FLists.isEmpty() && indent > 0 && FParagraph.isEmpty()) {
      *FOut += u' ' + InlineHtml(trimmed.toString());
      continue;
    }
    // Lists are closed before a paragraph line is stored, and a paragraph before an item starts,
    // so the two are not open at once.
    CloseLists(0);
    QStringView text = trimmed;
    // The two spaces are looked for in the untrimmed line, since they are already gone from the
    // trimmed one.
    const bool hardBreak = line.endsWith(QStringLiteral("  ")) || trimmed.endsWith(u'\\');
    // A final "\" goes with the white space before it.
    if (trimmed.endsWith(u'\\'))
      text = TrimRightView(text.chopped(1));
    // Both lists grow and are cleared together; CloseParagraph pairs them by index.
    FParagraph.append(text.toString());
    FBreakAfter.append(hardBreak);
  }
  CloseParagraph();
  CloseLists(0);
}

void TMessageHtmlBuilder::CloseParagraph() {
  if (FParagraph.isEmpty())
    return;
  *FOut += QStringLiteral("<p>");
  // The break is read from the line before, so one asked for after the last line has no effect.
  // Each line goes through InlineHtml by itself, so a pair of marks cannot span two lines.
  for (int i = 0; i < FParagraph.size(); ++i) {
    if (i > 0)
      *FOut += FBreakAfter.at(i - 1) ? QStringLiteral("<br>") : QStringLiteral(" ");
    *FOut += InlineHtml(FParagraph.at(i));
  }
  *FOut += QStringLiteral("</p>\n");
  FParagraph.clear();
  FBreakAfter.clear();
}

// The argument is the number of lists to leave open. The item around a closed inner list stays
// open, because the inner list stands inside it.
void TMessageHtmlBuilder::CloseLists(int ADepth) {
  while (FLists.size() > ADepth)
    *FOut += QStringLiteral("</li></") + FLists.takeLast() + QStringLiteral(">\n");
}

void TMessageHtmlBuilder::ListItem(int AIndent, const QString& ATag, QStringView AText) {
  // Two columns of indent make a level, but at most one deeper than the open lists. After "- a", "
  // - b" gets level 1 and opens a list inside the first item; a following "- c" gets level 0,
  // closes the inner list and starts a new item in the outer one.
  const int level = std::min(AIndent / 2, int(FLists.size()));
  CloseLists(level + 1);
  // A change between bullets and numbers at the same level ends the list and starts another.
  if (FLists.size() == level + 1 && FLists.last() != ATag)
    CloseLists(level);
  if (FLists.size() == level + 1) {
    *FOut += QStringLiteral("</li>\n<li>");
  } else {
    *FOut += u'<' + ATag + QStringLiteral(">\n<li>");
    FLists.append(ATag);
  }
  *FOut += InlineHtml(AText.toString());
}

void TMessageHtmlBuilder::CodeBlock(int& AIndex) {
  *FOut += QStringLiteral("<pre>");
  int i = AIndex + 1;
  // The lines are only escaped, with their indentation kept and no inline passes. Without a
  // closing fence the block runs to the end of the lines.
  for (; i < int(FLines.size()) && !IsFence(FLines[i]); ++i)
    *FOut += HtmlEscape(FLines[i].toString()) + u'\n';
  *FOut += QStringLiteral("</pre>\n");
  // The closing fence is skipped with the block (the loop moves past it).
  AIndex = i < int(FLines.size()) ? i : int(FLines.size()) - 1;
}

void TMessageHtmlBuilder::Quote(int& AIndex) {
  // The quote's lines are not read again at this level: their marks are cut
  // off where they stand.
  const int first = AIndex;
  int i = AIndex;
  for (; i < int(FLines.size()); ++i) {
    QStringView line = TrimLeftView(FLines[i]);
    if (!line.startsWith(u'>'))
      break;
    // One ">" and one space after it are cut at each level, so ">> a" is "> a" for the next
    // builder and "a" for the one after it. A line without ">" ends the quote.
    line = line.mid(1);
    if (line.startsWith(u' '))
      line = line.mid(1);
    FLines[i] = line;
  }
  AIndex = i - 1;
  *FOut += QStringLiteral("<blockquote>");
  TMessageHtmlBuilder(FLines.subspan(size_t(first), size_t(i - first)), FDepth + 1, FOut).BuildLines();
  *FOut += QStringLiteral("</blockquote>\n");
}

void TMessageHtmlBuilder::Table(int& AIndex) {
  static const QRegularExpression separator =
      Pattern(QStringLiteral("^\\|?\\s*:?-{3,}:?\\s*(\\|\\s*:?-{3,}:?\\s*)*\\|?$"));
  // Fits cells such as "1 234,50 zł" or "-12%", which get right alignment from the sheet's "num"
  // class.
  static const QRegularExpression number =
      Pattern(QStringLiteral("^[-+]?\\d[\\d\\s\\x{A0}.]*(,\\d+)?\\s*(zł|PLN|%)?$"));
  QList<QStringView> rows;
  int i = AIndex;
  for (; i < int(FLines.size()) && TrimLeftView(FLines[i]).startsWith(u'|'); ++i)
    rows.append(FLines[i]);
  AIndex = i - 1;

  QStringList header;
  QStringList alignments;
  int body = 0;
  // The first row is a header only when the second is a separator with at least three dashes in
  // each cell; otherwise all rows go into the body.
  if (rows.size() >= 2 && separator.match(TrimText(rows.at(1))).hasMatch()) {
    header = SplitRow(rows.at(0));
    for (const QString& cell : SplitRow(rows.at(1))) {
      const bool left = cell.startsWith(u':');
      const bool right = cell.endsWith(u':');
      alignments.append(left && right ? QStringLiteral("center")
                        : right       ? QStringLiteral("right")
                        : left        ? QStringLiteral("left")
                                      : QString());
    }
    body = 2;
  }
  // An alignment from the separator row takes precedence over the one for numbers, and header
  // cells do not get the latter. A column beyond the separator's cells counts as having no
  // alignment.
  const auto cell = [&](const QString& ATag, int AColumn, const QString& AText) {
    QList<std::pair<QString, QString>> attributes;
    if (AColumn < alignments.size() && !alignments.at(AColumn).isEmpty())
      attributes.append({QStringLiteral("style"), QStringLiteral("text-align:") + alignments.at(AColumn)});
    else if (ATag == u"td" && number.match(AText).hasMatch())
      attributes.append({QStringLiteral("class"), QStringLiteral("num")});
    return Element(ATag, attributes) + InlineHtml(AText) + QStringLiteral("</") + ATag + u'>';
  };

  *FOut += QStringLiteral("<table>\n");
  if (!header.isEmpty()) {
    *FOut += QStringLiteral("<thead><tr>");
    for (int c = 0; c < header.size(); ++c)
      *FOut += cell(QStringLiteral("th"), c, header.at(c));
    *FOut += QStringLiteral("</tr></thead>\n");
  }
  *FOut += QStringLiteral("<tbody>\n");
  for (int r = body; r < rows.size(); ++r) {
    *FOut += QStringLiteral("<tr>");
    const QStringList cells = SplitRow(rows.at(r));
    // A row is written with the cells it has; short rows are not filled up and long ones not cut.
    for (int c = 0; c < cells.size(); ++c)
      *FOut += cell(QStringLiteral("td"), c, cells.at(c));
    *FOut += QStringLiteral("</tr>\n");
  }
  *FOut += QStringLiteral("</tbody></table>\n");
}
