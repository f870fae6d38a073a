#include "reply/ScreenContext.h"

#include "base/Localization.h"

namespace murmelo {

QString rawValue(ScreenContextSource source) {
    switch (source) {
    case ScreenContextSource::axSelection: return QStringLiteral("выделение");
    case ScreenContextSource::axWindow: return QStringLiteral("текст окна");
    case ScreenContextSource::ocr: return QStringLiteral("снимок окна");
    case ScreenContextSource::clipboard: return QStringLiteral("буфер обмена");
    }
    return QStringLiteral("буфер обмена");
}

std::optional<ScreenContextSource> screenContextSourceFromRaw(const QString& raw) {
    for (const auto source : {ScreenContextSource::axSelection, ScreenContextSource::axWindow,
                              ScreenContextSource::ocr, ScreenContextSource::clipboard})
        if (rawValue(source) == raw) return source;
    return std::nullopt;
}

bool isWholeWindow(ScreenContextSource source) {
    return source == ScreenContextSource::axWindow || source == ScreenContextSource::ocr;
}

// The raw values go into prompts and the log as they are; the card names the source in the
// interface language.
QString title(ScreenContextSource source) {
    switch (source) {
    case ScreenContextSource::axSelection: return L(QStringLiteral("screenContext.source.selection"), rawValue(source));
    case ScreenContextSource::axWindow: return L(QStringLiteral("screenContext.source.windowText"), rawValue(source));
    case ScreenContextSource::ocr: return L(QStringLiteral("screenContext.source.windowCapture"), rawValue(source));
    case ScreenContextSource::clipboard: return L(QStringLiteral("screenContext.source.clipboard"), rawValue(source));
    }
    return rawValue(source);
}

QString ScreenContext::label() const { return appName + QStringLiteral(" · ") + title(source); }

QString ScreenContextError::description() const {
    if (kind == blockedApp)
        return L(QStringLiteral("screenContext.blockedApp"),
                 QStringLiteral("«%1$@» — менеджер паролей: контекст с него не собирается. Вернитесь в окно, на которое "
                                "отвечаете, и повторите."),
                 {detail});
    return L(QStringLiteral("screenContext.nothingFound"), QStringLiteral("Не нашёл текст, на который отвечать. ")) + detail;
}

}  // namespace murmelo
