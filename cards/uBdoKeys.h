#pragma once
// The keys of register windows: a plain Enter, and key hooks on a widget.

#include <functional>

class QKeyEvent;
class QWidget;

// Enter or Return without Shift, Ctrl or Alt.
bool IsPlainEnter(const QKeyEvent* AEvent);
// Runs AHandler for every key press that reaches AWidget; a press it answers
// true for is swallowed.
void HookBdoKeys(QWidget* AWidget, std::function<bool(QKeyEvent* AEvent)> AHandler);
// Runs AHandler for a plain Enter in AWidget and swallows the key.
void HookBdoEnter(QWidget* AWidget, std::function<void()> AHandler);
