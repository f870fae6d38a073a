#include "linux/KeyTwinRecord.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <algorithm>

namespace murmelo::linuxdesktop::KeyTwinRecord {

std::vector<Entry> parse(const QString& text) {
    std::vector<Entry> out;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() < 4) continue;
        Entry e;
        bool ok = true, okPid = false, okStart = false, okSerial = false;
        e.owner.host = parts[0];
        e.owner.pid = parts[1].toLongLong(&okPid);
        e.owner.started = parts[2].toULongLong(&okStart);
        e.owner.serial = parts[3].toInt(&okSerial);
        if (!okPid || !okStart || !okSerial || e.owner.pid <= 0) continue;
        for (qsizetype i = 4; i < parts.size() && ok; ++i) {
            const QStringList pair = parts[i].split(QLatin1Char(':'));
            bool okCode = false, okSym = false;
            const int code = pair.size() == 2 ? pair[0].toInt(&okCode) : 0;
            const unsigned long sym = pair.size() == 2 ? pair[1].toULong(&okSym, 16) : 0;
            ok = okCode && okSym && code >= 8 && code <= 255;
            if (ok) e.codes.push_back({code, sym});
        }
        if (ok) out.push_back(std::move(e));
    }
    return out;
}

QString format(const std::vector<Entry>& entries) {
    QString out;
    for (const Entry& e : entries) {
        out += e.owner.host + QLatin1Char(' ') + QString::number(e.owner.pid) + QLatin1Char(' ') +
               QString::number(e.owner.started) + QLatin1Char(' ') + QString::number(e.owner.serial);
        for (const auto& [code, sym] : e.codes)
            out += QLatin1Char(' ') + QString::number(code) + QLatin1Char(':') + QString::number(sym, 16);
        out += QLatin1Char('\n');
    }
    return out;
}

quint64 processStart(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    // The command name may hold spaces and parentheses: the fields after it follow the last ')'.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) return 0;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // A zombie (ended, not yet reaped) runs no more: its twins are left to be taken back.
    if (fields.isEmpty() || fields[0] == "Z" || fields[0] == "X") return 0;
    // Field 22 of the whole line (start time) is the 20th after the name.
    return fields.size() > 19 ? fields[19].toULongLong() : 0;
}

Owner self(int serial) {
    const qint64 pid = QCoreApplication::applicationPid();
    const QString host = QSysInfo::machineHostName();
    return {host.isEmpty() ? QStringLiteral("-") : host, pid, processStart(pid), serial};
}

std::vector<Entry> deadOwners(const std::vector<Entry>& entries, const QString& host,
                              const std::function<quint64(qint64)>& started) {
    std::vector<Entry> out;
    for (const Entry& e : entries)
        if (e.owner.host == host && started(e.owner.pid) != e.owner.started) out.push_back(e);
    return out;
}

std::vector<Entry> without(const std::vector<Entry>& entries, const std::vector<Owner>& owners) {
    std::vector<Entry> out;
    for (const Entry& e : entries)
        if (std::find(owners.begin(), owners.end(), e.owner) == owners.end()) out.push_back(e);
    return out;
}

}  // namespace murmelo::linuxdesktop::KeyTwinRecord
