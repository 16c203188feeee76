#include "uAppCodeForm.h"

#include "uAppDialog.h"
#include "uAppFocusOrder.h"
#include "uAppFormFit.h"
#include "uAppFormHeader.h"
#include "uAppGridSearch.h"
#include "uAppLogo.h"
#include "uAppMdi.h"
#include "uAppScale.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <utility>
#include <vector>

std::function<void(TAppCodeForm*)> CodeFormStatusHook;

namespace {

// What an edited widget holds: the text and value of an editor, the choice
// of a combo or check box, a picked label's text, the records of a list in
// their own order (whatever order, search or grouping the list shows).
QStringList EditedValue(const QWidget* w) {
  QStringList values;
  // A typed number or date counts by what it would be taken as; one that
  // would be refused counts as typed.
  const QString refused = QStringLiteral("\x01");
  if (auto* number = qobject_cast<const TAppNumberEdit*>(w)) {
    double value = number->Value();
    bool hasValue = number->HasValue();
    QString refusal;
    if (number->isModified() && !number->ReadText(number->text(), value, hasValue, refusal))
      values << refused + number->text();
    else
      values << (hasValue ? QString::number(value, 'g', 17) : QString());
  } else if (auto* date = qobject_cast<const TAppDateEdit*>(w)) {
    const std::optional<QDateTime> typed =
        date->isModified() ? date->ParseText(date->text()) : std::optional<QDateTime>(date->DateTime());
    values << (typed ? typed->toString(Qt::ISODate) : refused + date->text());
  } else if (auto* check = qobject_cast<const QCheckBox*>(w)) {
    // A partly checked box (a value not known) set to ticked is a change.
    values << QString::number(check->checkState());
  } else if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
    values << edit->text();
  } else if (auto* memo = qobject_cast<const QPlainTextEdit*>(w)) {
    values << memo->toPlainText();
  } else if (auto* text = qobject_cast<const QTextEdit*>(w)) {
    values << text->toPlainText();
  } else if (auto* combo = qobject_cast<const QComboBox*>(w)) {
    values << QString::number(combo->currentIndex()) << combo->currentText();
  } else if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
    values << (button->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
  } else if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) {
    values << spin->text();
  } else if (auto* label = qobject_cast<const QLabel*>(w)) {
    values << label->text();
  } else if (auto* grid = qobject_cast<const TAppGrid*>(w)) {
    const TAppGridData* data = grid->View()->Data();
    values << QString::number(data->RecordCount());
    for (int record = 0; record < data->RecordCount(); ++record)
      for (int column = 0; column < data->ColumnCount(); ++column)
        values << data->Value(record, column).toString();
  }
  return values;
}

} // namespace

QString DiscardChangesQuestion() {
  return QStringLiteral("Wprowadzone zmiany nie zostały zapisane. Zamknąć okno i porzucić zmiany?");
}

TAppCodeForm::TAppCodeForm(QWidget* owner, const QString& title, const QString& subtitle) : QDialog(owner) {
  InitializeAppearance();
  setObjectName(QStringLiteral("frmAppCodeForm"));
  setWindowTitle(title);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  QFont font = this->font();
  font.setFamily(QStringLiteral("Segoe UI"));
  font.setPixelSize(12);
  setFont(font);
  setSizeGripEnabled(false);
  resize(CodeFormClientWidth, CodeFormClientHeight);

  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  FLayout = new TAppLayoutControl(this);
  box->addWidget(FLayout);
  TAppLayoutGroup* root = FLayout->Root();

  FHeader = AddPanel(root, ldHorizontal);
  FHeader->setObjectName(QStringLiteral("grpHeader"));
  FHeader->SetAlignVert(avTop);
  FLogo = new QLabel(this);
  FLogo->setObjectName(QStringLiteral("imgLogo"));
  FLogo->setFixedSize(CodeFormLogoSize, CodeFormLogoSize);
  FLogo->setFocusPolicy(Qt::NoFocus);
  FLogo->setScaledContents(true);
  FLogo->setPixmap(CreateLogoImage());
  AddItem(FHeader, FLogo, QString(), ahLeft)->SetAlignVert(avCenter);
  TAppLayoutGroup* titles = AddPanel(FHeader, ldVertical);
  titles->setObjectName(QStringLiteral("grpTitles"));
  titles->SetAlignVert(avCenter);
  FTitle = AddLabel(titles, title, false);
  FTitle->setObjectName(QStringLiteral("lblTitle"));
  QFont titleFont = FTitle->font();
  titleFont.setPointSize(CodeFormTitlePointSize);
  titleFont.setBold(true);
  FTitle->setFont(titleFont);
  FTitle->setWordWrap(false);
  FSubtitle = AddLabel(titles, subtitle.isEmpty() ? ApplicationTitle() : subtitle, false);
  FSubtitle->setObjectName(QStringLiteral("lblSubtitle"));

  FBody = root->AddGroup(QString(), ldVertical, true);
  FBody->setObjectName(QStringLiteral("grpBody"));
  FBody->SetHidden(true);
  FBody->SetShowBorder(false);
  FBody->SetAlignHorz(ahClient);
  FBody->SetAlignVert(avClient);

  FFooter = AddPanel(root, ldHorizontal);
  FFooter->setObjectName(QStringLiteral("grpFooter"));
  FFooter->SetAlignVert(avBottom);
  FStatus = AddLabel(FFooter, QString(), true);
  FStatus->setObjectName(QStringLiteral("lblStatus"));
  // A long message takes the lines it needs: a failure's cause and the file
  // a result names stand in the text, not only in its hint.
  FStatus->setWordWrap(true);
  FindLayoutItem(FStatus)->SetAlignVert(avCenter);

  AddThemeListener(this, [this] { ThemeChanged(); });
}

