/*
 * Builds and runs the program's message box. The options are first turned into a plan that settles
 * the title, the captions, the icons, the default button and the button that stands for closing;
 * the window shows that plan, and MapDialogResult uses the same rules to read the answer.
 * ShowAppDialog ties these steps together for the ready-made information, success, error and
 * confirmation dialogs. The message is measured and painted by one line-breaking routine, so the
 * window's size fits what is drawn. Sizes are given for 100 % and scaled again when the listeners
 * report a change.
 */
#include "uAppDialog.h"

#include "uAppEditors.h"
#include "uAppFocusOrder.h"
#include "uAppScale.h"
#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QWindow>

#include <cmath>

namespace {

const QString ShowDetailsCaption = QStringLiteral("Pokaż szczegóły");
const QString HideDetailsCaption = QStringLiteral("Ukryj szczegóły");
const QString MakerName = QStringLiteral("Vid Arividur");

// Sizes of the design at 100 %.
constexpr int IconSize = 48;
constexpr int TextColumnWidth = 380;
constexpr int ButtonHeight = 32;
constexpr int ButtonMinWidth = 110;
constexpr int ButtonMaxWidth = 320;
constexpr int ButtonPadding = 52;
constexpr int DetailsButtonWidth = 140;
constexpr int DetailsWidth = 438;
constexpr int DetailsHeight = 140;
constexpr int MessageMargin = 6;
constexpr int GlyphSize = 16;

// Text made only of what TrimText strips counts as not given, so the defaults apply to it as well.
bool IsBlank(const QString& text) { return TrimText(text).isEmpty(); }

// The text as QTextLayout breaks it: paragraphs become line separators.
QString LayoutText(QString text) {
  // Carriage returns go first, so a CR LF pair gives one line break. QTextLayout handles a single
  // paragraph and needs line separators for breaks inside it.
  text.remove(QLatin1Char('\r'));
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return text;
}

// Breaks the text into lines of the given width, stacks them from y = 0 and returns the total
// height. Measuring and painting both use it, so they break at the same places for the same width
// and font.
template <class F> qreal LayOut(QTextLayout& layout, int width, F&& onLine) {
  QTextOption option;
  // A word longer than the line, such as a file path, is broken inside rather than running out of
  // the column.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  qreal y = 0;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    // An invalid line means that the text is used up.
    if (!line.isValid())
      break;
    line.setLineWidth(std::max(1, width));
    line.setPosition(QPointF(0, y));
    y += line.height();
    onLine(line);
  }
  layout.endLayout();
  return y;
}

} // namespace

// The sound can be replaced, or silenced by assigning an empty function, which showEvent tests for
// before the call.
std::function<void(TAppDialogKind)> DialogSoundHook = [](TAppDialogKind) { QApplication::beep(); };

QString DialogKindTitle(TAppDialogKind kind) {
  switch (kind) {
  case dkInformation: return QStringLiteral("Informacja");
  case dkSuccess: return QStringLiteral("Gotowe");
  case dkWarning: return QStringLiteral("Uwaga");
  case dkError: return QStringLiteral("Błąd");
  case dkConfirmation: return QStringLiteral("Potwierdzenie");
  }
  return QString();
}

TAppIcon DialogKindIcon(TAppDialogKind kind) {
  switch (kind) {
  case dkInformation: return aiInfo;
  case dkSuccess: return aiSuccess;
  case dkWarning: return aiWarning;
  case dkError: return aiError;
  case dkConfirmation: return aiQuestion;
  }
  return aiInfo;
}

QColor DialogKindColor(TAppDialogKind kind) {
  switch (kind) {
  case dkSuccess: return SuccessTextColor();
  case dkWarning: return WarningTextColor();
  case dkError: return ErrorTextColor();
  case dkInformation:
  case dkConfirmation: break;
  }
  return InfoTextColor();
}

bool DialogKindHasSound(TAppDialogKind kind) {
  return kind == dkInformation || kind == dkWarning || kind == dkError;
}

