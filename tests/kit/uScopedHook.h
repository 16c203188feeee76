#pragma once
// A hook of the program swapped for the length of a scope. The old value comes
// back on every way out, an ASSERT's early return among them, so no later test
// meets a hook that points at a stack that is gone.

#include <functional>
#include <type_traits>
#include <utility>

class TScopedHook {
public:
  // A hook kept in a variable (a global or a static member).
  template <class THook> TScopedHook(THook& AHook, std::type_identity_t<THook> AValue)
      : FRestore(
            [&AHook, old = std::exchange(AHook, std::move(AValue))]() mutable { AHook = std::move(old); }) {}

  // A hook behind a getter and a setter.
  template <class TGet, class TSet> TScopedHook(TGet AGet, TSet ASet, std::invoke_result_t<TGet> AValue)
      : FRestore([ASet, old = AGet()]() mutable { ASet(std::move(old)); }) {
    ASet(std::move(AValue));
  }

  ~TScopedHook() { FRestore(); }

  TScopedHook(const TScopedHook&) = delete;
  TScopedHook& operator=(const TScopedHook&) = delete;

private:
  std::function<void()> FRestore;
};