TAppCodeForm::~TAppCodeForm() {
  RemoveThemeListener(this);
  // The program frees windows that are shown (the session taken over, the
  // user logged out). The focused edit takes what was typed when it loses
  // the focus, and hiding moves the focus: that happens here, with the
  // fields untied and silent, not later in ~QDialog where the handlers would
  // run on a window whose parts are gone.
  UntieStatus();
  // Hiding may free some of them (a hint shown at an edit).
  QList<QPointer<QWidget>> silent;
  for (QWidget* w : findChildren<QWidget*>())
    if (!w->signalsBlocked()) {
      w->blockSignals(true);
      silent.append(w);
    }
  const bool wasSilent = blockSignals(true);
  hide();
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
    focused->clearFocus();
  blockSignals(wasSilent);
  for (const QPointer<QWidget>& w : silent)
    if (w)
      w->blockSignals(false);
}

void TAppCodeForm::AfterConstruction() {
  if (!FindScaleMarker(this))
    ApplyWindowScale(this);
}

QString TAppCodeForm::StatusText() const { return FStatus->text(); }

void TAppCodeForm::ThemeChanged() {
  for (const QPointer<TAppLabel>& label : FInfoLabels)
    if (label)
      SetTextColour(label, InfoTextColor());
  ShowStatus(StatusText(), FStatusIsError, FStatusIsWarning);
}

QWidget* TAppCodeForm::InitialFocusControl() { return nullptr; }

bool TAppCodeForm::FocusFirstControl() {
  if (!FocusControl(InitialFocusControl()) && !FocusControl(FirstReadingStop(this)))
    return false;
  // The control the window opens on shows its mark at once, as after a Tab:
  // a box to tick or a list to pick from draws it only then.
  window()->setAttribute(Qt::WA_KeyboardFocusChange);
  return true;
}

bool TAppCodeForm::focusNextPrevChild(bool next) {
  QWidget* focused = QApplication::focusWidget();
  QWidget* to = NextReadingStop(this, focused && isAncestorOf(focused) ? focused : focusWidget(), next);
  if (!to)
    return QDialog::focusNextPrevChild(next);
  FocusStop(to, next);
  return true;
}

void TAppCodeForm::KeepFocusAfter(QWidget* button) {
  QWidget* focused = QApplication::focusWidget();
  if (focused && isAncestorOf(focused) && focused->isVisible() && focused->isEnabled())
    return;
  // Only in the window the user works in.
  if (!isActiveWindow())
    return;
  if (ReadingOrderStops(this).contains(button))
    FocusStop(button);
  else if (QWidget* to = NextReadingStop(this, button, true))
    FocusStop(to);
}

bool TAppCodeForm::FocusControl(QWidget* control) {
  if (!control || !control->isVisible() || !control->isEnabled() || control->focusPolicy() == Qt::NoFocus)
    return false;
  control->setFocus(Qt::OtherFocusReason);
  return true;
}

