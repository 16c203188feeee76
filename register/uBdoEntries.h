#pragma once
// The entries of record cards of both kinds (waste and municipal waste): where
// a card's entries live, what one kind of entry is, and its list, create and
// delete through the client.

#include "uBdoApi.h"
#include "uBdoPaging.h"
#include "uBdoReaders.h"

#include <QList>
#include <QString>

// Where a record card's entries live: the card base path, the card's id
// member in list bodies, the paging of list pages and the tails of creates
// and deletes after the kind's path.
struct TBdoEntryCard {
  QString Base;
  const char* IdMember;
  bool PagesByDefaultColumn;
  const char* CreateTail;
  const char* DeleteTail;
  const char* CardMember; // the card beside the page of a list answer
};

// One kind of entry: where it lives, how its answers and bodies look, what
// its operations are called.
template <typename T> struct TBdoEntryKind {
  const char* Segment;   // the path after the card base, from its "/"
  const char* Container; // member of the list answer that holds the page
  const char* IdMember;
  const char16_t* Title; // the entry list's name in the operation names
  T (*Read)(const TBdoJson& item, const QString& cardId);
  QString (*Check)(const T& entry);
  QString (*CreateBody)(const T& entry);
  // What else a create takes from its answer; may be null.
  void (*Accept)(T& entry, const TBdoJson& answer);

  QString Path(const TBdoEntryCard& card, const char* tail) const {
    return card.Base + QLatin1String(Segment) + QLatin1String(tail);
  }
  QString Operation(const char16_t* pattern) const {
    return QString::fromUtf16(pattern).arg(QString::fromUtf16(Title));
  }
  QString SearchName() const { return Operation(u"Pobieranie wpisów „%1”"); }
  QString SaveName() const { return Operation(u"Zapis wpisu „%1”"); }
  QString DeleteName() const { return Operation(u"Usunięcie wpisu „%1”"); }
};

// All pages of the card's entries of the kind. `cardRead`, when given, gets
// the card as the first answer shows it beside the page, read by `readCard`
// (not sent when absent); the card is the one asked for, its id member
// `idField` filled in when the answer leaves it out, and an answer naming
// another card raises EBdoApiError in the unexpected format's words.
template <typename T, typename TCard>
TBdoList<T> ListBdoEntries(TBdoApi& api, const TBdoEntryCard& card, const TBdoEntryKind<T>& kind,
                           const QString& cardId, TBdoCardRead<TCard>* cardRead,
                           TBdoCardRead<TCard> (*readCard)(const TBdoJson&), QString TCard::*idField) {
  const QString id = NormalizeBdoId(cardId);
  const QString operation = kind.SearchName();
  TBdoApi::RequireId(id, operation, QStringLiteral("karty"));
  TBdoJsonObject head;
  JsonAddId(head, card.IdMember, id);
  bool first = true;
  return CollectBdoPages<T>(
      {operation, api.ApiUrl({})},
      [&](int page, QList<T>& items) {
        const TBdoJson answer = api.SendJson(bhmPost, kind.Path(card, "/search"),
                                             JsonPagedBody(head, page, card.PagesByDefaultColumn), operation);
        if (cardRead && first) {
          const TBdoJson* shown = JsonObjectValue(answer, card.CardMember);
          *cardRead = readCard(shown ? *shown : TBdoJson());
          if (cardRead->Sent)
            cardRead->Card.*idField = BdoReadId(cardRead->Card.*idField, id, operation);
        }
        first = false;
        return ReadPageItems(JsonObjectValue(answer, kind.Container), items,
                             [&](const TBdoJson& item) { return kind.Read(item, id); });
      },
      &T::Id);
}

// The entry with the id of the answer; its check raises before anything is sent.
template <typename T>
T CreateBdoEntry(TBdoApi& api, const TBdoEntryCard& card, const TBdoEntryKind<T>& kind, const T& entry) {
  if (const QString problem = kind.Check(entry); !problem.isEmpty())
    throw EBdoError(problem);
  const QString operation = kind.SaveName();
  const TBdoJson answer =
      api.SendJson(bhmPost, kind.Path(card, card.CreateTail), kind.CreateBody(entry), operation);
  T created = entry;
  created.Id = CreatedBdoId(answer, kind.IdMember, operation, "wpisu");
  if (kind.Accept)
    kind.Accept(created, answer);
  return created;
}

template <typename T> void DeleteBdoEntry(TBdoApi& api, const TBdoEntryCard& card,
                                          const TBdoEntryKind<T>& kind, const QString& entryId) {
  TBdoApi::RequireId(entryId, kind.DeleteName(), QStringLiteral("wpisu"));
  TBdoJsonObject body;
  JsonAddId(body, kind.IdMember, entryId);
  api.SendCommand(bhmDelete, kind.Path(card, card.DeleteTail), JsonText(body), kind.DeleteName());
}
