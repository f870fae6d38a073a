// One layout switcher under a person's typing in the real application of the test desktop
// (scripts/desktop-session --app), over the real-application tests' phrases: how many words
// end right, how many correct words it changed, how soon a word typed on the wrong layout
// shows corrected after its space, and the switcher's CPU per key. bench/side-by-side runs it
// for our program and for xneur, each on a desktop of its own, with the same seed.
//   murmelo_side_by_side_typist --switcher murmelo|xneur [--rows N] [--program MURMELO --label NAME]
// The person's seed comes from MURMELO_PERSON_SEED (printed); MURMELO_REALAPP_ROWS=3,17 types
// only those rows, as the real-application tests do. The result is one line of
// "key=value" fields on standard output, the words that ended wrong on standard error.
#include "DesktopHarness.h"
#include "LoggedEdits.h"
#include "PersonKeyboard.h"
#include "RealApp.h"
#include "RealAppPhrases.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <map>
#include <atomic>
#include <optional>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace murmelo;
using test::PersonKeyboard;
using test::PersonStep;

namespace {

// User and system time of the process, in ms.
double cpuMs(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (rest.size() < 13) return -1;
    return (rest[11].toDouble() + rest[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Each thread's CPU (ms) and how often it went to sleep and was woken, by "id name".
struct ThreadUse {
    double cpuMs = 0;
    long wakeups = 0;
};
std::map<QString, ThreadUse> threadUse(qint64 pid) {
    std::map<QString, ThreadUse> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(t + QStringLiteral("/stat"))), status(tasks.filePath(t + QStringLiteral("/status")));
        if (!stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (open < 0 || rest.size() < 13) continue;
        ThreadUse use;
        use.cpuMs = (rest[11].toDouble() + rest[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("voluntary_ctxt_switches:")) use.wakeups = l.mid(24).trimmed().toLong();
        out[t + QLatin1Char(' ') + QString::fromUtf8(line.mid(open + 1, close - open - 1))] = use;
    }
    return out;
}

double percentile(QList<double> v, double p) {
    if (v.isEmpty()) return -1;
    std::sort(v.begin(), v.end());
    return v[qsizetype(std::min<double>(double(v.size() - 1), p * double(v.size() - 1) + 0.5))];
}

bool isCyrillicWord(const QString& w) {
    return std::any_of(w.begin(), w.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

// xneur in a home of its own: the Debian configuration with automatic mode on, its sounds
// and its word completion off. It writes with XSendEvent in some windows, which xterm takes
// only with allowSendEvents.
class Xneur {
public:
    bool start() {
        if (!home_.isValid()) return false;
        QFile base(QStringLiteral("/etc/xneur/xneurrc"));
        if (!base.open(QIODevice::ReadOnly)) return false;
        QStringList lines;
        for (const QByteArray& raw : base.readAll().split('\n')) {
            QString line = QString::fromUtf8(raw);
            if (line.startsWith(QLatin1String("ManualMode "))) line = QStringLiteral("ManualMode No");
            if (line.startsWith(QLatin1String("PlaySounds "))) line = QStringLiteral("PlaySounds No");
            // Word completion is no layout switching (ours has none); its suggestions are
            // selected with Shift+Right, which a terminal takes as text.
            if (line.startsWith(QLatin1String("Autocompletion "))) line = QStringLiteral("Autocompletion No");
            lines << line;
        }
        QDir(home_.path()).mkpath(QStringLiteral(".xneur"));
        QFile rc(home_.filePath(QStringLiteral(".xneur/xneurrc")));
        if (!rc.open(QIODevice::WriteOnly)) return false;
        rc.write(lines.join(QLatin1Char('\n')).toUtf8());
        rc.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(home_.filePath(QStringLiteral("xneur.log")));
        process_.start(QStringLiteral("xneur"), {QStringLiteral("--force")});
        if (!process_.waitForStarted(5000)) return false;
        // It reads its dictionaries and grabs the keyboard in well under two seconds.
        QThread::msleep(2000);
        return process_.state() == QProcess::Running;
    }
    ~Xneur() {
        process_.terminate();
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(1000);
    }
    qint64 pid() const { return process_.processId(); }

private:
    QTemporaryDir home_;
    QProcess process_;
};

struct Totals {
    int toFix = 0, fixed = 0;        // words typed on the wrong layout, and of them ended right
    int correctEn = 0, correctRu = 0;  // words typed right
    int changedEn = 0, changedRu = 0;  // of them, ended otherwise
    int keys = 0;
    QList<double> latency;
    QList<double> afterSpace;  // of them, the words that were still wrong when their space went down
    // Of those, the ones shown right before the next word's space went down (a short word that
    // waits for the word after it to tell its language shows only after that one's space), and
    // the waits of the others from that later space.
    QList<double> atOwnSpace, atNextSpace;
    QList<double> slip;        // how much later than planned the server took the person's spaces
    int unobserved = 0;
    int disagreeing = 0;       // lines whose words and our log of corrections disagree
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication qapp(argc, argv);
    QString switcher = QStringLiteral("murmelo");
    QString program, label;
    int rows = -1;
    const QStringList args = qapp.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--switcher")) switcher = args[++i];
        else if (args[i] == QLatin1String("--rows")) rows = args[++i].toInt();
        else if (args[i] == QLatin1String("--program")) program = args[++i];
        else if (args[i] == QLatin1String("--label")) label = args[++i];
    }
    const QString name = label.isEmpty() ? switcher : label;
    if (!test::RealApp::available()) {
        std::fprintf(stderr, "run inside scripts/desktop-session --app mousepad|xterm\n");
        return 2;
    }
    test::RealApp app;
    PersonKeyboard person;
    if (!person.isOpen()) return 2;
    // A space's moment is when the server took it, not when it was planned: behind a client
    // that held the server the person's keys go later, and a planned moment would count that
    // wait as ours.
    const bool observed = person.observePresses(PersonKeyboard::kSpace);
    if (!observed) std::fprintf(stderr, "no XInput 2: latencies count from the planned moment of each space\n");

    test::DesktopProgram ours;
    Xneur xneur;
    qint64 pid = 0;
    if (switcher == QLatin1String("xneur")) {
        if (!xneur.start()) {
            std::fprintf(stderr, "xneur did not start\n");
            return 1;
        }
        pid = xneur.pid();
    } else {
        if (!program.isEmpty()) ours.setProgram(program);
        // The user's text allowed in the log: its corrections name the words, compared with the lines.
        if (!ours.start(R"({"logUserText": true})")) {
            std::fprintf(stderr, "the program did not start:\n%s\n", qPrintable(ours.log()));
            return 1;
        }
        pid = ours.pid();
    }
    if (!app.focus()) {
        std::fprintf(stderr, "%s\n", qPrintable(app.why()));
        return 1;
    }

    const QList<test::Phrase> phrases = test::readPhrases();
    QList<int> only;
    for (const QString& r : qEnvironmentVariable("MURMELO_REALAPP_ROWS").split(QLatin1Char(','), Qt::SkipEmptyParts))
        only << r.toInt();
    Totals t;
    // MURMELO_SIDE_PERF=FILE: the switcher's samples over the typing, for perf report.
    QProcess perf;
    if (const QString file = qEnvironmentVariable("MURMELO_SIDE_PERF"); !file.isEmpty()) {
        perf.start(QStringLiteral("perf"), {QStringLiteral("record"), QStringLiteral("-F"), QStringLiteral("2000"),
                                            QStringLiteral("-g"), QStringLiteral("-p"), QString::number(pid),
                                            QStringLiteral("-o"), file});
        perf.waitForStarted(5000);
        QThread::msleep(500);
    }
    const double cpuBefore = cpuMs(pid);
    const auto threadsBefore = threadUse(pid);
    const bool audited = switcher == QLatin1String("murmelo");
    std::optional<test::TypedLine> previousLine;
    int n = 0;
    for (const test::Phrase& p : phrases) {
        ++n;
        if (rows >= 0 && n > rows) break;
        if (p.wanted.isEmpty() || (!only.isEmpty() && !only.contains(n))) continue;
        const test::Plan plan = test::planFor(person, p);
        if (!plan.missing.isEmpty()) continue;
        person.beginTake(unsigned(n));
        const QStringList typedWords = p.typed.split(QLatin1Char(' '));
        const QStringList wanted = p.wanted.split(QLatin1Char(' '));
        const qsizetype before = app.text().toUcs4().size();
        const qsizetype logBefore = audited ? ours.log().size() : 0;
        if (person.lockedGroup() != plan.startGroup) person.lockGroup(plan.startGroup);

        // The person types on a thread of their own; here the line is watched meanwhile.
        QElapsedTimer clock;
        std::atomic<qint64> startedAt{-1};
        std::atomic<bool> done{false};
        clock.start();
        std::thread typist([&] {
            startedAt = clock.elapsed();
            person.perform(plan.steps);
            done = true;
        });
        QList<qint64> seenRight(wanted.size(), -1);
        QString last;
        QElapsedTimer still;
        still.start();
        while (true) {
            const QString now = app.textFrom(before);
            const qint64 at = clock.elapsed();
            if (now != last) {
                last = now;
                still.restart();
            }
            const QStringList words = now.split(QLatin1Char(' '));
            for (qsizetype i = 0; i < wanted.size() && i < words.size(); ++i) {
                if (words[i] == wanted[i] && seenRight[i] < 0) seenRight[i] = at;
                else if (words[i] != wanted[i]) seenRight[i] = -1;
            }
            if (done && (now.endsWith(QLatin1Char('\n')) || still.elapsed() > 1500) && still.elapsed() > 300) break;
            if (clock.elapsed() > 30000) break;
            QThread::msleep(2);
        }
        typist.join();
        // The moment each word's space went down, space by space: when the server took it,
        // else when it was planned.
        QList<qint64> spaceAt;
        qsizetype keyStep = 0;
        for (const PersonStep& s : plan.steps) {
            if (s.kind != PersonStep::Kind::key) continue;
            if (s.key.keycode == PersonKeyboard::kSpace) {
                const int planned = person.pressTimes().value(keyStep);
                const int took = person.observedPressTimes().value(keyStep, -1);
                if (observed && took < 0) ++t.unobserved;
                if (took >= 0) t.slip << double(took - planned);
                spaceAt << startedAt + (took >= 0 ? std::max(took, planned) : planned);
            }
            ++keyStep;
        }
        t.keys += int(keyStep);

        QString line = last;
        line.chop(line.endsWith(QLatin1Char('\n')) ? 1 : 0);
        if (audited) {
            // A correction is logged once its keys landed, before or after the line shows it:
            // both are read again until they agree, or for a few seconds when they never do.
            test::TypedLine typed{QStringLiteral("row %1").arg(n), p.typed + QLatin1Char(' '), plan.keys, line};
            QStringList disagreements;
            const auto agree = [&] {
                disagreements = test::logAndLineDisagree(person, typed, previousLine ? &*previousLine : nullptr,
                                                         test::loggedEdits(ours.log().mid(logBefore)),
                                                         wanted, p.got.isEmpty() ? wanted : p.got.split(QLatin1Char(' ')));
                return disagreements.isEmpty();
            };
            if (!agree()) {
                test::waitUntil([&] {
                    typed.got = app.textFrom(before);
                    typed.got.chop(typed.got.endsWith(QLatin1Char('\n')) ? 1 : 0);
                    return agree();
                }, 5);
            }
            if (!disagreements.isEmpty()) {
                ++t.disagreeing;
                std::fprintf(stderr, "[%s, %s] row %d «%s»: log and line: %s\n", qPrintable(name), qPrintable(app.name()), n,
                             qPrintable(p.typed), qPrintable(disagreements.join(QStringLiteral("; "))));
            }
            previousLine = typed;
        }
        const QStringList got = QString(line).chopped(line.endsWith(QLatin1Char(' ')) ? 1 : 0).split(QLatin1Char(' '));
        QStringList wrong;
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            const QString typed = typedWords.value(i), g = got.value(i), w = wanted[i];
            if (typed == w) {
                (isCyrillicWord(w) ? t.correctRu : t.correctEn) += 1;
                if (g != w) {
                    (isCyrillicWord(w) ? t.changedRu : t.changedEn) += 1;
                    wrong << QStringLiteral("changed «%1» to «%2»").arg(w, g);
                }
                continue;
            }
            ++t.toFix;
            if (g == w) {
                ++t.fixed;
                if (seenRight[i] >= 0 && i < spaceAt.size()) {
                    const qint64 ms = seenRight[i] - spaceAt[i];
                    t.latency << double(std::max<qint64>(0, ms));
                    if (ms > 0) t.afterSpace << double(ms);
                    const bool waitedForNext = i + 1 < spaceAt.size() && seenRight[i] > spaceAt[i + 1];
                    if (ms > 0 && !waitedForNext) t.atOwnSpace << double(ms);
                    if (ms > 0 && waitedForNext) t.atNextSpace << double(seenRight[i] - spaceAt[i + 1]);
                    if (ms > 20)
                        std::fprintf(stderr, "[%s, %s] row %d «%s»: %lld ms after its space%s (%s)\n", qPrintable(name),
                                     qPrintable(app.name()), n, qPrintable(w), static_cast<long long>(ms),
                                     waitedForNext ? ", after the next word's" : "",
                                     qPrintable(QDateTime::currentDateTime().addMSecs(seenRight[i] - clock.elapsed())
                                                    .toString(QStringLiteral("HH:mm:ss.zzz"))));
                }
            } else {
                wrong << QStringLiteral("«%1» for «%2»").arg(g, w);
            }
        }
        if (!wrong.isEmpty())
            std::fprintf(stderr, "[%s, %s] row %d «%s»: %s\n", qPrintable(name), qPrintable(app.name()), n,
                         qPrintable(p.typed), qPrintable(wrong.join(QStringLiteral(", "))));
    }
    const double cpu = cpuMs(pid) - cpuBefore;
    // Where the switcher's CPU went, thread by thread, per typed key: its main thread's share,
    // and how much of it is waking up (a thread woken per event pays the wake-up each time).
    double mainCpu = 0;
    for (const auto& [thread, use] : threadUse(pid)) {
        const ThreadUse before = threadsBefore.count(thread) ? threadsBefore.at(thread) : ThreadUse{};
        const double ms = use.cpuMs - before.cpuMs;
        if (thread.startsWith(QString::number(pid) + QLatin1Char(' '))) mainCpu += ms;
        if (ms > 0 || use.wakeups > before.wakeups)
            std::fprintf(stderr, "[%s, %s] thread %s: %.3f ms CPU and %.2f wake-ups per key\n", qPrintable(name),
                         qPrintable(app.name()), qPrintable(thread), t.keys ? ms / t.keys : -1.0,
                         t.keys ? double(use.wakeups - before.wakeups) / t.keys : -1.0);
    }
    if (perf.state() == QProcess::Running) {
        ::kill(pid_t(perf.processId()), SIGINT);
        perf.waitForFinished(20000);
    }
    if (person.lockedGroup() != 0) person.lockGroup(0);
    // MURMELO_SIDE_LOG=FILE: our program's log of the run, beside the words that were slow.
    if (const QString file = qEnvironmentVariable("MURMELO_SIDE_LOG"); !file.isEmpty() && ours.running()) {
        QFile::remove(file);
        QFile::copy(ours.logPath(), file);
    }
    std::printf("switcher=%s app=%s seed=%u words_right=%d/%d pct=%.1f correct_en_changed=%d/%d "
                "correct_ru_changed=%d/%d latency_p50=%.1f latency_p90=%.1f latency_n=%d after_space_n=%d "
                "after_space_p50=%.1f after_space_p90=%.1f own_space_n=%d own_space_p50=%.1f own_space_p90=%.1f "
                "own_space_max=%.1f next_space_n=%d next_space_p50=%.1f space_slip_p90=%.1f unobserved_spaces=%d "
                "cpu_per_key=%.2f main_cpu_share=%.0f keys=%d log_disagreeing_lines=%d\n",
                qPrintable(name), qPrintable(app.name()), person.seed(), t.fixed, t.toFix,
                t.toFix ? 100.0 * t.fixed / t.toFix : 0.0, t.changedEn, t.correctEn, t.changedRu, t.correctRu,
                percentile(t.latency, 0.5), percentile(t.latency, 0.9), int(t.latency.size()), int(t.afterSpace.size()),
                percentile(t.afterSpace, 0.5), percentile(t.afterSpace, 0.9), int(t.atOwnSpace.size()),
                percentile(t.atOwnSpace, 0.5), percentile(t.atOwnSpace, 0.9), percentile(t.atOwnSpace, 1.0),
                int(t.atNextSpace.size()), percentile(t.atNextSpace, 0.5), percentile(t.slip, 0.9), t.unobserved,
                t.keys ? cpu / t.keys : -1.0, cpu > 0 ? 100.0 * mainCpu / cpu : -1.0, t.keys, audited ? t.disagreeing : -1);
    return 0;
}