bool TAppCodeForm::FitToContent() {
  // A window docked into a tab is sized by its tab host.
  if (!isWindow())
    return false;
  if (layout())
    layout()->activate();
  TAppFormFit::LayoutAllTabs(this);
  const QSize occupied = FLayout->OccupiedSize();
  if (occupied.width() < 1 || occupied.height() < 1)
    return false;
  const QSize needed = occupied + (size() - TAppFormFit::HolderClientSize(this, FLayout));
  const QRect work = TAppFormFit::WorkArea(this);
  const QSize frame = WindowFrameGeometry(this).size() - size();
  const QSize largest = work.size() - frame;
  const int width = std::min(std::max(this->width(), needed.width()), largest.width());
  const int height = std::min(std::max(this->height(), needed.height()), largest.height());
  if (width == this->width() && height == this->height())
    return false;
  resize(width, height);
  const QRect bounds = WindowFrameGeometry(this);
  const int left =
      std::max(work.left(), std::min(bounds.left(), work.left() + work.width() - bounds.width()));
  const int top = std::max(work.top(), std::min(bounds.top(), work.top() + work.height() - bounds.height()));
  // A window not shown yet is placed when it shows (centred over its owner,
  // or where it was closed): moving it here would count as placed.
  if (isVisible() && QPoint(left, top) != bounds.topLeft())
    MoveWindowFrame(this, QPoint(left, top));
  return true;
}

// ---------------------------------------------------------------------------
// Builders

TAppLayoutGroup* TAppCodeForm::AddGroup(TAppLayoutGroup* parent, const QString& caption,
                                        TAppLayoutDirection direction) {
  TAppLayoutGroup* group = parent->AddGroup(caption, direction);
  group->SetShowCaption(!caption.isEmpty());
  group->SetAlignVert(avTop);
  if (direction == ldTabbed && caption.isEmpty())
    group->SetShowBorder(false);
  return group;
}

TAppLayoutGroup* TAppCodeForm::AddPanel(TAppLayoutGroup* parent, TAppLayoutDirection direction) {
  TAppLayoutGroup* group = AddGroup(parent, QString(), direction);
  group->SetHidden(true);
  group->SetShowBorder(false);
  return group;
}

TAppLayoutItem* TAppCodeForm::AddItem(TAppLayoutGroup* parent, QWidget* control, const QString& caption,
                                      TAppLayoutAlignHorz alignHorz) {
  TAppLayoutItem* item = parent->AddItem(control, caption, alignHorz);
  item->SetAlignVert(avTop);
  return item;
}

QLineEdit* TAppCodeForm::AddText(TAppLayoutGroup* parent, const QString& caption, int maxLength, int width) {
  auto* edit = new QLineEdit(this);
  edit->setMaxLength(maxLength > 0 ? maxLength : 32767);
  if (width > 0)
    edit->setFixedWidth(width);
  AddItem(parent, edit, caption, width > 0 ? ahLeft : ahClient);
  TrackEdited(edit);
  return edit;
}

QPlainTextEdit* TAppCodeForm::AddMemo(TAppLayoutGroup* parent, const QString& caption, int height) {
  auto* memo = new QPlainTextEdit(this);
  memo->setFixedHeight(height);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setTabChangesFocus(true);
  AddItem(parent, memo, caption, ahClient);
  TrackEdited(memo);
  return memo;
}

TAppDateEdit* TAppCodeForm::AddDate(TAppLayoutGroup* parent, const QString& caption) {
  auto* edit = new TAppDateEdit(this);
  edit->SetShowTime(false);
  edit->setFixedWidth(CodeFormDateWidth);
  AddItem(parent, edit, caption, ahLeft);
  TrackEdited(edit);
  return edit;
}

TAppNumberEdit* TAppCodeForm::AddNumber(TAppLayoutGroup* parent, const QString& caption, int decimals,
                                        int width) {
  auto* edit = new TAppNumberEdit(this);
  edit->SetDecimals(decimals);
  edit->SetDisplayFormat(NumberDisplayFormat(decimals));
  edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (width > 0)
    edit->setFixedWidth(width);
  AddItem(parent, edit, caption, ahLeft);
  TrackEdited(edit);
  return edit;
}

QComboBox* TAppCodeForm::AddCombo(TAppLayoutGroup* parent, const QString& caption, const QStringList& items,
                                  int width) {
  return PlaceCombo(new QComboBox(this), parent, caption, items, width);
}

TAppFilterCombo* TAppCodeForm::AddSearchCombo(TAppLayoutGroup* parent, const QString& caption,
                                              const QStringList& items, int width) {
  TAppFilterCombo* combo = PlaceCombo(new TAppFilterCombo(this), parent, caption, items, width);
  TAppSearchCombo::Attach(combo);
  return combo;
}

