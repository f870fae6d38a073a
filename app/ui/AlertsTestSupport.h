#pragma once
#include "ui/AlertPresenter.h"

#include <QList>

namespace murmelo::test {

// Answers every alert with the given button (the first unless told) and keeps what it was
// shown, instead of showing it.
struct AnsweringAlerts final : AlertPresenter {
    int answer = 0;
    QList<AlertModel> shown;
    int run(const AlertModel& alert) override {
        shown << alert;
        return answer;
    }
};

}  // namespace murmelo::test
