// The command line read before anything starts: which options it knows, and what it asks.
#include "shell/CommandLineOptions.h"

#include "base/Localization.h"
#include "shell/OneShotModes.h"

namespace murmelo::OneShotModes {
namespace {

constexpr KnownOption kKnownOptions[] = {
    {"--meeting-preflight", true, false, "cli.help.meetingPreflight", "проверить, готова ли запись встреч"},
    {"--meeting-names", true, false, "cli.help.meetingNames", "имена участников из окна звонка"},
    {meetingNotesSendArgument, true, true, "cli.help.meetingNotesSend",
     "ПАПКА [notes|summary]: заметки (или итоги) встречи через AI-сервис"},
    {"--meeting-retranscribe", true, true, "cli.help.meetingRetranscribe", "ПАПКА: расшифровать встречу заново"},
    {"--meeting-recover", true, false, "cli.help.meetingRecover", "расшифровать брошенные записи встреч"},
    {"--meeting-notes-cloud", true, true, "cli.help.meetingNotesCloud", "on|off: разрешить или запретить заметки по встречам облачной моделью"},
    {"--stay-awake-status", true, false, "cli.help.stayAwakeStatus", "состояние запрета сна этого компьютера (logind)"},
    {"--stay-awake-uninstall", true, false, "cli.help.stayAwakeUninstall", "снять сторожа запрета сна"},
    {"--migrate-autostart", true, false, "cli.help.migrateAutostart", "перенести старый автозапуск на нынешний"},
    {"--onboarding-preview", false, false, "cli.help.onboardingPreview", "запуск с показом знакомства с программой"},
    {"--manual-input-release-gate", false, false, "cli.help.manualInputReleaseGate",
     "запуск, в котором при MURMELO_MANUAL_INPUT_TEST_FORCE_TIS_FAILURE=1 всякая смена раскладки переключателем "
     "проваливается (проверка)"},
};

QString extraOperand(const QString& operand) {
    return L(QStringLiteral("cli.extraOperand"), QStringLiteral("лишний аргумент «%1$@»"), {operand});
}

// What is wrong with a mode's operands, or nothing.
std::optional<QString> operandProblem(const QString& flag, const QStringList& ops) {
    if (flag == QLatin1String(meetingNotesSendArgument) || flag == QLatin1String("--meeting-retranscribe")) {
        if (ops.isEmpty())
            return L(QStringLiteral("cli.missingFolder"), QStringLiteral("%1$@: укажите папку встречи"), {flag});
        const qsizetype most = flag == QLatin1String(meetingNotesSendArgument) ? 2 : 1;
        if (ops.size() > most) return extraOperand(ops[most]);
        if (ops.size() == 2 && !isNotesKind(ops[1]))
            return L(QStringLiteral("cli.unknownKind"), QStringLiteral("%1$@: неизвестный вид «%2$@» — notes или summary"),
                     {flag, ops[1]});
        return std::nullopt;
    }
    if (flag == QLatin1String("--meeting-notes-cloud")) {
        if (ops.size() > 1) return extraOperand(ops[1]);
        if (ops.value(0) != QLatin1String("on") && ops.value(0) != QLatin1String("off"))
            return L(QStringLiteral("cli.onOrOff"), QStringLiteral("%1$@: укажите on или off"), {flag});
        return std::nullopt;
    }
    return std::nullopt;
}

// The toolkit's own options, which it takes off the command line when the program starts:
// those followed by a value, then those that stand alone.
const QStringList& toolkitOptionsWithValue() {
    static const QStringList list = {
        "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
        "qwindowtitle", "display", "geometry", "style", "stylesheet", "session", "name", "title",
        "visual", "qmljsdebugger"};
    return list;
}
const QStringList& toolkitFlags() {
    static const QStringList list = {"reverse", "nograb", "dograb", "sync", "widgetcount", "cmap"};
    return list;
}

const KnownOption* knownOption(const QString& argument) {
    for (const KnownOption& o : kKnownOptions)
        if (argument == QLatin1String(o.flag)) return &o;
    return nullptr;
}

}  // namespace

std::span<const KnownOption> knownOptions() { return kKnownOptions; }

bool isNotesKind(const QString& word) { return word == QLatin1String("notes") || word == QLatin1String("summary"); }

std::optional<CommandLineAnswer> checkCommandLine(const QStringList& arguments) {
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h")))
        return CommandLineAnswer{CommandLineAnswer::Kind::help, {}};
    auto usage = [](const QString& problem) { return CommandLineAnswer{CommandLineAnswer::Kind::usageError, problem}; };
    const KnownOption* mode = nullptr;
    QStringList startOptions;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--version")) return CommandLineAnswer{CommandLineAnswer::Kind::version, {}};
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) return usage(extraOperand(argument));
        if (const KnownOption* known = knownOption(argument)) {
            if (!known->mode) {
                startOptions << argument;
                continue;
            }
            if (mode)
                return usage(L(QStringLiteral("cli.twoModes"), QStringLiteral("два режима сразу: %1$@ и %2$@ — можно только один"),
                               {QString::fromLatin1(mode->flag), argument}));
            mode = known;
            if (!known->takesOperands) continue;
            if (const auto problem = operandProblem(argument, arguments.mid(i + 1))) return usage(*problem);
            break;
        }
        // The toolkit spells its options with one dash or two, and a value after "=" or
        // as the next argument.
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const bool inlineValue = name.contains(QLatin1Char('='));
        name = name.section(QLatin1Char('='), 0, 0);
        if (toolkitOptionsWithValue().contains(name)) {
            if (!inlineValue) ++i;
            continue;
        }
        if (!inlineValue && toolkitFlags().contains(name)) continue;
        return CommandLineAnswer{CommandLineAnswer::Kind::unknownOption, argument};
    }
    if (mode && !startOptions.isEmpty())
        return usage(L(QStringLiteral("cli.startOptionWithMode"),
                       QStringLiteral("%1$@ меняет обычный запуск, а с режимом %2$@ его нет"),
                       {startOptions.first(), QString::fromLatin1(mode->flag)}));
    return std::nullopt;
}

}  // namespace murmelo::OneShotModes
