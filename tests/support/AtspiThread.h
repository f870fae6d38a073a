#pragma once
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace murmelo::test {

// Runs fn on the process's one AT-SPI thread, the program's backend's, and returns once it has
// run: libatspi is not safe from two threads, and a test that reads an application over it may
// share its process with the program's backend. Meanwhile this thread turns Qt's event loop,
// so that this process's own windows still answer a reader that asks them over the bus.
void onAtspiThread(const std::function<void()>& fn);

template <class F>
    requires(!std::is_void_v<std::invoke_result_t<F&>>)
auto onAtspiThread(F&& fn) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    std::optional<R> result;
    onAtspiThread(std::function<void()>([&] { result.emplace(fn()); }));
    return std::move(*result);
}

}  // namespace murmelo::test
