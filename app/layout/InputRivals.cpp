#include "layout/InputRivals.h"

#include "base/Localization.h"
#include "base/Log.h"
#include "input/OwnedChords.h"
#include "platform/MainQueue.h"
#include "ui/AppState.h"

#include <QAction>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <utility>

namespace murmelo::InputRivals {

namespace {

QStringList& reported() {
    static QStringList list;
    return list;
}

QStringList& reportedElsewhere() {
    static QStringList list;
    return list;
}

// ":1" and ":1.0" name the same display; a host in front is kept.
QString displayOf(const QString& value) {
    QString d = value.trimmed();
    const qsizetype colon = d.lastIndexOf(u':');
    const qsizetype dot = d.indexOf(u'.', colon < 0 ? 0 : colon);
    if (colon >= 0 && dot > colon) d.truncate(dot);
    return d;
}

const Known* knownFor(const QString& name) {
    for (const Known& k : known())
        if (k.name == name) return &k;
    return nullptr;
}

// Whether a rival's process edits the keys of this session; otherwise where it is, in
// elsewhere.
bool inThisSession(const Processes& processes, const ProcessRow& row, const Known& rival,
                   const std::optional<QString>& ourDisplay, const std::optional<quint32>& ourSession, QString* elsewhere) {
    const std::optional<QString> display = processes.environmentValue(row, QStringLiteral("DISPLAY"));
    if (display && !display->trimmed().isEmpty()) {
        if (ourDisplay && displayOf(*display) == displayOf(*ourDisplay)) return true;
        *elsewhere = QStringLiteral("дисплей ") + displayOf(*display);
        return false;
    }
    const std::optional<quint32> session = processes.loginSession(row);
    if (session && ourSession && *session == *ourSession) return true;
    if (!session && rival.device && row.uid == 0) return true;
    *elsewhere = QStringLiteral("другой сеанс");
    return false;
}

TimerHandle& timer() {
    static TimerHandle t;
    return t;
}

QString baseName(const QString& path) { return QFileInfo(path).fileName(); }

// A script's interpreter names the process; the script itself is the first argument that is
// no option.
bool isInterpreter(const QString& name) {
    static const QStringList interpreters = {QStringLiteral("python"), QStringLiteral("perl"), QStringLiteral("ruby"),
                                             QStringLiteral("node"),   QStringLiteral("sh"),   QStringLiteral("bash")};
    for (const QString& i : interpreters)
        if (name == i || (name.startsWith(i) && name.size() > i.size() &&
                          (name[i.size()].isDigit() || name[i.size()] == QLatin1Char('.'))))
            return true;
    return false;
}

unsigned& checkGeneration() {
    static unsigned generation = 0;
    return generation;
}

void tell(const Scan& found, bool force);

std::function<void(std::function<void()>)>& rivalRunner() {
    static std::function<void(std::function<void()>)> run;
    return run;
}

// A check under way, and whether one that asked meanwhile wants its finding told even unchanged.
bool rivalCheckUnderWay = false;
bool rivalForceAsked = false;

void scheduleCheck() {
    timer() = MainQueue::shared().after(checkInterval, [] {
        scheduleCheck();
        check(false);
    });
}

void apply(QAction* item) {
    if (!item) return;
    const std::optional<QString> line = menuLine();
    item->setText(line.value_or(QString()));
    item->setVisible(line.has_value());
}

}  // namespace

const QList<Known>& known() {
    static const QList<Known> list = {
        {QStringLiteral("xneur"), QStringLiteral("X Neural Switcher")},
        {QStringLiteral("gxneur"), QStringLiteral("X Neural Switcher")},
        {QStringLiteral("kxneur"), QStringLiteral("X Neural Switcher")},
        {QStringLiteral("kbdd"), QStringLiteral("kbdd")},
        {QStringLiteral("xxkb"), QStringLiteral("xxkb")},
        {QStringLiteral("keyd"), QStringLiteral("keyd"), true},
        {QStringLiteral("kmonad"), QStringLiteral("KMonad"), true},
        {QStringLiteral("kanata"), QStringLiteral("Kanata"), true},
        {QStringLiteral("udevmon"), QStringLiteral("Interception Tools"), true},
        {QStringLiteral("xcape"), QStringLiteral("xcape")},
        {QStringLiteral("evremap"), QStringLiteral("evremap"), true},
        {QStringLiteral("input-remapper-service"), QStringLiteral("Input Remapper"), true},
        {QStringLiteral("xkeysnail"), QStringLiteral("xkeysnail"), true},
        {QStringLiteral("keymapperd"), QStringLiteral("keymapper"), true},
    };
    return list;
}

std::optional<QString> rivalName(const ProcessRow& row) {
    QStringList names;
    const QString exe = baseName(row.executable);
    if (!exe.isEmpty()) names << exe;
    if (!row.arguments.isEmpty()) names << baseName(row.arguments.first());
    if (isInterpreter(exe) || (!row.arguments.isEmpty() && isInterpreter(baseName(row.arguments.first())))) {
        for (qsizetype i = 1; i < row.arguments.size(); ++i) {
            if (row.arguments[i].startsWith(QLatin1Char('-'))) continue;
            names << baseName(row.arguments[i]);
            break;
        }
    }
    for (const Known& k : known())
        if (names.contains(k.process)) return k.name;
    return std::nullopt;
}

Scan scan(const Processes& processes) {
    const std::optional<QList<ProcessRow>> table = processes.table();
    if (!table) return {};
    const qint32 self = processes.selfPid();
    std::optional<QString> ourDisplay;
    std::optional<quint32> ourSession;
    for (const ProcessRow& row : *table)
        if (row.pid == self) {
            ourDisplay = processes.environmentValue(row, QStringLiteral("DISPLAY"));
            ourSession = processes.loginSession(row);
        }
    if (!ourDisplay && qEnvironmentVariableIsSet("DISPLAY")) ourDisplay = qEnvironmentVariable("DISPLAY");
    QSet<QString> here, elsewhere;
    for (const ProcessRow& row : *table) {
        if (row.pid == self) continue;
        const auto name = rivalName(row);
        if (!name) continue;
        QString where;
        if (inThisSession(processes, row, *knownFor(*name), ourDisplay, ourSession, &where))
            here.insert(*name);
        else
            elsewhere.insert(*name + QStringLiteral(" (") + where + QStringLiteral(")"));
    }
    Scan out{QStringList(here.begin(), here.end()), QStringList(elsewhere.begin(), elsewhere.end())};
    std::sort(out.here.begin(), out.here.end());
    std::sort(out.elsewhere.begin(), out.elsewhere.end());
    return out;
}

QStringList running(const Processes& processes) { return scan(processes).here; }

namespace {

// The rivals here, then the programs that hold a chord of ours.
QStringList withChords(QStringList out) {
    // X11 names no client behind a grab: a program that holds a chord of ours is named by it.
    for (const QString& chord : OwnedChords::conflicts()) out << QStringLiteral("программа с ") + chord;
    return out;
}

}  // namespace

QStringList running() { return withChords(running(Processes::shared())); }

void report(bool force) { tell(scan(Processes::shared()), force); }

namespace {

void tell(const Scan& found, bool force) {
    // Another session's interceptor edits another session's keys: said once in the log, for
    // whoever reads a complaint, never announced as a rival here.
    if (found.elsewhere != reportedElsewhere()) {
        reportedElsewhere() = found.elsewhere;
        if (!found.elsewhere.isEmpty())
            logLine(QStringLiteral("перехватчики ввода в других сеансах (не наши, не объявляю): ") +
                    found.elsewhere.join(QStringLiteral(", ")));
    }
    const QStringList list = withChords(found.here);
    if (!force && list == reported()) return;
    reported() = list;
    if (!list.isEmpty()) {
        logLine(QStringLiteral("⚠ РЯДОМ РАБОТАЕТ ЧУЖОЙ ПЕРЕХВАТЧИК: ") + list.join(QStringLiteral(", ")) +
                QStringLiteral(". ") + QStringLiteral("Обе программы правят одни и те же клавиши: возможны дубли букв, ") +
                QStringLiteral("недоконвертированные слова и правки, спорящие друг с другом. ") +
                QStringLiteral("Прежде чем разбирать жалобу на текст, спроси, работает ли он"));
    } else {
        logLine(QStringLiteral("перехватчики ввода: кроме нас никого"));
    }
    refreshRivalItem();
}

}  // namespace

void check(bool force) {
    if (!rivalRunner()) {
        report(force);
        return;
    }
    rivalForceAsked = rivalForceAsked || force;
    if (rivalCheckUnderWay) return;
    rivalCheckUnderWay = true;
    // The process table is read where it holds up no key; what it found is told on the main
    // thread, unless a reset came meanwhile.
    const unsigned generation = checkGeneration();
    rivalRunner()([generation] {
        Scan found = scan(Processes::shared());
        MainQueue::shared().post([generation, found = std::move(found)] {
            if (generation != checkGeneration()) return;
            rivalCheckUnderWay = false;
            tell(found, std::exchange(rivalForceAsked, false));
        });
    });
}

void start(std::function<void(std::function<void()>)> background) {
    rivalRunner() = std::move(background);
    check(true);
    timer().cancel();
    scheduleCheck();
}

std::optional<QString> menuLine() {
    if (reported().isEmpty()) return std::nullopt;
    return L(QStringLiteral("menu.rivals"), QStringLiteral("Рядом работает %1$@ — правки могут спорить"),
             QVariantList{reported().join(QStringLiteral(", "))});
}

void refreshRivalItem() { apply(AppState::shared().rivalItem); }

const QStringList& lastReported() { return reported(); }

void resetForTesting() {
    ++checkGeneration();
    rivalRunner() = {};
    rivalCheckUnderWay = false;
    rivalForceAsked = false;
    timer().cancel();
    timer().reset();
    reported().clear();
    reportedElsewhere().clear();
}

}  // namespace murmelo::InputRivals
