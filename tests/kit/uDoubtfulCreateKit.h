#pragma once
// The probe of an editor's create after a failure that may have reached the
// register: a create route that fails once and then refuses, and the answers
// of the resend question.

#include "uFakeBdoServer.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

// A POST to APath fails once with 503, so that what it created may be in the
// register, and is refused with 400 after that.
inline void FailOnceThenRefuse(TFakeBdoServer& AServer, const std::string& APath) {
  auto failures = std::make_shared<int>(1);
  AServer.AddRoute("POST", APath, [failures](const TFakeHttpRequest&, TFakeBdoState&) {
    if ((*failures)-- > 0)
      return TFakeHttpAnswer::Message(503, "Przerwa techniczna.");
    return TFakeHttpAnswer::Message(400, "Odrzucono.");
  });
}

// Answers a resend question no, then yes, keeping the questions in AAsked;
// the yes button must be "Wyślij ponownie".
inline std::function<bool(const QString&, const QString&)> NoThenYes(QStringList& AAsked) {
  auto answers = std::make_shared<int>(0);
  return [&AAsked, answers](const QString& AQuestion, const QString& AYes) {
    AAsked << AQuestion;
    EXPECT_EQ(AYes, u"Wyślij ponownie");
    return (*answers)++ > 0;
  };
}
