#include "layout/LayoutLiveCorrection.h"

#include "base/Log.h"
#include "layout/LayoutDisagreement.h"
#include "layout/LayoutFlipProbe.h"
#include "layout/LayoutKeyTruth.h"
#include "layout/LayoutLexicons.h"
#include "layout/LayoutMaps.h"
#include "layout/LayoutParts.h"
#include "layout/ManualInputSourceProfileV1.h"
#include "platform/KeyDrops.h"
#include "platform/KeyEventPoster.h"
#include "platform/MainQueue.h"
#include "stats/MonthlyStats.h"

#include <limits>

namespace murmelo {

namespace {

char32_t firstCodePoint(const QString& s) { return s.isEmpty() ? 0 : s.toUcs4().value(0); }
bool startsWithLetter(const QString& ch) { return QChar::isLetter(firstCodePoint(ch)); }

bool holdsCodeCharacter(const QString& text) {
    for (char32_t c : text.toUcs4()) {
        if (QChar::isNumber(c) || c == U'/' || c == U'&') return true;
    }
    return false;
}

bool allLetters(const QString& text) {
    for (char32_t c : text.toUcs4()) {
        if (!QChar::isLetter(c)) return false;
    }
    return true;
}

}  // namespace

LayoutLiveCorrection::LayoutLiveCorrection(LayoutSwitcher& engine, LayoutAppGates& gates, LayoutCorrectionApply& apply,
                                           std::shared_ptr<LayoutBoundaryDecision> decision, Words& words)
    : engine_(engine), gates_(gates), apply_(apply), decision_(std::move(decision)), words_(words) {}

LayoutLiveCorrection::~LayoutLiveCorrection() { *alive_ = false; }

std::optional<WordAnalysis> LayoutLiveCorrection::DecisionWords::analyze(const QString& core, const QString& src) {
    return decision_.analyze(core, src);
}
bool LayoutLiveCorrection::DecisionWords::isRealWordInLayout(const QString& word, const QString& layout,
                                                             bool caseVariant) {
    return decision_.checks().isRealWordInLayout(word, layout, caseVariant).value_or(false);
}
bool LayoutLiveCorrection::DecisionWords::isRealShortWordCurated(const QString& word, const QString& layout,
                                                                 bool caseVariant) {
    return decision_.checks().isRealShortWordCurated(word, layout, caseVariant).value_or(false);
}
bool LayoutLiveCorrection::DecisionWords::livePrefixVeto(const QString& word, const QString& layout) {
    return decision_.checks().livePrefixVeto(word, layout);
}
bool LayoutLiveCorrection::DecisionWords::liveStemVeto(const QString& word, const QString& layout) {
    return decision_.checks().liveStemVeto(word, layout);
}

WordParts LayoutLiveCorrection::split(const QString& word) const {
    return decision_->shape().splitAffixes(word, WordClasses::punctAll(), std::nullopt, engine_.rules().ruleLeadingSignLetter);
}

bool LayoutLiveCorrection::tryStartLive() {
    LayoutSwitcher& e = engine_;
    if (!e.isEnabled()) return false;
    const EditRights rights(e.bufStart);
    if (!rights.allowsLiveFlip()) return false;
    if (e.liveRetypeVeto) return false;
    if (charCount(e.buf) < e.liveMinLen()) return false;
    if (!ManualInputSourceProfileV1::contains(e.observedSourceID())) return false;
    const std::optional<QString> srcFound = decision_->sourceLayout(e.buf);
    if (!srcFound) return false;
    const QString src = *srcFound;
    LayoutWordShape& shape = decision_->shape();
    if (src == QLatin1String("en") && LayoutWordShape::isCommandShapedToken(e.buf)) return false;

    const WordParts parts = LayoutWordShape::peelSlashAffixes(e.buf);
    const QString& core = parts.core;
    if (holdsCodeCharacter(core)) return false;
    // "т.п." and "хи-хи" are read whole at the word's end, where their parts can be looked up.
    if (src == QLatin1String("ru") && (core.contains(QLatin1Char('.')) || core.contains(QLatin1Char('-')))) return false;
    const int coreLen = charCount(core);
    if (coreLen < e.liveMinLen()) return false;
    if (LayoutDisagreement(e).disagreementVetoedLive(core)) {
        e.veto(QStringLiteral("вето·несогласия"));
        return false;
    }

    QString best, converted;
    double margin = 0;
    bool fromScheme = false;
    if (auto scheme = LayoutWordShape::urlSchemeFlip(core, src)) {
        converted = scheme->first;
        best = scheme->second;
        margin = std::numeric_limits<double>::max();
        fromScheme = true;
    } else if (auto reading = words_.analyze(core, src)) {
        best = reading->best;
        converted = reading->converted;
        margin = reading->margin;
    } else {
        return false;
    }
    if (best == src) return false;
    const bool brandHit = fromScheme || e.isBrandPrefix(converted);
    const QString lowerCore = core.toLower();

    std::optional<double> score;
    if (auto m = e.models.find(LayoutMaps::languageOf(src)); m != e.models.end()) score = m->second.score(lowerCore);
    const bool plausibleAsTyped = score && *score >= e.absFloorDisagree();

    if (e.liveProbeSink) {
        LayoutSwitcher::LiveProbe probe;
        probe.core = core;
        probe.current = src;
        probe.best = best;
        probe.converted = converted;
        probe.margin = margin;
        probe.brandHit = brandHit;
        probe.floorOK = !plausibleAsTyped;
        probe.prefixOK = !words_.livePrefixVeto(core, src);
        probe.dictOK = !words_.isRealWordInLayout(lowerCore, src, false);
        e.liveProbeSink(probe);
        return false;
    }

    if (!brandHit) {
        const double need = e.liveLadder.margin(coreLen);
        if (need > margin) {
            const bool shortWord = e.rules().ruleLiveShortWord && coreLen == liveShortWordLen &&
                                   e.liveLadder.margin(4) <= margin &&
                                   words_.isRealShortWordCurated(converted.toLower(), best, true);
            if (!shortWord) return false;
        }
    }
    if (plausibleAsTyped) return false;
    if (words_.isRealWordInLayout(lowerCore, src, false)) return false;
    const QString middle = split(core).core.toLower();
    if (e.isProtectedWord(middle) || e.isKnownPrefix(middle)) return false;
    if (words_.livePrefixVeto(core, src)) {
        e.veto(QStringLiteral("живой·префикс"));
        return false;
    }
    if (words_.liveStemVeto(core, src)) {
        e.veto(QStringLiteral("живой·стем"));
        return false;
    }
    if (shape.capsAbbreviationSide(core, src, converted, best) == src) {
        e.veto(QStringLiteral("заглавная-аббревиатура"));
        return false;
    }

    const int erase = charCount(e.buf) - 1;
    const QString convertedCore = shape.trailSignStaysAsTyped(core, converted, src, best, e.rules().ruleTrailSignToEn);
    const QString replacement = parts.prefix + convertedCore + parts.suffix;
    const ManualInputDecisionV1 decision =
        e.automaticDecision(ManualInputAutomaticPhaseV1::live, replacement, best, true, !rights.movesSystemLayout(),
                            LayoutSwitcher::CorrectionKind::layout);
    if (decision.textAction.kind != ManualInputTextActionV1::Kind::replaceToken ||
        decision.textAction.cause() != ManualInputTextCauseV1::layout)
        return false;
    // Flipped once it is a word of its own, the word speaks for a short word before it too.
    const bool strong = words_.isRealWordInLayout(lettersOf(convertedCore.toLower()), best, true);
    const QString shown = decision.textAction.replacement().value_or(QString());
    return flip(parts, src, best, erase, decision, decision_->textBefore(e.typedTail, shown, src, best, strong));
}

bool LayoutLiveCorrection::flip(const WordParts& parts, const QString& src, const QString& best, int erase,
                                const ManualInputDecisionV1& decision,
                                const std::optional<std::pair<QString, QString>>& before) {
    LayoutSwitcher& e = engine_;
    const QString word = decision.textAction.replacement().value_or(QString());
    const QString r = before ? before->second + word : word;
    const QString original = (before ? before->first : QString()) + parts.prefix + parts.core + parts.suffix;
    if (before) erase += charCount(before->first);
    const QUuid id = QUuid::createUuid();
    const std::optional<QString> previousSourceID = e.observedSourceID();
    const bool sink = bool(e.correctionSink);

    LayoutCorrectionApply::SourceSelection selection = apply_.selectSource(decision.sourceAction, id);
    // The arbiter keeps the source for what follows the word (one word does not make a change
    // of language). The rest of this word still comes on the target's keys, and the source is
    // selected back at its end: a letter the bridge converts is first erased from the field,
    // where it flickers and a terminal's line sees it go.
    bool wordLong = false;
    const auto blocked = [&](const char* why) { return decision.reasonCodes.contains(QLatin1String(why)); };
    if (!sink && decision.sourceAction.kind == ManualInputSourceActionV1::Kind::none &&
        (blocked("source.blocked.unconfirmed_transition") || blocked("source.blocked.edit_mode"))) {
        const std::optional<QString> target = ManualInputSourceProfileV1::sourceID(best);
        if (target && previousSourceID && *previousSourceID != *target) {
            selection = apply_.selectSource(ManualInputSourceActionV1::selectExact(*target), id, QString());
            wordLong = selection.accepted;
            if (wordLong) e.sourceBackAfterWord = previousSourceID;
        }
    }
    const bool accepted = selection.accepted;
    // Without an accepted selection the rest of the word is converted key by key.
    const bool bridge = !accepted || e.rules().ruleTailBridgeAlways;
    const quint64 dropsBefore = KeyDrops::count();
    if (!sink) {
        e.parts().deliver(erase, r, LayoutSwitcher::UndoTransport::keys);
        MonthlyStats::noteLayoutCorrection();
    }
    if (bridge) {
        e.liveActive = true;
        e.liveLayout = best;
        e.liveLastActivityAt = Clock::shared().nowUtc();
        e.armWatchdog();
    }
    if (sink) {
        LayoutSwitcher::CorrectionEvent event;
        event.word = original;
        event.converted = r;
        event.layout = best;
        event.nativeOK = decision.sourceAction.kind != ManualInputSourceActionV1::Kind::none;
        event.switched = accepted;
        event.kind = LayoutSwitcher::CorrectionKind::layout;
        event.reasonCodes = decision.reasonCodes;
        e.correctionSink(event);
    }
    e.setBuf(word);
    if (before) {
        // The word before, as the line now shows it (its blank stays).
        const QString was = before->first.chopped(1), now = before->second.chopped(1);
        e.typedTail.retype(was, now);
        if (was.back().isLetter()) e.setPrevWord(now.toLower());
    }
    e.liveFlippedWord = true;
    e.liveFlipConversionID = id;
    e.liveFlipTarget = best;
    const QString app = gates_.frontAppName();

    LayoutSwitcher::PendingCorrection record;
    record.id = id;
    record.original = original;
    record.converted = r;
    record.from = ManualInputSourceProfileV1::language(previousSourceID).value_or(src);
    record.previousSourceID = previousSourceID;
    record.targetSourceID = selection.target;
    record.didSwitch = selection.didSwitch;
    record.kind = LayoutSwitcher::CorrectionKind::layout;
    record.phase = LayoutSwitcher::Phase::live;
    record.frontApp = app;
    record.keyAt = engine_.keyTime();
    e.lastCorrection = record;

    const QString line = QStringLiteral("layout: LIVE-флип ") + priv(original) + QStringLiteral(" -> ") + priv(r) +
                         QStringLiteral(" (") + best + QStringLiteral(", ") +
                         (wordLong ? QStringLiteral("TIS на время слова")
                                   : accepted ? QStringLiteral("TIS запланирован") : QStringLiteral("TIS запрещён, Unicode-мост")) +
                         QStringLiteral(", ") + decision.reasonCodes.join(QLatin1Char(',')) + QStringLiteral(", ") + app +
                         QStringLiteral(")");
    if (sink) {
        logLine(line);
    } else {
        // Said once its keys are through: keys the poster gave up on (a Return overtook them
        // while they waited for a key the person held) never reached the field.
        std::weak_ptr<bool> alive = alive_;
        KeyEventPoster::shared().afterLanding([this, alive, dropsBefore, line, id, original, r, app] {
            auto token = alive.lock();
            if (!token || !*token) return;
            if (KeyDrops::count() != dropsBefore) {
                apply_.noteDropped(id, original, r, std::nullopt, app);
                return;
            }
            logLine(line);
            apply_.auditCorrectionDelivery(r, app);
        });
    }
    LayoutFlipProbe::start(e, charCount(r));
    return true;
}

bool LayoutLiveCorrection::liveType(const QString& ch) {
    LayoutSwitcher& e = engine_;
    const bool sink = bool(e.correctionSink);
    e.liveLastActivityAt = Clock::shared().nowUtc();
    const LayoutRules& rules = e.rules();
    std::optional<QString> truth;
    if (rules.ruleBridgeKeyTruth || rules.ruleTruthFromKeys) truth = e.lastKeyTruth;
    const std::optional<QString> byLetter = decision_->sourceLayout(ch);
    const QString from = LayoutKeyTruth::bridgeSource(truth, byLetter, e.liveLayout);
    const QString out = LayoutMaps::convert(ch, from, e.liveLayout).value_or(ch);

    const bool chIsLetter = startsWithLetter(ch);
    bool useConverted = chIsLetter;
    if (!useConverted && !out.isEmpty()) {
        const char32_t first = firstCodePoint(out);
        useConverted = QChar::isLetter(first) || first == U',' || first == U'.';
    }
    if (!useConverted && e.liveLayout == QLatin1String("en") && out == QLatin1String("@") && ch != QLatin1String("@"))
        useConverted = true;
    if (!useConverted && rules.mirrorPunctOn() && !chIsLetter && charCount(out) == 1 && !startsWithLetter(out) && out != ch &&
        (rules.mirrorPunctAll() || ch.size() != 1 || !WordClasses::punctAll().contains(ch[0])))
        useConverted = true;

    if (useConverted && !e.buf.isEmpty()) {
        QString next = e.buf;
        if (next.endsWith(ch)) next.chop(ch.size());
        e.setBuf(next + out);
    }
    if (sink) return true;
    // A key that already gives what the word wants (a letter that came in the word's layout
    // because the switch reached the server while the word was typed, a digit) goes on as it
    // is: erased and typed again, it flickers on a terminal's line and costs a round of keys
    // for nothing.
    const QString sent = useConverted ? out : ch;
    if (sent == ch) return false;
    e.parts().sendUnicode(sent, TextWriteOrigin::layout);
    return true;
}

bool LayoutLiveCorrection::undoLiveOnCodeChar(const QString& ch) {
    LayoutSwitcher& e = engine_;
    if (!e.rules().ruleCodeUndo || !holdsCodeCharacter(ch)) return false;
    if (charCount(e.liveRaw) <= 1) return false;
    const bool sink = bool(e.correctionSink);
    if (!sink) e.parts().deliver(charCount(e.buf) - 1, e.liveRaw, LayoutSwitcher::UndoTransport::keys);
    QString shown = e.buf;
    if (shown.endsWith(ch)) shown.chop(ch.size());
    logLine(QStringLiteral("layout: LIVE-откат ") + priv(shown) + QStringLiteral(" -> ") + priv(e.liveRaw) +
            QStringLiteral(" (улика кода «") + ch + QStringLiteral("»)"));
    e.setBuf(e.liveRaw);
    e.liveActive = false;
    e.liveRetypeVeto = true;
    e.liveFlippedWord = false;
    return true;
}

bool LayoutLiveCorrection::endLiveWord(QChar boundary) {
    if (!undoLiveOnDictEvidence() && !readLastKeyAsSign()) return false;
    // The boundary's key has reached the application before the word's keys: it is erased
    // with the word and typed after it.
    if (!engine_.correctionSink) apply_.typeBoundary(boundary);
    return true;
}

bool LayoutLiveCorrection::readLastKeyAsSign() {
    LayoutSwitcher& e = engine_;
    if (!e.liveFlippedWord || e.liveFlipTarget != QLatin1String("ru")) return false;
    const WordParts parts = split(e.buf);
    if (!parts.suffix.isEmpty() || charCount(parts.core) < 2) return false;
    const QString last = parts.core.right(parts.core.back().isLowSurrogate() ? 2 : 1);
    const std::optional<QString> key = LayoutMaps::convert(last, QStringLiteral("ru"), QStringLiteral("en"));
    if (!key || (*key != QLatin1String(".") && *key != QLatin1String(","))) return false;
    const QString stop = parts.core.chopped(last.size());
    if (!decision_->shape().signLikelierThanLetter(stop, parts.core, QStringLiteral("en"))) return false;
    const QString now = parts.prefix + stop + *key;
    if (!e.correctionSink) {
        e.parts().deliver(1, *key, LayoutSwitcher::UndoTransport::keys);
    } else {
        LayoutSwitcher::CorrectionEvent event;
        event.word = e.buf;
        event.converted = now;
        event.layout = e.liveFlipTarget;
        e.correctionSink(event);
    }
    logLine(QStringLiteral("layout: LIVE-знак ") + priv(e.buf) + QStringLiteral(" -> ") + priv(now) +
            QStringLiteral(" («") + *key + QStringLiteral("» читаю знаком: вероятнее, чем «") + last + QStringLiteral("»)"));
    e.setBuf(now);
    return true;
}

bool LayoutLiveCorrection::undoLiveOnDictEvidence() {
    LayoutSwitcher& e = engine_;
    if (!e.rules().ruleLiveDictRevert || !e.liveFlippedWord || e.buf.isEmpty() || e.liveFlipTarget.isEmpty()) return false;
    const bool sink = bool(e.correctionSink);
    const QString target = e.liveFlipTarget;
    const QString other = target == QLatin1String("ru") ? QStringLiteral("en") : QStringLiteral("ru");
    const std::optional<QString> typed = LayoutMaps::convert(e.buf, target, other);
    if (!typed) return false;
    const WordParts parts = split(*typed);
    if (parts.core.isEmpty()) return false;
    if (!words_.isRealWordInLayout(parts.core.toLower(), other, true)) return false;
    const std::optional<QString> back = LayoutMaps::convert(parts.core, other, target);
    if (!back) return false;
    // Both readings are words: the flip stays.
    if (allLetters(*back) && words_.isRealWordInLayout(back->toLower(), target, true)) return false;

    if (!sink) {
        e.parts().deliver(charCount(e.buf), *typed, LayoutSwitcher::UndoTransport::keys);
    } else {
        LayoutSwitcher::CorrectionEvent event;
        event.word = e.buf;
        event.converted = *typed;
        event.layout = other;
        e.correctionSink(event);
    }
    logLine(QStringLiteral("layout: LIVE-откат ") + priv(e.buf) + QStringLiteral(" -> ") +
            priv(parts.prefix + parts.core + parts.suffix) + QStringLiteral(" (улика словаря)"));
    e.setBuf(*typed);
    e.liveActive = false;
    e.liveFlippedWord = false;
    return true;
}

}  // namespace murmelo
