#pragma once
// A list of records of the packaging window with its three buttons, its sum
// line and its commands: add, change and delete, each checked against the
// right the list needs, asked and reported in the list's own words. What one
// list differs in is a table of texts and calls.

#include "uAppCodeForm.h"
#include "uBdoKeyedGrid.h"

#include <QList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

// What a change of a list needs: the data rights or the rates right.
enum class TBdoPackagingRight { Data, Rates };

// What a list asks of its window.
struct TBdoPackagingTabHost {
  TAppCodeForm* Form = nullptr;
  // True (with the refusal on the status line) when the change is not allowed.
  std::function<bool(TBdoPackagingRight ARight, bool ADelete)> Denied;
  // Asks the question and runs the deletion; true when it was done.
  std::function<bool(const QString& AQuestion, const std::function<void()>& ADelete)> RunDeletion;
  // Reads the year again after a change.
  std::function<void()> Reload;
  std::function<void()> UpdateActions;
};

// The part of a list that does not depend on its records.
class TBdoPackagingRecordTab {
public:
  TBdoPackagingRecordTab(TBdoPackagingTabHost AHost, TBdoPackagingRight ARight);
  virtual ~TBdoPackagingRecordTab();
  TBdoPackagingRecordTab(const TBdoPackagingRecordTab&) = delete;
  TBdoPackagingRecordTab& operator=(const TBdoPackagingRecordTab&) = delete;

  virtual bool Add() = 0;
  virtual bool Edit() = 0;
  virtual bool Delete() = 0;
  virtual int Count() const = 0;

  int SelectedIndex() const;
  bool Select(int AIndex);
  // The buttons as the rights allow: a change of the focused record needs one.
  void UpdateButtons(bool AMayChange, bool AMayDelete);
  // The sum line, whole in its hint.
  void ShowSum(const QString& AText);
  TBdoPackagingRight Right() const { return FRight; }

  // The page (null for a list built into a group of its window), its
  // buttons, sum line and grid.
  TAppLayoutGroup* Tab = nullptr;
  QPushButton *AddButton = nullptr, *EditButton = nullptr, *DeleteButton = nullptr;
  TAppLabel* Sum = nullptr;
  TAppGridView* View = nullptr;

protected:
  struct TLayout {
    QString Caption; // the page's in AParent; empty: built into AParent itself
    QString Hint;
    int Height = 220;
    int GridWidth = 0;
    bool HasSum = false;
    QString KeyCaption;
  };
  void Build(TAppLayoutGroup* AParent, const TLayout& ALayout);
  void Fill(int ACount, const TBdoKeyedGrid::TFillRow& AFillRow);

  TBdoPackagingTabHost FHost;
  TBdoPackagingRight FRight;
  std::unique_ptr<TBdoKeyedGrid> FKeys;
};

// A column of a list after its hidden key column.
template <typename T> struct TBdoPackagingColumn {
  QString Caption;
  // DateTime: a date column.
  TAppValueType Type = TAppValueType::String;
  int Width = 0;
  QString Format{};
  std::function<QVariant(const T&)> Value;
};

template <typename T> struct TBdoPackagingTabSpec {
  QString Caption{};
  QString Hint{};
  int Height = 220;
  int GridWidth = 0;
  bool HasSum = false;
  QString KeyCaption = QStringLiteral("Nr");
  TBdoPackagingRight Right = TBdoPackagingRight::Data;
  std::vector<TBdoPackagingColumn<T>> Columns{};
  // The sum line after a fill; null: the window writes it.
  std::function<QString(const QList<T>&)> SumText{};
  std::function<T()> NewRecord;
  // The editor: true when it saved the record.
  std::function<bool(T& ARecord, bool AIsNew)> Editor;
  std::function<void(const T&)> Remove;
  // Where the record is after the reload.
  std::function<int(const QList<T>&, const T&)> IndexOf;
  std::function<QString(const T&)> AddedText, SavedText, DeleteQuestion, DeletedText;
};

template <typename T> class TBdoPackagingTab final : public TBdoPackagingRecordTab {
public:
  TBdoPackagingTab(TBdoPackagingTabHost AHost, TAppLayoutGroup* AParent, TBdoPackagingTabSpec<T> ASpec)
      : TBdoPackagingRecordTab(std::move(AHost), ASpec.Right), FSpec(std::move(ASpec)) {
    Build(AParent,
          {FSpec.Caption, FSpec.Hint, FSpec.Height, FSpec.GridWidth, FSpec.HasSum, FSpec.KeyCaption});
    for (int i = 0; i < static_cast<int>(FSpec.Columns.size()); ++i) {
      const TBdoPackagingColumn<T>& c = FSpec.Columns[static_cast<std::size_t>(i)];
      const int column = c.Type == TAppValueType::DateTime
                             ? TAppCodeForm::AddGridDateColumn(View, c.Caption, c.Width)
                             : TAppCodeForm::AddGridColumn(View, c.Caption, c.Type, c.Width, false);
      if (!c.Format.isEmpty())
        TAppCodeForm::SetGridColumnFormat(View, column, c.Format);
    }
  }

  const QList<T>& Records() const { return FRecords; }
  int Count() const override { return static_cast<int>(FRecords.size()); }

  void Show(QList<T> ARecords) {
    FRecords = std::move(ARecords);
    Fill(Count(), [this](int i) {
      for (int c = 0; c < static_cast<int>(FSpec.Columns.size()); ++c) {
        const TBdoPackagingColumn<T>& column = FSpec.Columns[static_cast<std::size_t>(c)];
        const QVariant value = column.Value(FRecords[i]);
        if (column.Type == TAppValueType::DateTime)
          TAppCodeForm::SetGridDate(View, i, c + 1, value.toDate());
        else
          TAppCodeForm::SetGridValue(View, i, c + 1, value);
      }
    });
    if (FSpec.SumText)
      ShowSum(FSpec.SumText(FRecords));
    FHost.UpdateActions();
  }

  bool Add() override {
    if (FHost.Denied(FRight, false))
      return false;
    return Save(FSpec.NewRecord(), true);
  }

  bool Edit() override {
    const int index = SelectedIndex();
    if (index < 0 || FHost.Denied(FRight, false))
      return false;
    return Save(FRecords[index], false);
  }

  bool Delete() override {
    const int index = SelectedIndex();
    if (index < 0 || FHost.Denied(FRight, true))
      return false;
    const T record = FRecords[index];
    if (!FHost.RunDeletion(FSpec.DeleteQuestion(record), [&] { FSpec.Remove(record); }))
      return false;
    FHost.Reload();
    FHost.Form->SetStatus(FSpec.DeletedText(record), false);
    return true;
  }

private:
  // The editor saves the record; the list is read again with it focused.
  bool Save(T ARecord, bool AIsNew) {
    if (!FSpec.Editor(ARecord, AIsNew))
      return false;
    FHost.Reload();
    Select(FSpec.IndexOf(FRecords, ARecord));
    FHost.Form->SetStatus((AIsNew ? FSpec.AddedText : FSpec.SavedText)(ARecord), false);
    return true;
  }

  TBdoPackagingTabSpec<T> FSpec;
  QList<T> FRecords;
};
