#include "meetings/MeetingsState.h"

#include "base/Plural.h"
#include "base/Localization.h"
#include "meetings/MeetingTranscriber.h"
#include "platform/MainQueue.h"
#include "ui/AlertPresenter.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace murmelo {
QString MeetingsState::Row::title() const {
    if (meta && meta->title) return *meta->title;
    if (meta && meta->app) return *meta->app;
    return shortWhen();
}

QString MeetingsState::Row::when() const {
    if (!meta) return id;
    return MeetingTranscriber::dateText(meta->started);
}

QString MeetingsState::Row::shortWhen() const {
    if (!meta) return id;
    // Another year's meeting says which year; this year's needs no more than the day.
    const QDateTime local = meta->started.toLocalTime();
    const bool thisYear = local.date().year() == Clock::shared().now().toLocalTime().date().year();
    return Plural::interfaceLocale().toString(local, thisYear ? QStringLiteral("d MMM HH:mm") : QStringLiteral("d MMM yyyy HH:mm"));
}

double MeetingsState::Row::seconds() const { return meta ? meta->seconds : 0; }

MeetingsState::MeetingsState() : root(MeetingStore::root()) {}

void MeetingsState::announce() {
    if (changed) changed();
}

void MeetingsState::reload() {
    QVector<Row> fresh;
    for (const MeetingStore::Folder& folder : MeetingStore::all(root)) {
        Row row(folder);
        row.id = folder.name();
        row.meta = MeetingStore::read(folder);
        row.hasTranscript = folder.hasTranscript();
        row.hasNotes = folder.hasNotes();
        row.hasSummary = folder.hasSummary();
        row.hasAudio = folder.hasAudio();
        row.audioBytes = folder.audioBytes();
        fresh.push_back(std::move(row));
    }
    rows = std::move(fresh);
    // A selection hidden by the search stays: the detail keeps showing it.
    const bool stays = selected && std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.id == *selected; });
    if (!stays) {
        const QVector<Row> shown = visible();
        if (!shown.isEmpty()) selected = shown.first().id;
        else if (!rows.isEmpty()) selected = rows.first().id;
        else selected.reset();
    }
    syncSelection();
}

bool MeetingsState::matchesTitle(const Row& row, const QString& query) {
    return row.title().toLower().contains(query) || row.when().toLower().contains(query) ||
           row.id.toLower().contains(query);
}

QVector<MeetingsState::Row> MeetingsState::visible() {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) {
        matchedInText.clear();
        return rows;
    }
    QVector<Row> out;
    QSet<QString> inText;
    for (const Row& row : rows) {
        if (matchesTitle(row, q)) {
            out.push_back(row);
        } else if (text(row).contains(q)) {
            inText.insert(row.id);
            out.push_back(row);
        }
    }
    matchedInText = std::move(inText);
    return out;
}

std::optional<MeetingsState::Row> MeetingsState::current() const {
    if (!selected) return std::nullopt;
    for (const Row& row : rows)
        if (row.id == *selected) return row;
    return std::nullopt;
}

void MeetingsState::syncSelection() {
    const auto row = current();
    if (!row) {
        announce();
        return;
    }
    otherName = row->meta && row->meta->otherName ? *row->meta->otherName : QString();
    voiceNames = row->meta ? row->meta->voiceNames : QMap<QString, QString>();
    nameNeedsRerun = false;
    if ((kind == MeetingNotes::Kind::notes && !row->hasNotes) || (kind == MeetingNotes::Kind::summary && !row->hasSummary))
        kind.reset();
    if (!kind && !row->hasTranscript) {
        if (row->hasNotes) kind = MeetingNotes::Kind::notes;
        else if (row->hasSummary) kind = MeetingNotes::Kind::summary;
    }
    announce();
}

QString MeetingsState::text(const Row& row) {
    if (auto it = textCache_.constFind(row.id); it != textCache_.constEnd()) return *it;
    // The raw files, headers included: a search may well look for the application's name.
    // Kept lower-cased, since the list is filtered again at every draw.
    const QString joined = (MeetingStore::readText(row.folder.transcript()) + MeetingStore::readText(row.folder.file(MeetingStore::NOTES)) +
                            MeetingStore::readText(row.folder.file(MeetingStore::SUMMARY)))
                               .toLower();
    textCache_.insert(row.id, joined);
    return joined;
}

