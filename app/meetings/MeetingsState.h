#pragma once
#include "meetings/MeetingNotes.h"
#include "meetings/MeetingStore.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

namespace murmelo {

// The model behind the Meetings window: the meeting folders of one root, the search over
// their titles and texts, the selected meeting and its tab, the edited far-side names and
// the delete. Main thread only; it watches nothing on disk and changes only through its
// operations. Views read the fields and call the operations; `changed` tells them to draw
// again after an operation of the model itself.
class MeetingsState {
public:
    struct Row {
        QString id;  // the folder's name
        MeetingStore::Folder folder;
        std::optional<MeetingStore::Meta> meta;
        bool hasTranscript = false;
        bool hasNotes = false;
        bool hasSummary = false;
        bool hasAudio = false;
        qint64 audioBytes = 0;

        explicit Row(MeetingStore::Folder f) : folder(std::move(f)) {}
        QString title() const;
        QString when() const;
        QString shortWhen() const;
        double seconds() const;
    };

    MeetingsState();

    QVector<Row> rows;
    std::optional<QString> selected;
    QString query;
    std::optional<MeetingNotes::Kind> kind;  // none: the transcript tab
    std::optional<QString> busy;
    QString otherName;
    QMap<QString, QString> voiceNames;
    bool nameNeedsRerun = false;
    QString root;
    QSet<QString> matchedInText;
    // Why the last transcription or cloud request of a meeting wrote nothing, by its id;
    // shown until the next attempt.
    QHash<QString, QString> failures;

    // Called after each operation of the model that changed a field.
    std::function<void()> changed;

    void reload();
    QVector<Row> visible();
    std::optional<Row> current() const;
    void syncSelection();
    static bool matchesTitle(const Row& row, const QString& query);
    void forgetText(const Row& row);
    bool has(const Row& row, MeetingNotes::Kind kind) const;
    std::optional<QString> shownURL() const;
    QString shownText() const;
    void saveName();
    void saveVoiceNames();
    void deleteCurrent();

    // Whether the meeting is the one being recorded now: it may be neither deleted nor
    // transcribed, since both would act on a folder the recorder still writes.
    static bool isLive(const Row& row);
    // When it is, tells the user so (one alert) and says true.
    static bool refusedWhileLive(const Row& row);

private:
    // The meeting's three texts joined, lower-cased, cached until forgotten.
    QString text(const Row& row);
    void announce();

    QHash<QString, QString> textCache_;
};

}  // namespace murmelo