QString DialogButtonCaption(TAppDialogButton button) {
  switch (button) {
  case dbYes: return QStringLiteral("Tak");
  case dbNo: return QStringLiteral("Nie");
  case dbOk: return QStringLiteral("OK");
  case dbCancel: return QStringLiteral("Anuluj");
  }
  return QString();
}

int DialogButtonResult(TAppDialogButton button) {
  switch (button) {
  case dbYes: return mrYes;
  case dbNo: return mrNo;
  case dbOk: return mrOk;
  case dbCancel: return mrCancel;
  }
  return mrOk;
}

TAppIcon DialogButtonIcon(TAppDialogButton button) {
  switch (button) {
  case dbYes: return aiOk;
  case dbNo: return aiNo;
  case dbOk: return aiOk;
  case dbCancel: return aiCancel;
  }
  return aiOk;
}

TAppDialogPlan PlanAppDialog(const TAppDialogOptions& options) {
  TAppDialogPlan plan;
  // Without any buttons the dialog gets OK, so there is at least one way to answer it.
  plan.Shown = options.Buttons.IsEmpty() ? TAppDialogButtons{dbOk} : options.Buttons;
  if (plan.Shown.Contains(options.DefaultButton)) {
    plan.Default = options.DefaultButton;
  } else {
    // When the wanted default button is not shown, the first shown one in display order takes its
    // place.
    for (TAppDialogButton b : AppDialogButtonOrder)
      if (plan.Shown.Contains(b)) {
        plan.Default = b;
        break;
      }
  }
  plan.Escape = dbOk;
  // The most cautious shown button stands for closing the dialog: with Yes and No it is No, with
  // OK alone it is OK.
  for (TAppDialogButton b : {dbCancel, dbNo, dbOk, dbYes})
    if (plan.Shown.Contains(b)) {
      plan.Escape = b;
      break;
    }
  plan.Title = IsBlank(options.Title) ? DialogKindTitle(options.Kind) : options.Title;
  for (TAppDialogButton b : AppDialogButtonOrder) {
    const QString& caption = options.Captions[b];
    plan.Captions[b] = IsBlank(caption) ? DialogButtonCaption(b) : caption;
    // An icon counts as chosen only when its button is listed in CustomIcons; a value in Icons
    // alone is ignored.
    plan.Icons[b] = options.CustomIcons.Contains(b) ? options.Icons[b] : DialogButtonIcon(b);
  }
  return plan;
}

// Reduces any modal result to that of a button that was shown. With Yes and No shown, mrYes passes
// through, while mrCancel becomes mrNo.
int MapDialogResult(const TAppDialogOptions& options, int modalResult) {
  const TAppDialogPlan plan = PlanAppDialog(options);
  for (TAppDialogButton b : AppDialogButtonOrder)
    if (plan.Shown.Contains(b) && DialogButtonResult(b) == modalResult)
      return modalResult;
  return DialogButtonResult(plan.Escape);
}

QString AppDialogClipboardText(const QString& caption, const QString& title, const QString& message,
                               const QString& details) {
  // Line ends are CR LF on every platform, but breaks inside the message or the details are copied
  // as they are.
  const QString crlf = QStringLiteral("\r\n");
  QString text = caption + crlf + crlf + title + crlf + message;
  if (!IsBlank(details))
    text += crlf + crlf + QStringLiteral("Szczegóły:") + crlf + details;
  return text;
}

TAppDialogOptions MakeDialogOptions(TAppDialogKind kind, const QString& message, const QString& title) {
  TAppDialogOptions options;
  options.Kind = kind;
  options.Message = message;
  options.Title = title;
  if (kind == dkConfirmation) {
    options.Buttons = {dbYes, dbNo};
    options.DefaultButton = dbYes;
  } else {
    options.Buttons = {dbOk};
    options.DefaultButton = dbOk;
  }
  return options;
}

