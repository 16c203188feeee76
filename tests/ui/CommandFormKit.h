#pragma once
// A small editor for the window framework's tests: a name, a mass, a date
// and a planned time, with the two footer commands; the save counts its runs
// and keeps the values it read.

#include "uAppCodeForm.h"

class TCommandForm : public TAppCodeForm {
public:
  TCommandForm() : TAppCodeForm(nullptr, QStringLiteral("Karta"), QString()) {
    TAppLayoutGroup* group = AddGroup(Body(), QStringLiteral("Dane"), ldVertical);
    Name = AddText(group, QStringLiteral("Nazwa:"), 50, 0);
    Mass = AddNumber(group, QStringLiteral("Masa [Mg]:"), 4, 120);
    Mass->SetValue(1.5);
    Date = AddDate(group, QStringLiteral("Data:"));
    Date->SetDate(QDate(2024, 3, 5));
    Time = AddDate(group, QStringLiteral("Planowany czas:"));
    Time->SetShowTime(true);
    Time->setFixedWidth(160);
    Time->SetDateTime(QDateTime(QDate(2026, 3, 28), QTime(8, 0)));
    Save = AddFooterButton(
        QStringLiteral("Zapisz"), aiSave,
        [this] {
          ++Saves;
          SavedMass = Mass->Value();
          SavedDate = Date->Date();
          SavedTime = Time->DateTime();
        },
        mrNone);
    Cancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);
    AfterConstruction();
  }
  QLineEdit* Name;
  TAppNumberEdit* Mass;
  TAppDateEdit* Date;
  TAppDateEdit* Time;
  QPushButton* Save;
  QPushButton* Cancel;
  int Saves = 0;
  double SavedMass = 0;
  QDate SavedDate;
  QDateTime SavedTime;
};
