#pragma once
// Window header: every window but the main one has a header with a logo
// ("imgLogo"), a title ("lblTitle") and a subtitle beside it. Before such a
// window is shown its header is made compact (logo hidden, a smaller title,
// title and subtitle on one line on a shared baseline) and the subtitle is
// cleaned of the current company, which the main window shows anyway.

#include <QString>

class QBoxLayout;
class QLabel;
class QLayout;
class QWidget;

// The current company as the main window shows it ("name (NIP ...)"); empty
// means no company. Set by the main window when the company is chosen.
QString HeaderCompanyText();
void SetHeaderCompanyText(const QString& text);

// ",", "-", ":", ";", the en dash and the em dash.
bool IsSubtitleSeparator(QChar c);

// The subtitle without the company text (and a "Firma: " before it), without
// the separators left at its ends, with a capital first letter. Unchanged
// when there is no company text or it does not occur.
QString CleanSubtitle(const QString& text);

// The cleaned subtitle says nothing: it is empty, the application title or
// the maker's name.
bool IsRedundantSubtitle(const QString& text);

// Compacts the header of a window; nothing for the main window or a window
// without a logo in a laid-out group. True when anything changed.
bool CompactHeader(QWidget* form);

// Sets a header subtitle after the window was built: cleaned, and hidden
// when it says nothing.
void SetHeaderSubtitle(QLabel* subtitle, const QString& text);

// Helpers of the compaction.
QWidget* FindLogoItem(QWidget* form);
QLabel* FindTitleItem(QWidget* form, QWidget* logoGroup);
// The box layout that directly holds `widget`, searched from `root` down.
QBoxLayout* LayoutHolding(QLayout* root, const QWidget* widget);
int TextDescent(const QLabel* label);
