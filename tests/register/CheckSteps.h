#pragma once
// Check tables: each step mends the previous failure and names the failure
// expected next (an empty message when the record passes), so that a table
// shows that a check stops at the first failure, in its order.

#include "uBdo.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

template <typename T> struct TStep {
  std::function<void(T&)> Mend;
  TBdoKpoField Field;
  const char16_t* Message;
};

template <typename T> void RunCardSteps(T card, const std::vector<TStep<T>>& steps,
                                        const std::function<TBdoValidationResult(const T&)>& check) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].Mend)
      steps[i].Mend(card);
    const TBdoValidationResult result = check(card);
    EXPECT_EQ(result.Field, steps[i].Field) << "step " << i;
    EXPECT_EQ(result.Message, QString::fromUtf16(steps[i].Message)) << "step " << i;
    EXPECT_EQ(result.IsError(), !result.Message.isEmpty());
  }
}

template <typename T> struct TTextStep {
  std::function<void(T&)> Mend;
  const char16_t* Message;
};

template <typename T> void RunTextSteps(T record, const std::vector<TTextStep<T>>& steps,
                                        const std::function<QString(const T&)>& check) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].Mend)
      steps[i].Mend(record);
    EXPECT_EQ(check(record), QString::fromUtf16(steps[i].Message)) << "step " << i;
  }
}