int ShowAppDialog(const TAppDialogOptions& options) {
  InitializeAppearance();
  // The dialog lives on the stack for one question and has no parent widget.
  TfrmAppDialog dialog;
  dialog.Prepare(options);
  // The dialog stays above the window that asked, without belonging to it,
  // and opens over it.
  QWidget* anchor = QApplication::activeModalWidget();
  // A modal window comes before the active one, since it is the one blocking the others; the main
  // window is the last resort.
  if (!anchor)
    anchor = QApplication::activeWindow();
  if (!anchor)
    anchor = AppMainWindow();
  if (anchor && anchor->window() != &dialog) {
    dialog.SetOwnerWindow(anchor->window());
    // winId forces the native window to be created. Before that windowHandle returns null and
    // there would be nothing to set the transient parent on.
    dialog.winId();
    if (QWindow* own = dialog.windowHandle())
      own->setTransientParent(anchor->window()->windowHandle());
  }
  return MapDialogResult(options, dialog.exec());
}

void ShowInfoDialog(const QString& message, const QString& title) {
  ShowAppDialog(MakeDialogOptions(dkInformation, message, title));
}

void ShowSuccessDialog(const QString& message, const QString& title) {
  ShowAppDialog(MakeDialogOptions(dkSuccess, message, title));
}

void ShowErrorDialog(const QString& message, const QString& title, const QString& details) {
  TAppDialogOptions options = MakeDialogOptions(dkError, message, title);
  options.Details = details;
  ShowAppDialog(options);
}

bool ShowConfirmDialog(const QString& message, const QString& title, bool yesIsDefault,
                       const QString& yesCaption) {
  TAppDialogOptions options = MakeDialogOptions(dkConfirmation, message, title);
  // This changes only what Enter answers; closing the dialog still means No.
  options.DefaultButton = yesIsDefault ? dbYes : dbNo;
  if (!IsBlank(yesCaption))
    options.Captions[dbYes] = yesCaption;
  // Closing the dialog or pressing Escape gives mrNo through the plan, so false covers both a
  // refusal and no answer.
  return ShowAppDialog(options) == mrYes;
}

int TAppMessageLabel::TextHeight(int width) const {
  QTextLayout layout(LayoutText(text()), font());
  // Rounded up, so a fractional line height does not cut off the last line.
  return static_cast<int>(std::ceil(LayOut(layout, width, [](QTextLine&) {})));
}

void TAppMessageLabel::SetTextWidth(int width) {
  if (FTextWidth == width)
    return;
  FTextWidth = width;
  update();
}

void TAppMessageLabel::paintEvent(QPaintEvent*) {
  RunGuarded([&] {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    QTextLayout layout(LayoutText(text()), font());
    // Paints at the width used for measuring. The label is wider than that by the margin, and
    // breaking at its full width could give other lines than the height was computed for. Until a
    // width has been set, the label's own is used.
    LayOut(layout, FTextWidth > 0 ? FTextWidth : area.width(), [](QTextLine&) {});
    layout.draw(&painter, area.topLeft());
  });
}

