#pragma once
#include <QtGlobal>

#include <atomic>

namespace murmelo {

// Keys of ours a poster took and then gave up on: held back behind a key the user held, they
// were overtaken by a Return, click or shortcut of the user's and would have landed in the
// wrong place. Work that posted keys compares the count taken before its post with the count
// once its keys have landed (KeyEventPoster::afterLanding): a change means some of them never
// reached the application, and it must not claim they did.
class KeyDrops {
public:
    static quint64 count() { return drops_.load(); }
    static void note(int keys) {
        if (keys > 0) drops_.fetch_add(1);
    }

private:
    static inline std::atomic<quint64> drops_{0};
};

}  // namespace murmelo
