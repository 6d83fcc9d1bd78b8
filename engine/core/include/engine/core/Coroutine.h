// engine/core Coroutine: the C++20 coroutine names (std::coroutine_handle,
// std::suspend_always, ...) on every standard library we build with. libc++ 13, the
// one of the WebAssembly toolchain, has them only as std::experimental in
// <experimental/coroutine>; this maps them into std, so the engine's routines are
// written once against the standard names. Depends on the standard library only.
#pragma once
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::noop_coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
