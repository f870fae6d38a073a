#include "meetings/MeetingVoiceID.h"

#include "base/Defaults.h"
#include "base/Log.h"
#include "base/StoredFile.h"
#include "platform/Folders.h"
#include "platform/MainQueue.h"
#include "platform/PlainFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace murmelo::MeetingVoiceID {
namespace {

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

std::optional<std::vector<Print>> decode(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray()) return std::nullopt;
    std::vector<Print> prints;
    for (const QJsonValue& item : document.array()) {
        const QJsonObject o = item.toObject();
        const QJsonValue name = o.value(QStringLiteral("name"));
        const QJsonValue embedding = o.value(QStringLiteral("embedding"));
        const QJsonValue added = o.value(QStringLiteral("added"));
        const QJsonValue meeting = o.value(QStringLiteral("meeting"));
        if (!item.isObject() || !name.isString() || !embedding.isArray() || !added.isString() || !meeting.isString())
            return std::nullopt;
        const QDateTime when = QDateTime::fromString(added.toString(), Qt::ISODate);
        if (!when.isValid()) return std::nullopt;
        Print p{name.toString(), {}, when, meeting.toString()};
        for (const QJsonValue& v : embedding.toArray()) {
            if (!v.isDouble()) return std::nullopt;
            p.embedding.push_back(v.toDouble());
        }
        prints.push_back(std::move(p));
    }
    return prints;
}

std::optional<QByteArray> encode(const std::vector<Print>& prints) {
    QJsonArray list;
    for (const Print& p : prints) {
        QJsonArray embedding;
        for (double v : p.embedding) {
            // JSON has no NaN or infinity: such a list is not written at all.
            if (!std::isfinite(v)) return std::nullopt;
            embedding.append(v);
        }
        list.append(QJsonObject{{QStringLiteral("added"), p.added.toUTC().toString(Qt::ISODate)},
                                {QStringLiteral("embedding"), embedding},
                                {QStringLiteral("meeting"), p.meeting},
                                {QStringLiteral("name"), p.name}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}

// A file that is there but cannot be read is user data all the same: it is moved aside,
// dated, before anything replaces it (a link or a pipe too, never followed nor read). False
// while it could not be kept.
bool keepUnreadable(const QString& path) {
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return true;
    if (QFile file; PlainFile::openForReading(file, path) && decode(file.readAll())) return true;
    const QString aside = StoredFile::setAside(path, QStringLiteral("bad"));
    if (aside.isEmpty()) {
        logLine(QStringLiteral("⚠ встреча/голоса: отпечатки не сохранились - нечитаемый файл не удалось отложить"));
        return false;
    }
    logLine(QStringLiteral("встреча/голоса: нечитаемый файл отпечатков отложен - ") + QFileInfo(aside).fileName());
    return true;
}

}  // namespace

bool isEnabled() { return Defaults::shared().boolValue(QStringLiteral("meetingVoiceID")); }

QString storeURL() {
    QString folder = qEnvironmentVariable(FOLDER_ENVIRONMENT_KEY);
    if (folder.isEmpty()) folder = MeetingStore::root();
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/"))) folder = Folders::home() + folder.mid(1);
    return Folders::join(folder, FILE);
}

std::vector<Print> load() {
    QFile file;
    if (!PlainFile::openForReading(file, storeURL())) return {};
    return decode(file.readAll()).value_or(std::vector<Print>{});
}

bool save(const std::vector<Print>& prints) {
    const std::optional<QByteArray> bytes = encode(prints);
    if (!bytes) return false;
    const QString path = storeURL();
    Folders::makePrivateFolder(QFileInfo(path).absolutePath());
    if (!keepUnreadable(path)) return false;
    if (const QString error = StoredFile::write(path, *bytes); !error.isEmpty()) {
        logLine(QStringLiteral("⚠ встреча/голоса: отпечатки не сохранились - ") + error);
        return false;
    }
    return true;
}

double similarity(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.empty() || a.size() != b.size()) return 0;
    double dot = 0, qa = 0, qb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        qa += a[i] * a[i];
        qb += b[i] * b[i];
    }
    return qa > 0 && qb > 0 ? dot / (std::sqrt(qa) * std::sqrt(qb)) : 0;
}

std::optional<std::pair<QString, double>> match(const std::vector<double>& embedding, const std::vector<Print>& prints,
                                                double threshold) {
    if (embedding.empty() || prints.empty()) return std::nullopt;
    std::vector<std::pair<QString, double>> scored;
    for (const Print& p : prints) scored.emplace_back(p.name, similarity(embedding, p.embedding));
    std::stable_sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
    if (scored[0].second < threshold) return std::nullopt;
    if (scored.size() > 1 && scored[0].second - scored[1].second < LEAD) return std::nullopt;
    return scored[0];
}

