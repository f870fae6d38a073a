#pragma once
#include "ui/Water.h"

#include <QStringList>
#include <QWidget>

class QLabel;

namespace murmelo {

// The dictation page's card of what the command key understands: a heading with the key to
// hold, one example request and twelve example commands as chips (not buttons).
class PrefsCommandShowcase : public QWidget {
public:
    explicit PrefsCommandShowcase(const Water& w, QWidget* parent = nullptr);

    // The example commands in their order.
    static QStringList examples();
    // The cap beside "Удерживайте": always the Option key's place, whichever key is chosen.
    static QString capText();
    QStringList chipTexts() const;
    // With the command key off nothing is held: the key to hold gives way to a line that says
    // the key is off and where it is turned on.
    void setCommandKeyOn(bool on);
    bool commandKeyOn() const { return keyOn_; }
    QString holdText() const;

    static constexpr double minHeight = 192.6;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Water w_;
    QWidget* card_ = nullptr;
    QLabel* hold_ = nullptr;
    QWidget* cap_ = nullptr;
    QLabel* off_ = nullptr;
    bool keyOn_ = true;
};

}  // namespace murmelo
