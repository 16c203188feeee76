#pragma once
// Every update body the program sends the register, member by member, each
// member with the one source of its value:
//   - the read's member (named as the read names it), sent back as read;
//   - the user's field, which opens with the read's member;
//   - the step itself (the record's own id, what the step sets);
//   - the program's own last-sent value, where no read carries the member.
// The bodies are written from this table and from nothing beside it, so
// they carry exactly its members. A member a read left without a value and
// the user did not set is left out: a register that keeps what an update
// leaves out keeps it, and one that clears it loses only what no read
// carried. A last-sent member is never left out; without a value the save
// is refused, saying why. The create bodies are the same members without
// the record's own id.

#include "uBdo.h"
#include "uBdoJson.h"
#include "uBdoMunicipal.h"

#include <QString>

#include <string>
#include <vector>

enum class TBdoMemberSource { Read, Field, Step, LastSent };

// One member of an update body as the table declares it.
struct TBdoBodyMemberInfo {
  std::string Name;
  TBdoMemberSource Source = TBdoMemberSource::Field;
  // Read and Field: the member of the read that carries the value.
  std::string ReadName;
  // LastSent: the refusal of a save that has no value for it.
  QString Ask;
};

// One update body: its route under the register's API, the read by id
// whose members it sends back, and its members in the order sent.
struct TBdoUpdateBodyInfo {
  std::string Method;
  std::string Path;
  std::string ReadPath;
  std::vector<TBdoBodyMemberInfo> Members;
};

// Every update body of the program.
std::vector<TBdoUpdateBodyInfo> BdoUpdateBodies();

// The update steps of a transfer card of either kind.
enum class TBdoCardUpdate { Planned, Approved, Revise, Carrier };

// The update bodies, from the card as it stands (normalised first). Each
// raises EBdoError where a last-sent member has no value.
QString KpoUpdateJson(TBdoCardUpdate update, const TBdoKpo& kpo);
QString KpokUpdateJson(TBdoCardUpdate update, const TBdoKpok& kpok);
QString KeoUpdateJson(const TBdoKeo& keo);
QString KeoGeneratedUpdateJson(const TBdoKeoGenerated& entry);
QString KeoExcavatedUpdateJson(const TBdoKeoExcavated& entry);
QString KeokUpdateJson(const TBdoKeok& keok);

// Why a change of a KEO card needs its installation name where this program
// has none: the refusal of such a save.
QString KeoInstallationNameAsk();

// The create bodies: the planned update's members without the card's id
// (the transfer cards add the means of transport their plan names); an
// entry names its card ("KeoId") in place of its own id. A create has no
// register's value to keep: the vehicle number is normalised, and a text
// beside a flag that is off (a description, the place of generation, the
// commune of waste not from services) is left empty.
QString KpoPlanJson(const TBdoKpo& kpo);
QString KpokPlanJson(const TBdoKpok& kpok);
QString KeoCreateJson(const TBdoKeo& keo);
QString KeoGeneratedCreateJson(const TBdoKeoGenerated& entry);
QString KeoExcavatedCreateJson(const TBdoKeoExcavated& entry);
QString KeokCreateJson(const TBdoKeok& keok);

// The members of the record's update bodies that `read` left without a
// value (null or out), each with the text an untouched body gives it, and
// every last-sent member (no read carries it).
TBdoUnread KpoUnread(const TBdoJson& read, const TBdoKpo& kpo);
TBdoUnread KpokUnread(const TBdoJson& read, const TBdoKpok& kpok);
TBdoUnread KeoUnread(const TBdoJson& read, const TBdoKeo& keo);
TBdoUnread KeoGeneratedUnread(const TBdoJson& read, const TBdoKeoGenerated& entry);
TBdoUnread KeoExcavatedUnread(const TBdoJson& read, const TBdoKeoExcavated& entry);
TBdoUnread KeokUnread(const TBdoJson& read, const TBdoKeok& keok);

// What another read of the same record carried where this one did not (the
// list item beside the read by id, or the other way round): each such value
// taken over, and known from then on.
void BdoTakeCarried(TBdoKpo& card, const TBdoKpo& other);
void BdoTakeCarried(TBdoKpok& card, const TBdoKpok& other);
void BdoTakeCarried(TBdoKeo& card, const TBdoKeo& other);
void BdoTakeCarried(TBdoKeok& card, const TBdoKeok& other);
void BdoTakeCarried(TBdoKeoGenerated& entry, const TBdoKeoGenerated& other);