void MeetingsState::forgetText(const Row& row) { textCache_.remove(row.id); }

bool MeetingsState::has(const Row& row, MeetingNotes::Kind k) const {
    return k == MeetingNotes::Kind::notes ? row.hasNotes : row.hasSummary;
}

std::optional<QString> MeetingsState::shownURL() const {
    const auto row = current();
    if (!row) return std::nullopt;
    const QString path = kind ? row->folder.file(MeetingNotes::fileName(*kind)) : row->folder.transcript();
    if (!QFileInfo::exists(path)) return std::nullopt;
    return path;
}

QString MeetingsState::shownText() const {
    const auto url = shownURL();
    return url ? MeetingStore::readText(*url) : QString();
}

void MeetingsState::saveName() {
    const auto row = current();
    if (!row) return;
    const QString name = otherName.trimmed();
    MeetingStore::update(row->folder, [&](MeetingStore::Meta& meta) {
        if (name.isEmpty()) meta.otherName.reset();
        else meta.otherName = name;
    });
    reload();
    nameNeedsRerun = row->hasTranscript;
    announce();
}

void MeetingsState::saveVoiceNames() {
    const auto row = current();
    if (!row) return;
    QMap<QString, QString> names;
    for (auto it = voiceNames.cbegin(); it != voiceNames.cend(); ++it) {
        const QString name = it.value().trimmed();
        if (!name.isEmpty()) names.insert(it.key(), name);
    }
    MeetingStore::update(row->folder, [&](MeetingStore::Meta& meta) { meta.voiceNames = names; });
    voiceNames = names;
    reload();
    nameNeedsRerun = row->hasTranscript;
    announce();
}

bool MeetingsState::isLive(const Row& row) { return MeetingStore::isRecording(row.folder); }

bool MeetingsState::refusedWhileLive(const Row& row) {
    if (!isLive(row)) return false;
    AlertModel refusal;
    refusal.style = AlertModel::Style::informational;
    refusal.title = L(QStringLiteral("meetings.delete.live"), QStringLiteral("Запись ещё идёт - остановите её, потом удаляйте"));
    AlertPresenter::shared().run(refusal);
    return true;
}

void MeetingsState::deleteCurrent() {
    const auto row = current();
    if (!row) return;
    if (refusedWhileLive(*row)) return;
    AlertPresenter& alerts = AlertPresenter::shared();
    AlertModel confirm;
    // Deleting takes the recording away: the warning sign says so before the click.
    confirm.style = AlertModel::Style::warning;
    confirm.title = L(QStringLiteral("meetings.delete.title"), QStringLiteral("Удалить «%1$@»?"), {row->title()});
    confirm.informative = L(QStringLiteral("meetings.delete.body"),
                            QStringLiteral("Расшифровка, заметки и аудио уйдут в Корзину - оттуда запись можно достать."));
    confirm.buttons = {L(QStringLiteral("meetings.delete"), QStringLiteral("Удалить")),
                       L(QStringLiteral("result.cancel"), QStringLiteral("Отмена"))};
    if (alerts.run(confirm) != 0) return;

    std::optional<int> index;
    const QVector<Row> before = visible();
    for (int i = 0; i < before.size(); ++i)
        if (before[i].id == row->id) {
            index = i;
            break;
        }
    if (!MeetingStore::deleteFolder(row->folder).ok) {
        AlertModel failed;
        failed.style = AlertModel::Style::warning;
        failed.title = L(QStringLiteral("meetings.delete.failed"), QStringLiteral("Удалить не удалось, подробности в логе"));
        alerts.run(failed);
        return;
    }
    forgetText(*row);
    reload();
    const QVector<Row> after = visible();
    if (index && !after.isEmpty()) {
        selected = after[std::min<int>(*index, after.size() - 1)].id;
        syncSelection();
    }
}

}  // namespace murmelo