TfrmAppDialog::TfrmAppDialog(QWidget* parent) : QDialog(parent) {
  InitializeAppearance();
  setObjectName(QStringLiteral("frmAppDialog"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  const QString title = ApplicationTitle();
  setWindowTitle(IsBlank(title) ? MakerName : title);

  auto* root = new QVBoxLayout(this);
  root->setObjectName(QStringLiteral("lcMain"));
  // The dialog sizes itself to its content.
  root->setSizeConstraint(QLayout::SetFixedSize);

  auto* header = new QHBoxLayout;
  header->setObjectName(QStringLiteral("grpHeader"));
  root->addLayout(header);
  FIcon = new QLabel(this);
  FIcon->setObjectName(QStringLiteral("imgIcon"));
  FIcon->setFixedSize(IconSize, IconSize);
  FIcon->setAlignment(Qt::AlignCenter);
  header->addWidget(FIcon, 0, Qt::AlignLeft | Qt::AlignTop);

  auto* headerText = new QVBoxLayout;
  headerText->setObjectName(QStringLiteral("grpHeaderText"));
  header->addLayout(headerText, 1);
  FTitle = new QLabel(this);
  FTitle->setObjectName(QStringLiteral("lblTitle"));
  FTitle->setTextFormat(Qt::PlainText);
  // A long heading (a window's whole title) takes the lines it needs.
  FTitle->setWordWrap(true);
  FTitle->setMinimumWidth(TextColumnWidth);
  QFont titleFont = FTitle->font();
  titleFont.setPointSize(14);
  titleFont.setBold(true);
  FTitle->setFont(titleFont);
  headerText->addWidget(FTitle);

  FMessageArea = new QScrollArea(this);
  FMessageArea->setObjectName(QStringLiteral("scrMessage"));
  FMessageArea->setFrameShape(QFrame::NoFrame);
  // The label keeps the fixed size that MeasureMessage gives it; a resizable area would stretch it
  // to the viewport.
  FMessageArea->setWidgetResizable(false);
  FMessageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FMessageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FMessageArea->viewport()->setAutoFillBackground(false);
  FMessage = new TAppMessageLabel(FMessageArea);
  FMessage->setObjectName(QStringLiteral("lblMessage"));
  FMessage->setTextFormat(Qt::PlainText);
  FMessage->setAutoFillBackground(false);
  // A starting size only; MeasureMessage replaces it when Prepare runs.
  FMessage->setFixedSize(TextColumnWidth, 38);
  FMessageArea->setWidget(FMessage);
  headerText->addWidget(FMessageArea);
  headerText->addStretch(1);

  FDetails = new QPlainTextEdit(this);
  FDetails->setObjectName(QStringLiteral("memDetails"));
  FDetails->setReadOnly(true);
  FDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FDetails->setFixedSize(DetailsWidth, DetailsHeight);
  FDetails->hide();
  root->addWidget(FDetails);

  auto* footer = new QHBoxLayout;
  footer->setObjectName(QStringLiteral("grpFooter"));
  root->addLayout(footer);
  FDetailsButton = new QPushButton(ShowDetailsCaption, this);
  FDetailsButton->setObjectName(QStringLiteral("btnDetails"));
  // Without this the button would become the default one on taking the focus. Enter on it is
  // handled in keyPressEvent instead.
  FDetailsButton->setAutoDefault(false);
  FDetailsButton->setFixedSize(DetailsButtonWidth, ButtonHeight);
  FDetailsButton->hide();
  footer->addWidget(FDetailsButton, 0, Qt::AlignLeft | Qt::AlignVCenter);
  footer->addStretch(1);
  // Indexed by the button's value, so the names must stand in the order of the enum.
  const std::array<const char*, AppDialogButtonCount> names{"btnYes", "btnNo", "btnOk", "btnCancel"};
  for (TAppDialogButton b : AppDialogButtonOrder) {
    auto* button = new QPushButton(DialogButtonCaption(b), this);
    button->setObjectName(QString::fromLatin1(names[b]));
    button->setFixedSize(ButtonMinWidth, ButtonHeight);
    footer->addWidget(button, 0, Qt::AlignRight | Qt::AlignVCenter);
    const int result = DialogButtonResult(b);
    // Closes with the button's own modal result, which MapDialogResult then recognises.
    connect(button, &QPushButton::clicked, this, Guarded([this, result] { done(result); }));
    FButtons[b] = button;
  }
  // Tab runs through the answers first, then to the details button and the text it opens. Hidden
  // widgets are skipped.
  setTabOrder(FButtons[dbYes], FButtons[dbNo]);
  setTabOrder(FButtons[dbNo], FButtons[dbOk]);
  setTabOrder(FButtons[dbOk], FButtons[dbCancel]);
  setTabOrder(FButtons[dbCancel], FDetailsButton);
  setTabOrder(FDetailsButton, FDetails);
  connect(FDetailsButton, &QPushButton::clicked, this,
          Guarded([this] { SetDetailsVisible(!FDetailsVisible); }));

  AddThemeListener(this, [this] { ApplyColours(); });
  AddScaleListener(this, [this] { ApplyScaledParts(); });
  ApplyWindowScale(this);
  // Fills the options and the plan with a plain OK dialog, so that painting, closing or copying
  // has valid data before the caller's own Prepare.
  Prepare(MakeDialogOptions(dkInformation, QString(), QString()));
}

TfrmAppDialog::~TfrmAppDialog() {
  // Both listeners capture this dialog, so they have to be gone before it is; a later theme or
  // scale change would otherwise call into a destroyed object.
  RemoveThemeListener(this);
  RemoveScaleListener(this);
}

// Can be called again for another question: it replaces the texts, icons and button states and
// folds the details away.
void TfrmAppDialog::Prepare(const TAppDialogOptions& options) {
  FOptions = options;
  FPlan = PlanAppDialog(options);
  FTitle->setText(FPlan.Title);
  FMessage->setText(options.Message);
  ApplyColours();
  for (TAppDialogButton b : AppDialogButtonOrder) {
    QPushButton* button = FButtons[b];
    button->setText(FPlan.Captions[b]);
    LoadIconGlyph(button, FPlan.Icons[b], GlyphSize);
    // With autoDefault, a button that takes the focus also takes over Enter, so Tab followed by
    // Enter answers with the focused button. The plan's default applies at the start.
    button->setAutoDefault(true);
    button->setDefault(b == FPlan.Default);
    button->setVisible(FPlan.Shown.Contains(b));
  }
  FDetails->setPlainText(options.Details);
  FDetailsButton->setVisible(!IsBlank(options.Details));
  LoadIconGlyph(FDetailsButton, aiInfo, GlyphSize);
  // Comes after the texts are set, because button widths and the message height are measured from
  // them.
  ApplyScaledParts();
  SetDetailsVisible(false);
}

// Recomputes whatever depends on the scale or on the texts; the scale listener and Prepare both
// use it.
void TfrmAppDialog::ApplyScaledParts() {
  const int size = ScaledPixels(this, IconSize);
  FIcon->setPixmap(
      CreateIconImage(DialogKindIcon(FOptions.Kind)).pixmap(QSize(size, size), devicePixelRatioF()));
  for (TAppDialogButton b : AppDialogButtonOrder)
    FitButtonWidth(FButtons[b], {FButtons[b]->text()});
  // Measured for both of its captions, so the button keeps its width when the details are opened
  // or closed.
  FitButtonWidth(FDetailsButton, {ShowDetailsCaption, HideDetailsCaption});
  MeasureMessage();
}

void TfrmAppDialog::FitButtonWidth(QPushButton* button, const QStringList& captions) {
  const QFontMetrics metrics(button->font());
  int widest = 0;
  for (const QString& caption : captions)
    widest = std::max(widest, metrics.horizontalAdvance(StripAccelerator(caption)));
  // At 100 % a caption of 40 pixels needs 92 and gets the minimum of 110; one of 100 gets 152; one
  // of 300 would need 352 and is held at 320.
  const int width = std::clamp(widest + ScaledPixels(this, ButtonPadding), ScaledPixels(this, ButtonMinWidth),
                               ScaledPixels(this, ButtonMaxWidth));
  // An unchanged width is not set again, which spares the layout another pass.
  if (button->minimumWidth() != width || button->maximumWidth() != width)
    button->setFixedWidth(width);
}

// Sizes the label to its text and the scroll area to the label, up to half the height of the
// screen.
void TfrmAppDialog::MeasureMessage() {
  const int margin = ScaledPixels(this, MessageMargin);
  const int width = ScaledPixels(this, TextColumnWidth);
  // At 100 % the text gets 380 - 6 = 374 pixels. The lower bound keeps the width positive.
  const int textWidth = std::max(1, width - margin);
  const QFontMetrics metrics(FMessage->font());
  // An empty message still takes at least the height of a line of text.
  const int height =
      std::max(FMessage->TextHeight(textWidth), metrics.boundingRect(QStringLiteral("Ag")).height()) + margin;
  FMessage->SetTextWidth(textWidth);
  FMessage->setFixedSize(width, height);

  // A long message keeps its cap and scrolls.
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  // With 1080 pixels available the cap is 540, so a message 700 high gets an area of 540 and
  // scrolls. Without any screen there is no cap.
  const int cap = shown ? std::max(1, shown->availableGeometry().height() / 2) : height;
  const bool scrolls = height > cap;
  // The scroll bar's width is added beside the text column. Taken out of it, the bar would cover
  // the ends of lines already broken for the full width.
  const int barWidth = scrolls ? FMessageArea->verticalScrollBar()->sizeHint().width() : 0;
  FMessageArea->setFixedSize(width + barWidth, std::min(height, cap));
}

QPushButton* TfrmAppDialog::ButtonControl(TAppDialogButton button) const { return FButtons[button]; }

// isHidden reads the button's own state and so answers correctly before the dialog is shown, when
// isVisible would still be false.
bool TfrmAppDialog::IsButtonVisible(TAppDialogButton button) const { return !FButtons[button]->isHidden(); }

QString TfrmAppDialog::ClipboardText() const {
  return AppDialogClipboardText(windowTitle(), FPlan.Title, FOptions.Message, FOptions.Details);
}

void TfrmAppDialog::SetDetailsVisible(bool visible) {
  // A request to open blank details is ignored, so the flag, the box and the caption stay in
  // agreement.
  FDetailsVisible = visible && !IsBlank(FOptions.Details);
  FDetails->setVisible(FDetailsVisible);
  FDetailsButton->setText(FDetailsVisible ? HideDetailsCaption : ShowDetailsCaption);
}

// Escape and the title bar's close button both end here through QDialog, and they give the result
// of a shown button instead of a bare rejection.
void TfrmAppDialog::reject() { done(DialogButtonResult(FPlan.Escape)); }

void TfrmAppDialog::ApplyColours() {
  // The message keeps the neutral colour for every kind; only the title takes the kind's own.
  SetTextColour(FMessage, InfoTextColor());
  SetTextColour(FTitle, DialogKindColor(FOptions.Kind));
}

void TfrmAppDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  RunGuarded([&] {
    // Measured again because the screen, and with it the height cap, may differ from the one known
    // during Prepare.
    MeasureMessage();
    // Centred at the size the message gives it, not the one it had before
    // its layout ran: over the window that asked, else the main window, else
    // the screen.
    if (layout())
      layout()->activate();
    const QWidget* owner = FOwner ? FOwner.data() : AppMainWindow();
    // A hidden or minimised-away owner gives no useful place, so null is passed and the screen is
    // used.
    CentreOver(this, owner && owner->isVisible() ? owner : nullptr);
    QPushButton* focus = FButtons[FPlan.Default];
    // The focus is set explicitly; otherwise it could start on another widget in the tab order,
    // and Enter would go there.
    if (focus->isVisible() && focus->isEnabled())
      focus->setFocus(Qt::OtherFocusReason);
    if (DialogKindHasSound(FOptions.Kind) && DialogSoundHook)
      DialogSoundHook(FOptions.Kind);
  });
}

void TfrmAppDialog::keyPressEvent(QKeyEvent* event) {
  RunGuarded([&] {
    // Other flags, such as the keypad's, are masked out so that they do not spoil the exact
    // comparison with Ctrl below.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    // Enter on "Pokaż szczegóły" shows them; the default button answers
    // Enter only while the focus is elsewhere.
    if (ClickFocusedButtonOnEnter(this, event))
      return;
    // Ctrl+C copies the whole dialog, except in the details box, where it has to copy the selected
    // text.
    if (event->key() == Qt::Key_C && modifiers == Qt::ControlModifier && !FDetails->hasFocus()) {
      QGuiApplication::clipboard()->setText(ClipboardText());
      event->accept();
      return;
    }
    // The remaining keys, Escape and Enter among them, keep QDialog's usual handling.
    QDialog::keyPressEvent(event);
  });
}
