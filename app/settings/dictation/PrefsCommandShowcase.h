#pragma once
#include "ui/Water.h"

#include <QStringList>
#include <QWidget>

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

    static constexpr double minHeight = 192.6;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Water w_;
    QWidget* card_ = nullptr;
};

}  // namespace murmelo
