#pragma once
#include <QString>

namespace murmelo {

// How a notice the person can do nothing about in the moment (a write trouble, a take that lost
// sound) reaches the screen: the shell installs the notice card; tests install their own. With
// none installed the teller's caller says in the log that nobody could be told.
class NoticeTeller {
public:
    virtual ~NoticeTeller() = default;
    virtual void tell(const QString& title, const QString& body) = 0;
};

}  // namespace murmelo
