#pragma once
// A walk of user actions over a list window: columns of every kind, grouped
// by dragging headers (up to three levels), sorted by header clicks, columns
// moved, hidden and shown, the quick search typed and cleared, the window's
// filter ticked, groups closed and opened by mouse and keyboard, rows
// replaced while grouped, the window closed and opened again with its stored
// layout, and the layout reset. After every action the rows, the groups, the
// sums and the layout are checked against a model the walk keeps itself.
// The choices come from a seeded generator (the test) or from a fuzzer's
// bytes.

#include <string>

class TGridWalkChoices {
public:
  virtual ~TGridWalkChoices() = default;
  // A number below `count` (count is at least 1).
  virtual unsigned Pick(unsigned count) = 0;
  // True when no choice is left: the walk ends.
  virtual bool Exhausted() const = 0;
};

// Runs at most `steps` actions; the first fault found with the actions that
// led to it, or an empty text.
std::string RunGridWalk(TGridWalkChoices& choices, int steps);