QMap<QString, std::pair<QString, double>> assign(const std::vector<Voice>& voices, const std::vector<Print>& prints,
                                                 double threshold) {
    struct Candidate {
        QString voice;
        QString name;
        double score;
    };
    std::vector<Candidate> candidates;
    for (const Voice& v : voices)
        if (const auto m = match(v.embedding, prints, threshold)) candidates.push_back({v.id, m->first, m->second});
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) { return x.score > y.score; });
    QMap<QString, std::pair<QString, double>> result;
    QSet<QString> used;
    for (const Candidate& c : candidates) {
        if (used.contains(c.name) || result.contains(c.voice)) continue;
        result.insert(c.voice, {c.name, c.score});
        used.insert(c.name);
    }
    return result;
}

void remember(const QString& name, const std::vector<double>& embedding, const QString& meeting) {
    if (!isEnabled() || embedding.empty()) return;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return;
    std::vector<Print> prints = load();
    const auto similar = std::find_if(prints.begin(), prints.end(),
                                      [&](const Print& p) { return similarity(embedding, p.embedding) >= THRESHOLD; });
    if (similar != prints.end()) {
        if (!sameName(similar->name, trimmed))
            logLine(QStringLiteral("встреча/голоса: «") + similar->name + QStringLiteral("» и «") + trimmed +
                    QStringLiteral("» - один голос, оставляю «") + trimmed + QStringLiteral("»"));
        prints.erase(similar);
    }
    prints.erase(std::remove_if(prints.begin(), prints.end(), [&](const Print& p) { return sameName(p.name, trimmed); }),
                 prints.end());
    prints.push_back({trimmed, embedding, Clock::shared().now().toUTC(), meeting});
    // Said only once the print is really stored.
    if (!save(prints)) return;
    logLine(QStringLiteral("встреча/голоса: запомнил голос «") + trimmed + QStringLiteral("» (всего отпечатков ") +
            QString::number(prints.size()) + QStringLiteral(")"));
}

void forget(const QString& name) {
    std::vector<Print> prints = load();
    const size_t before = prints.size();
    prints.erase(std::remove_if(prints.begin(), prints.end(), [&](const Print& p) { return sameName(p.name, name); }),
                 prints.end());
    if (prints.size() == before) return;
    if (save(prints)) logLine(QStringLiteral("встреча/голоса: отпечаток «") + name + QStringLiteral("» удалён"));
}

QMap<QString, QString> parseLegacyNames(const QString& text, const QString& base) {
    if (!std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); })) return {};
    QString rest = text;
    rest.replace(base, QStringLiteral(" "));
    QMap<QString, QString> out;
    std::optional<int> pending;
    QString word;
    bool inDigits = false;
    const auto flush = [&] {
        if (pending && word.size() >= 2 && *pending >= 1 && *pending <= 20) {
            out.insert(base + QLatin1Char(' ') + QString::number(*pending), word.left(1).toUpper() + word.mid(1));
            pending.reset();
        }
        word.clear();
    };
    for (const QChar c : std::as_const(rest)) {
        if (c.isNumber()) {
            const bool ascii = c >= QLatin1Char('0') && c <= QLatin1Char('9');
            // A run of digits is one number, so that 12 is twelve.
            if (inDigits && ascii && pending) {
                pending = std::min(*pending * 10 + (c.unicode() - '0'), 1000);
                continue;
            }
            flush();
            pending = ascii ? std::optional<int>(c.unicode() - '0') : std::nullopt;
            inDigits = ascii;
            continue;
        }
        inDigits = false;
        if (c.isLetter()) word += c;
        else if (!word.isEmpty()) flush();
    }
    flush();
    return out;
}

QMap<QString, QString> migrateLegacyNames(const MeetingStore::Folder& folder, const QString& base) {
    const std::optional<MeetingStore::Meta> meta = MeetingStore::read(folder);
    if (!meta || !meta->voiceNames.isEmpty() || !meta->otherName) return {};
    const QMap<QString, QString> parsed = parseLegacyNames(*meta->otherName, base);
    if (parsed.isEmpty()) return {};
    MeetingStore::update(folder, [&](MeetingStore::Meta& m) { m.voiceNames = parsed; });
    QStringList entries;
    for (auto it = parsed.cbegin(); it != parsed.cend(); ++it) entries << it.key() + QStringLiteral(" = ") + it.value();
    logLine(QStringLiteral("встреча/голоса: старая разметка «") + *meta->otherName +
            QStringLiteral("» разобрана в имена голосов - ") + entries.join(QStringLiteral(", ")));
    return parsed;
}

}  // namespace murmelo::MeetingVoiceID
