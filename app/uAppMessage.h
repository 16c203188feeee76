#pragma once
// A message of the maker's feed and its text routines: the folding of text
// for searching, and the converter of the small Markdown subset the service
// writes into one complete HTML page. Plain computation on text.

#include "uAppError.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <span>

// The error of the whole feed; its message is shown or logged as it stands.
WASTRIX_DECLARE_ERROR(EAppMessageError, EAppError);

struct TAppMessage {
  qint32 Id = 0;
  qint64 Revision = 0;
  QString Title;
  QString Category;
  bool Important = false;
  QDateTime PublishedAt; // local time
  QString Content;       // Markdown subset
  bool Read = false;     // for the user it was loaded for
  bool Withdrawn = false;
};
using TAppMessages = QList<TAppMessage>;

// Converts one Markdown text into an HTML fragment. The text is split into
// lines once; a quote takes its own lines of that list, its marks cut off in
// place, and writes into the same output, so a deeply quoted text is neither
// copied nor joined per level.
class TMessageHtmlBuilder {
public:
  // Quotes nest at most this deep; a deeper ">" is shown as text.
  static constexpr int MaxQuoteDepth = 16;

  explicit TMessageHtmlBuilder(const QString& AText);
  QString Build();

private:
  TMessageHtmlBuilder(std::span<QStringView> ALines, int ADepth, QString* AOut);
  void FindTopHeading();
  void BuildLines();
  void CloseParagraph();
  void CloseLists(int ADepth);
  void ListItem(int AIndent, const QString& ATag, QStringView AText);
  void CodeBlock(int& AIndex);
  void Quote(int& AIndex);
  void Table(int& AIndex);

  QString FText; // the lines' text, when this builder owns it
  QList<QStringView> FOwnLines;
  std::span<QStringView> FLines;
  QString FOwnOut;
  QString* FOut = &FOwnOut;
  QStringList FParagraph;
  QList<bool> FBreakAfter;
  QStringList FLists; // outermost first
  int FTopHeading = 6;
  int FDepth = 0;
};

// How a message page looks on the screen; the defaults are the designed
// (printed) look. Invalid colours take the designed ones of the light or dark
// look.
struct TAppMessagePageLook {
  double BodyPoints = 10;
  bool Dark = false;
  QColor Text;
  QColor Back;
  QColor Link;
};

namespace TAppMessageText {

// Lower case with the accented letters folded to plain ones.
QString NormalizeSearchText(const QString& AText);
// What the store searches: title, category and content, folded.
QString MessageSearchText(const TAppMessage& AMessage);
// The words of a typed search, free of LIKE pattern characters.
QStringList SearchWords(const QString& AText);
QString HtmlEscape(const QString& AText);
// http, https and mailto addresses only.
bool IsSafeLink(const QString& AAddress);
QString InlineHtml(const QString& ALine);
QString MarkdownToHtml(const QString& AText);
QString MessagePageHtml(const QString& ATitle, const QString& AMeta, const QString& AContent);
// The page made by MessagePageHtml with its style sheet in the given look.
QString PageForScreen(const QString& APage, const TAppMessagePageLook& ALook);

} // namespace TAppMessageText
