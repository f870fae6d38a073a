#pragma once
#include "layout/LayoutBoundaryDecision.h"
#include "layout/LayoutCorrectionApply.h"
#include "layout/LayoutGates.h"
#include "layout/LayoutSwitcher.h"

#include <QSet>

namespace murmelo {

// Flips a word into the other layout while it is still being typed, once a few letters make
// the wrong layout certain; types the rest of the word itself while the system source has
// not followed (the live bridge); takes the flip back when a code character follows or the
// typed reading turns out to be a real word at the word's end. Main thread only; every call
// answers at once whether the key is swallowed.
class LayoutLiveCorrection {
public:
    // The scoring and lexicon answers live correction needs.
    class Words {
    public:
        virtual ~Words() = default;
        virtual std::optional<WordAnalysis> analyze(const QString& core, const QString& src) = 0;
        virtual bool isRealWordInLayout(const QString& word, const QString& layout, bool caseVariant) = 0;
        virtual bool isRealShortWordCurated(const QString& word, const QString& layout, bool caseVariant) = 0;
        virtual bool livePrefixVeto(const QString& word, const QString& layout) = 0;
        virtual bool liveStemVeto(const QString& word, const QString& layout) = 0;
    };
    // The program's: the word decision's scoring and its word checks.
    class DecisionWords final : public Words {
    public:
        explicit DecisionWords(LayoutBoundaryDecision& decision) : decision_(decision) {}
        std::optional<WordAnalysis> analyze(const QString& core, const QString& src) override;
        bool isRealWordInLayout(const QString& word, const QString& layout, bool caseVariant) override;
        bool isRealShortWordCurated(const QString& word, const QString& layout, bool caseVariant) override;
        bool livePrefixVeto(const QString& word, const QString& layout) override;
        bool liveStemVeto(const QString& word, const QString& layout) override;

    private:
        LayoutBoundaryDecision& decision_;
    };

    static constexpr int liveShortWordLen = LayoutRules::liveShortWordLen;

    LayoutLiveCorrection(LayoutSwitcher& engine, LayoutAppGates& gates, LayoutCorrectionApply& apply,
                         std::shared_ptr<LayoutBoundaryDecision> decision, Words& words);
    ~LayoutLiveCorrection();

    // True: the word was flipped and the key is swallowed.
    bool tryStartLive();
    bool liveType(const QString& ch);
    bool undoLiveOnCodeChar(const QString& ch);
    // The flipped word's end at `boundary`. True when the word was typed again and the
    // boundary after it: the boundary's key is swallowed, as after a correction at a word's end.
    bool endLiveWord(QChar boundary);

private:
    bool undoLiveOnDictEvidence();
    // A Russian word's last letter that came from the English full stop's or comma's key is
    // that sign where the word without it reads likelier («семьею» is «семье.»), as at the end
    // of a word converted whole.
    bool readLastKeyAsSign();
    WordParts split(const QString& word) const;
    // `before`: the text before the word retyped with it (LayoutBoundaryDecision::textBefore).
    bool flip(const WordParts& parts, const QString& src, const QString& best, int erase,
              const ManualInputDecisionV1& decision, const std::optional<std::pair<QString, QString>>& before);

    LayoutSwitcher& engine_;
    LayoutAppGates& gates_;
    LayoutCorrectionApply& apply_;
    std::shared_ptr<LayoutBoundaryDecision> decision_;
    Words& words_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace murmelo
