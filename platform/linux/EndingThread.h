#pragma once
#include <atomic>
#include <thread>

namespace murmelo {

// The one thread that ends the process. The first to claim it is; its own claims again (an end
// that fails inside comes back through the same fatal route) are granted; every other thread is
// refused and must wait for the end rather than run it a second time alongside.
class EndingThread {
public:
    bool claim() {
        std::thread::id none;
        const std::thread::id self = std::this_thread::get_id();
        return owner_.compare_exchange_strong(none, self) || none == self;
    }

private:
    std::atomic<std::thread::id> owner_{};
};

}  // namespace murmelo
