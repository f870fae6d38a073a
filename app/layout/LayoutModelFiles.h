#pragma once
#include "layout/NgramModel.h"

#include <QString>
#include <QStringList>
#include <map>

namespace murmelo {

// What the layout switcher's model folder holds: the calibration threshold ("threshold.json")
// and a character model per layout code ("<code>.json"), read without the switcher, on any
// thread.
struct LayoutModelFiles {
    // The threshold a folder without a readable one has.
    static constexpr double DEFAULT_CALIBRATION = 0.5;

    double calibration = DEFAULT_CALIBRATION;
    std::map<QString, NgramModel> models;
    QStringList faults;  // the log lines of files that are there and did not load

    // The models of the given layout codes; a code without a file has none.
    static LayoutModelFiles read(const QString& dir, const QStringList& codes);
};

}  // namespace murmelo
