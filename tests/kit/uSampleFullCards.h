#pragma once

// Cards of the fake register with every member a window could change, so a
// save that drops or clears one shows in the register's state: a transfer
// card of the own company as the sender (code 15 01 01, 2.5 Mg, planned for
// 12 March 2026), and the waste and municipal waste record cards of 2026 at
// the fixture's first place, with an entry of waste generated.

#include "uBdoApi.h"
#include "uBdoWindowFixture.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoMunicipal.h"

#include <string>

inline TFakeJson FullSenderKpo(const char* AStatus = "PLANNED") {
  return {{"CardStatusCodeName", AStatus},
          {"CardNumber", "KPO/2026/3"},
          {"SenderCompanyId", TBdoWindowFixture::OwnCompanyId},
          {"ReceiverCompanyId", TBdoWindowFixture::ReceiverId},
          {"ReceiverEupId", TBdoWindowFixture::ReceiverEupId},
          {"CarrierCompanyId", TBdoWindowFixture::CarrierId},
          {"SenderName", "Alfa"},
          {"WasteCodeId", 150101},
          {"WasteCode", "15 01 01"},
          {"WasteMass", 2.5},
          {"CommuneId", "1261011"},
          {"Year", 2026},
          {"PlannedTransportTime", "2026-03-12T08:30:00+01:00"},
          {"VehicleRegNumber", "WX 12345"},
          {"CertificateNumberAndBoxNumbers", "CERT/7"},
          {"AdditionalInfo", "Odbiór z rampy 2"},
          {"WasteCodeExtended", true},
          {"WasteCodeExtendedDescription", "Folia z opakowań"},
          {"HazardousWasteReclassification", true},
          {"HazardousWasteReclassificationDescription", "Po badaniu"},
          {"IsWasteGenerating", true},
          {"WasteGeneratedTerytPk", "1261011"},
          {"WasteGeneratingAdditionalInfo", "Budowa drogi"}};
}

inline std::string AddFullKeo(TFakeBdoCards& ACards) {
  return ACards.AddKeo({{"Year", 2026},
                        {"CardNumber", "KEO/2026/1"},
                        {"WasteCodeId", 150101},
                        {"WasteCode", "15 01 01"},
                        {"IsWasteGenerating", true},
                        {"IsWasteCollecting", false},
                        {"IsSalvage", true},
                        {"IsNeutralization", false},
                        {"WasteCodeExtended", true},
                        {"WasteCodeExtendedDescription", "Folia z opakowań"},
                        {"HazardousWasteReclassification", true},
                        {"HazardousWasteReclassificationDescription", "Po badaniu"},
                        {"WasteMass", 1.25}},
                       TBdoWindowFixture::EupId);
}

inline std::string AddFullKeok(TFakeBdoMunicipal& AMunicipal) {
  return AMunicipal.AddKeok({{"Year", 2026},
                             {"CardNumber", "KEOK/2026/1"},
                             {"WasteCodeId", 150101},
                             {"WasteCode", "15 01 01"},
                             {"IsWasteReceive", false},
                             {"IsWasteCollecting", true},
                             {"IsSalvage", false},
                             {"IsNeutralization", true},
                             {"WasteCodeExtended", true},
                             {"WasteCodeExtendedDescription", "Odpady z targowiska"},
                             {"HazardousWasteReclassification", true},
                             {"HazardousWasteReclassificationDescription", "Po badaniu"},
                             {"WasteOriginTerytId", "1261011"},
                             {"InitialWasteMass", 1.25}},
                            TBdoWindowFixture::EupId);
}

// An entry of waste generated on the card; with AFromServices from services in
// the commune 1261011 (which the register's entry lists do not carry).
inline void AddFullKeoGenerated(TBdoApi& AApi, const std::string& AKeoId, bool AFromServices) {
  TBdoKeoGenerated generated;
  generated.KeoId = QString::fromStdString(AKeoId);
  generated.ManufactureDate = QDateTime(QDate(2026, 2, 1), QTime(0, 0));
  generated.MassInstallation = 0.1;
  generated.MassExcludingInstallation = 0.2;
  generated.InstallationName = QStringLiteral("Linia 1");
  generated.WasteFromServices = AFromServices;
  generated.CommuneId = AFromServices ? QStringLiteral("1261011") : QString();
  AApi.CreateKeoGenerated(generated);
}
