/*
 * Maps a card's status and the caller's role to the words and numbers that the register's requests
 * take.
 */
#include "uBdoPaths.h"

QString CardStatusPath(TBdoCardStatus status) {
  switch (status) {
  case bcsPlanned: return QStringLiteral("planned");
  case bcsApproved: return QStringLiteral("approved");
  case bcsConfirmationGenerated: return QStringLiteral("confirmationgenerated");
  case bcsReceiveConfirmation: return QStringLiteral("receiveconfirmed");
  case bcsTransportConfirmation: return QStringLiteral("transportconfirmation");
  case bcsRejected: return QStringLiteral("rejected");
  case bcsWithdrawn: return QStringLiteral("withdrawn");
  // There is no default case: a value outside the enumeration also falls through to the empty
  // text.
  case bcsUnknown: break;
  }
  return {};
}

int CardCompanyType(TBdoCardRole role) {
  switch (role) {
  case bcrCarrier: return 1;
  case bcrReceiver: return 2;
  case bcrSender: break;
  }
  return 0;
}
