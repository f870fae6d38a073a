#pragma once
#include <QString>

namespace murmelo {

// A short notice on screen that asks nothing: a floating card at the bottom-right of the
// primary screen that lets clicks through and goes by itself after a few seconds. For what
// the user must know and cannot act on in the moment (a take that lost sound). Main thread.
// Tests install their own (installService) to see what was told.
class ScreenNotice {
public:
    static constexpr double SHOWN_SECONDS = 8.0;

    virtual ~ScreenNotice() = default;
    virtual void show(const QString& title, const QString& detail);

    static ScreenNotice& shared();
};

}  // namespace murmelo
