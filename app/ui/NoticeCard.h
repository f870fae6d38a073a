#pragma once
#include "base/WriteTrouble.h"
#include "platform/MainQueue.h"

#include <QString>
#include <QWidget>
#include <memory>

namespace murmelo {

// A floating card that tells the person something went wrong that they can mend (a full or
// read-only disk): a title and a line, never the focus, so that typing goes on where it was;
// a click or LIFETIME seconds take it away. One at a time: a new notice replaces the one shown.
class NoticeCard : public NoticeTeller {
public:
    static constexpr double LIFETIME = 20.0;

    ~NoticeCard() override;
    void tell(const QString& title, const QString& body) override;
    void hide();

    bool isShowing() const { return panel_ != nullptr; }
    QWidget* panel() const { return panel_.get(); }

private:
    std::unique_ptr<QWidget> panel_;
    TimerHandle hideWork_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace murmelo
