#pragma once
#include "ui/AlertPresenter.h"

#include <QList>
#include <functional>

namespace murmelo::test {

// Answers every alert with the given button (the first unless told) and keeps what it was
// shown, instead of showing it.
struct AnsweringAlerts final : AlertPresenter {
    int answer = 0;
    QList<AlertModel> shown;
    // Runs while each alert is up, before it is answered.
    std::function<void(const AlertModel&)> whileShown;
    int run(const AlertModel& alert) override {
        shown << alert;
        if (whileShown) whileShown(alert);
        return answer;
    }
};

}  // namespace murmelo::test