template <class T> T* TAppCodeForm::PlaceCombo(T* combo, TAppLayoutGroup* parent, const QString& caption,
                                               const QStringList& items, int width) {
  PrepareFixedCombo(combo, items);
  if (width > 0)
    combo->setFixedWidth(width);
  AddItem(parent, combo, caption, width > 0 ? ahLeft : ahClient);
  TrackEdited(combo);
  return combo;
}

QCheckBox* TAppCodeForm::AddCheck(TAppLayoutGroup* parent, const QString& caption) {
  auto* check = new QCheckBox(caption, this);
  AddItem(parent, check, QString(), ahLeft);
  TrackEdited(check);
  return check;
}

TAppLabel* TAppCodeForm::AddLabel(TAppLayoutGroup* parent, const QString& text, bool info) {
  auto* label = new TAppLabel(this);
  label->setText(text);
  label->setWordWrap(info);
  // A line that does not fit ends in an ellipsis, whole in its hint.
  label->SetEndEllipsis(!info);
  label->SetWholeTextWidth(!info);
  if (info) {
    SetTextColour(label, InfoTextColor());
    FInfoLabels.emplace_back(label);
  }
  AddItem(parent, label, QString(), ahClient);
  return label;
}

TAppLabel* TAppCodeForm::AddSummaryLabel(TAppLayoutGroup* parent) {
  TAppLabel* label = AddLabel(parent, QString(), true);
  label->setWordWrap(false);
  label->SetEndEllipsis(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setMinimumWidth(CodeFormSummaryWidth);
  label->setFixedHeight(CodeFormSummaryHeight);
  label->SetTextHint(true);
  // A window fitted to its content has room for the whole line where the
  // screen has.
  label->SetWholeTextWidth(true);
  // Where the row's controls flow onto further lines, the line takes the
  // rest of its line too.
  QSizePolicy policy = label->sizePolicy();
  policy.setHorizontalStretch(1);
  label->setSizePolicy(policy);
  FindLayoutItem(label)->SetAlignVert(avCenter);
  // The line takes the width its row has: the row spans its parent.
  parent->SetAlignHorz(ahClient);
  return label;
}

int TAppCodeForm::ButtonWidthFor(const QString& caption) const {
  return fontMetrics().horizontalAdvance(StripAccelerator(caption)) +
         ScaledPixels(this, CodeFormButtonPadding);
}

QPushButton* TAppCodeForm::AddButton(TAppLayoutGroup* parent, const QString& caption, TAppIcon icon,
                                     std::function<void()> onClick, int width) {
  auto* button = new QPushButton(caption, this);
  button->setAutoDefault(false);
  button->setFixedSize(width < 1 ? ButtonWidthFor(caption) : width, CodeFormButtonHeight);
  LoadIconGlyph(button, icon, CodeFormGlyphSize);
  button->setProperty(CodeFormModalResultProperty, mrNone);
  button->setProperty(CodeFormHasClickProperty, static_cast<bool>(onClick));
  connect(button, &QPushButton::clicked, this, Guarded([this, button, onClick = std::move(onClick)] {
            // A command takes the values as the user typed them; one a field
            // refused stops it. Cancelling and closing take nothing.
            const int result = button->property(CodeFormModalResultProperty).toInt();
            if (result != mrCancel && result != mrClose && !CommitEdits())
              return;
            const QPointer<QPushButton> clicked(button);
            if (onClick)
              onClick();
            // The modal result closes the window after the handler; a window
            // in a tab closes its tab, as the tab's close button does.
            if (result == mrNone) {
              if (clicked)
                KeepFocusAfter(clicked);
              return;
            }
            if (isWindow()) {
              done(result);
            } else {
              setResult(result);
              TAppMdi::CloseTab(this);
            }
          }));
  TAppLayoutItem* item = AddItem(parent, button, QString(), ahLeft);
  item->SetAlignVert(parent->Direction() == ldHorizontal ? avCenter : avTop);
  return button;
}

QPushButton* TAppCodeForm::AddFooterButton(const QString& caption, TAppIcon icon,
                                           std::function<void()> onClick, int modalResult) {
  QPushButton* button = AddButton(FFooter, caption, icon, std::move(onClick), CodeFormFooterButtonWidth);
  button->setProperty(CodeFormModalResultProperty, modalResult);
  FindLayoutItem(button)->SetAlignHorz(ahRight);
  UpdateFooter();
  return button;
}

// ---------------------------------------------------------------------------

void TAppCodeForm::SetControlVisible(QWidget* control, bool visible) {
  if (!control)
    return;
  if (TAppLayoutItem* item = FindLayoutItem(control))
    item->SetVisible(visible);
  else if (auto* group = qobject_cast<TAppLayoutGroup*>(control))
    group->SetVisible(visible);
  else
    control->setVisible(visible);
  if (FFooter && ParentLayoutGroup(control) == FFooter)
    UpdateFooter();
}

void TAppCodeForm::SetControlEnabled(QWidget* control, bool enabled) {
  if (!control)
    return;
  if (TAppLayoutItem* item = FindLayoutItem(control))
    item->SetEnabled(enabled);
  control->setEnabled(enabled);
  // A window whose controls were all disabled (while its work ran) gets its
  // focus back as they come back.
  if (enabled && isVisible() && isActiveWindow() && !QApplication::focusWidget())
    FocusFirstControl();
}

QString StatusToolTip(const QString& text) {
  // A long text as rich text: Qt wraps it to the screen instead of running
  // it past the screen's edges.
  constexpr qsizetype WrapFrom = 80;
  if (text.size() < WrapFrom)
    return text;
  return QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void TAppCodeForm::SetStatus(const QString& text, bool isError) { ShowStatus(text, isError, false); }

void TAppCodeForm::SetWarning(const QString& text) { ShowStatus(text, false, true); }

void TAppCodeForm::ShowStatus(const QString& text, bool isError, bool isWarning) {
  UntieStatus();
  FStatusIsError = isError;
  FStatusIsWarning = isWarning && !isError;
  FStatus->setText(text);
  FStatus->setToolTip(StatusToolTip(text));
  SetTextColour(FStatus, isError            ? ErrorTextColor()
                         : FStatusIsWarning ? WarningTextColor()
                                            : InfoTextColor());
  UpdateFooter();
  if (FCompactFooter && CodeFormStatusHook)
    CodeFormStatusHook(this);
}

void TAppCodeForm::UntieStatus() {
  for (const QMetaObject::Connection& tie : FStatusTies)
    disconnect(tie);
  FStatusTies.clear();
}

void TAppCodeForm::TieStatusToField(QWidget* field) {
  UntieStatus();
  if (!field || !FStatusIsError || StatusText().isEmpty())
    return;
  const QString shown = StatusText();
  const auto clear = Guarded([this, shown] {
    if (FStatusIsError && StatusText() == shown)
      SetStatus(QString(), false);
  });
  if (auto* number = qobject_cast<TAppNumberEdit*>(field)) {
    FStatusTies.push_back(connect(number, &TAppNumberEdit::ValueChanged, this, clear));
    FStatusTies.push_back(connect(number, &TAppNumberEdit::Accepted, this, clear));
  } else if (auto* date = qobject_cast<TAppDateEdit*>(field)) {
    FStatusTies.push_back(connect(date, &TAppDateEdit::ValueChanged, this, clear));
    FStatusTies.push_back(connect(date, &TAppDateEdit::Accepted, this, clear));
  } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
    FStatusTies.push_back(connect(edit, &QLineEdit::textChanged, this, clear));
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
    FStatusTies.push_back(connect(memo, &QPlainTextEdit::textChanged, this, clear));
  } else if (auto* spin = qobject_cast<QSpinBox*>(field)) {
    FStatusTies.push_back(connect(spin, &QSpinBox::valueChanged, this, clear));
  } else if (auto* combo = qobject_cast<QComboBox*>(field)) {
    FStatusTies.push_back(connect(combo, &QComboBox::currentIndexChanged, this, clear));
  } else if (auto* check = qobject_cast<QAbstractButton*>(field); check && check->isCheckable()) {
    FStatusTies.push_back(connect(check, &QAbstractButton::toggled, this, clear));
  }
}

void TAppCodeForm::SetFieldError(QWidget* field, const QString& text) {
  SetStatus(text, true);
  TieStatusToField(field);
}

bool TAppCodeForm::RevealControl(QWidget* control) {
  if (!control)
    return false;
  // Every tab page on the way up shows the page holding the control.
  for (QWidget* w = control; w && !w->isWindow(); w = w->parentWidget()) {
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    if (!stack)
      continue;
    if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
      tabs->setCurrentWidget(w);
    else
      stack->setCurrentWidget(w);
  }
  if (!control->isEnabled() || control->focusPolicy() == Qt::NoFocus)
    return false;
  control->setFocus(Qt::OtherFocusReason);
  return true;
}

bool TAppCodeForm::CommitEdits() {
  const TAppEditRefusal refusal = CommitWindowEdits(this);
  if (!refusal)
    return true;
  QString caption;
  if (const TAppLayoutItem* item = FindLayoutItem(refusal.Editor))
    caption = StripAccelerator(item->Caption()).trimmed();
  while (caption.endsWith(QLatin1Char(':')))
    caption.chop(1);
  SetFieldError(refusal.Editor,
                caption.isEmpty() ? refusal.Message : caption + QStringLiteral(": ") + refusal.Message);
  RevealControl(refusal.Editor);
  return false;
}

void TAppCodeForm::TrackEdited(QWidget* widget) {
  // One made after the values were kept starts from what it holds then.
  FEdited.push_back({widget, FValuesKept ? EditedValue(widget) : QStringList()});
}

bool TAppCodeForm::HasUnsavedChanges() const {
  return FValuesKept && std::any_of(FEdited.begin(), FEdited.end(), [](const TEditedValue& e) {
           return e.Widget && EditedValue(e.Widget) != e.Kept;
         });
}

void TAppCodeForm::KeepValues() {
  for (TEditedValue& e : FEdited)
    if (e.Widget)
      e.Kept = EditedValue(e.Widget);
  FValuesKept = true;
}

bool TAppCodeForm::MayDiscard() {
  if (!FAskBeforeDiscard || !HasUnsavedChanges())
    return true;
  return ShowConfirmDialog(DiscardChangesQuestion(), windowTitle(), false, QStringLiteral("Porzuć zmiany"));
}

void TAppCodeForm::CompactFooter(bool compact) {
  FCompactFooter = compact;
  if (compact)
    UpdateFooter();
  else if (!FFooter->Visible())
    FFooter->SetVisible(true);
}

void TAppCodeForm::UpdateFooter() {
  if (!FCompactFooter)
    return;
  bool visible = !StatusText().isEmpty() && !CodeFormStatusHook;
  if (!visible)
    for (int i = 0; i < FFooter->Count(); ++i) {
      TAppLayoutElement* e = FFooter->Element(i);
      if (!e->Visible() || e->PlacedWidget() == FStatus)
        continue;
      if (e->PlacedWidget() && e->PlacedWidget()->isHidden())
        continue;
      visible = true;
      break;
    }
  if (FFooter->Visible() != visible)
    FFooter->SetVisible(visible);
}

void TAppCodeForm::SetTitle(const QString& title, const QString& subtitle) {
  setWindowTitle(title);
  FTitle->setText(title);
  if (subtitle.isEmpty())
    return;
  const QString cleaned = CleanSubtitle(subtitle);
  FSubtitle->setText(cleaned);
  SetControlVisible(FSubtitle, !IsRedundantSubtitle(cleaned));
}

void TAppCodeForm::reject() {
  if (!isWindow())
    return;
  QDialog::reject();
}

void TAppCodeForm::showEvent(QShowEvent* event) {
  RunGuarded([&] {
    CompactHeader(this);
    ShowTextStarts(this);
    // The shared show steps fit a window that they handle themselves.
    const bool hookFits = IsWindowHookInstalled() && WindowFitHook && IsScalableForm(this) && isWindow();
    if (!hookFits)
      FitToContent();
  });
  QDialog::showEvent(event);
  RunGuarded([&] { FocusFirstControl(); });
  // What the window shows once its opening work ran is what counts as saved.
  if (FAskBeforeDiscard && !FValuesKept && !event->spontaneous())
    QueueCall(this, [this] {
      if (!FValuesKept)
        KeepValues();
    });
}

void TAppCodeForm::closeEvent(QCloseEvent* event) {
  if (!isWindow()) {
    event->accept();
    return;
  }
  // The close box asks as Esc does; the program's own closing does not.
  bool keep = false;
  if (event->spontaneous())
    RunGuarded([&] { keep = !MayDiscard(); });
  if (keep) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TAppCodeForm::keyPressEvent(QKeyEvent* event) {
  // A focused button takes Enter and runs its own command; the default
  // button answers Enter only while the focus is elsewhere.
  if (ClickFocusedButtonOnEnter(this, event))
    return;
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (!isWindow()) {
      event->ignore();
      return;
    }
    bool keep = false;
    RunGuarded([&] { keep = !MayDiscard(); });
    if (keep) {
      event->accept();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}
