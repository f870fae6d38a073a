// The diarisation tool of the meeting transcriber:
//
//   murmelo-diarize process WAV --mode offline --threshold T --output JSON
//
// It splits the speech of a WAV file into speakers with sherpa-onnx's offline speaker
// diarisation (pyannote segmentation, a speaker-embedding model and clustering, T being the
// clustering's distance threshold), and writes
//
//   {"segments":[{"startTimeSeconds":S,"endTimeSeconds":E,"speakerId":"N","embedding":[...]}]}
//
// Each segment carries its speaker's voice embedding from the same embedding model: the mean
// of the embeddings of the speaker's longest segments, so that the same voice gives nearly the
// same embedding in every meeting. A speaker whose segments are all too short for the model has
// none. The models are read from DiarizeModels::folder(); the library is the one the program's
// transducer recogniser loads (MURMELO_SHERPA_LIBRARY names another, for tests). Exit statuses:
// DiarizeModels::EXIT_*; every failure says why on standard error.
#include "dictation/SherpaEngine.h"
#include "diarize/SherpaDiarizationApi.h"
#include "meetings/DiarizeModels.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <unistd.h>
#include <dlfcn.h>
#include <vector>

using namespace murmelo;

namespace {

const char* kProgram = "murmelo-diarize";
// The most speech per speaker that its voice embedding is taken from.
constexpr double EMBEDDING_SECONDS_PER_SPEAKER = 120.0;

[[noreturn]] void fail(int status, const QString& why) {
    std::fprintf(stderr, "%s: %s\n", kProgram, qPrintable(why));
    std::exit(status);
}

struct Arguments {
    QString wav;
    QString output;
    float threshold = 0.8f;
};

Arguments parse(const QStringList& args) {
    const QString usage = QStringLiteral("usage: process WAV --mode offline --threshold T --output JSON");
    if (args.size() == 2 && (args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h"))) {
        std::printf("usage: %s process WAV --mode offline --threshold T --output JSON\n"
                    "Splits the speech of a 16-bit PCM WAV file into speakers and writes the segments as JSON.\n"
                    "The program murmelo starts it after a meeting; the voice models are read from\n"
                    "%s (MURMELO_DIARIZE_MODELS names another folder).\n",
                    kProgram, qPrintable(DiarizeModels::folder()));
        std::exit(0);
    }
    if (args.size() < 3 || args[1] != QLatin1String("process")) fail(DiarizeModels::EXIT_USAGE, usage);
    Arguments a;
    a.wav = args[2];
    for (int i = 3; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) fail(DiarizeModels::EXIT_USAGE, args[i] + QStringLiteral(" needs a value; ") + usage);
        const QString& option = args[i];
        const QString& value = args[i + 1];
        if (option == QLatin1String("--mode")) {
            if (value != QLatin1String("offline")) fail(DiarizeModels::EXIT_USAGE, QStringLiteral("only --mode offline exists"));
        } else if (option == QLatin1String("--threshold")) {
            bool ok = false;
            a.threshold = value.toFloat(&ok);
            if (!ok || !std::isfinite(a.threshold) || a.threshold <= 0)
                fail(DiarizeModels::EXIT_USAGE, QStringLiteral("--threshold must be a positive number"));
        } else if (option == QLatin1String("--output")) {
            a.output = value;
        } else {
            fail(DiarizeModels::EXIT_USAGE, QStringLiteral("unknown option ") + option + QStringLiteral("; ") + usage);
        }
    }
    if (a.output.isEmpty()) fail(DiarizeModels::EXIT_USAGE, QStringLiteral("--output is missing; ") + usage);
    return a;
}

// The library's entry points the tool calls.
struct Engine {
    sherpa::CreateDiarizationFn createDiarization;
    sherpa::DestroyDiarizationFn destroyDiarization;
    sherpa::DiarizationSampleRateFn sampleRate;
    sherpa::DiarizationProcessFn process;
    sherpa::ResultSegmentCountFn segmentCount;
    sherpa::ResultSortByStartFn sortByStart;
    sherpa::DestroySegmentsFn destroySegments;
    sherpa::DestroyResultFn destroyResult;
    sherpa::CreateExtractorFn createExtractor;
    sherpa::DestroyExtractorFn destroyExtractor;
    sherpa::ExtractorDimFn dim;
    sherpa::ExtractorCreateStreamFn createStream;
    sherpa::StreamAcceptWaveformFn acceptWaveform;
    sherpa::StreamInputFinishedFn inputFinished;
    sherpa::DestroyStreamFn destroyStream;
    sherpa::ExtractorIsReadyFn isReady;
    sherpa::ExtractorComputeFn compute;
    sherpa::DestroyEmbeddingFn destroyEmbedding;
};

Engine openEngine() {
    const QString named = qEnvironmentVariable("MURMELO_SHERPA_LIBRARY");
    const QStringList candidates = named.isEmpty() ? SherpaRuntime::defaultCandidates() : QStringList{named};
    void* library = nullptr;
    QString lastError;
    for (const QString& candidate : candidates) {
        library = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (library) break;
        if (const char* e = dlerror()) lastError = QString::fromLocal8Bit(e);
    }
    if (!library) fail(DiarizeModels::EXIT_NO_ENGINE, QStringLiteral("the sherpa-onnx library cannot be opened: ") + lastError);
    auto resolve = [library](const char* name) {
        void* fn = dlsym(library, name);
        if (!fn) fail(DiarizeModels::EXIT_NO_ENGINE, QStringLiteral("the sherpa-onnx library lacks ") + QLatin1String(name));
        return fn;
    };
    Engine e;
    e.createDiarization = reinterpret_cast<sherpa::CreateDiarizationFn>(resolve("SherpaOnnxCreateOfflineSpeakerDiarization"));
    e.destroyDiarization = reinterpret_cast<sherpa::DestroyDiarizationFn>(resolve("SherpaOnnxDestroyOfflineSpeakerDiarization"));
    e.sampleRate = reinterpret_cast<sherpa::DiarizationSampleRateFn>(resolve("SherpaOnnxOfflineSpeakerDiarizationGetSampleRate"));
    e.process = reinterpret_cast<sherpa::DiarizationProcessFn>(resolve("SherpaOnnxOfflineSpeakerDiarizationProcess"));
    e.segmentCount =
        reinterpret_cast<sherpa::ResultSegmentCountFn>(resolve("SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments"));
    e.sortByStart =
        reinterpret_cast<sherpa::ResultSortByStartFn>(resolve("SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime"));
    e.destroySegments =
        reinterpret_cast<sherpa::DestroySegmentsFn>(resolve("SherpaOnnxOfflineSpeakerDiarizationDestroySegment"));
    e.destroyResult = reinterpret_cast<sherpa::DestroyResultFn>(resolve("SherpaOnnxOfflineSpeakerDiarizationDestroyResult"));
    e.createExtractor = reinterpret_cast<sherpa::CreateExtractorFn>(resolve("SherpaOnnxCreateSpeakerEmbeddingExtractor"));
    e.destroyExtractor = reinterpret_cast<sherpa::DestroyExtractorFn>(resolve("SherpaOnnxDestroySpeakerEmbeddingExtractor"));
    e.dim = reinterpret_cast<sherpa::ExtractorDimFn>(resolve("SherpaOnnxSpeakerEmbeddingExtractorDim"));
    e.createStream = reinterpret_cast<sherpa::ExtractorCreateStreamFn>(resolve("SherpaOnnxSpeakerEmbeddingExtractorCreateStream"));
    e.acceptWaveform = reinterpret_cast<sherpa::StreamAcceptWaveformFn>(resolve("SherpaOnnxOnlineStreamAcceptWaveform"));
    e.inputFinished = reinterpret_cast<sherpa::StreamInputFinishedFn>(resolve("SherpaOnnxOnlineStreamInputFinished"));
    e.destroyStream = reinterpret_cast<sherpa::DestroyStreamFn>(resolve("SherpaOnnxDestroyOnlineStream"));
    e.isReady = reinterpret_cast<sherpa::ExtractorIsReadyFn>(resolve("SherpaOnnxSpeakerEmbeddingExtractorIsReady"));
    e.compute = reinterpret_cast<sherpa::ExtractorComputeFn>(resolve("SherpaOnnxSpeakerEmbeddingExtractorComputeEmbedding"));
    e.destroyEmbedding =
        reinterpret_cast<sherpa::DestroyEmbeddingFn>(resolve("SherpaOnnxSpeakerEmbeddingExtractorDestroyEmbedding"));
    return e;
}

// Mono float samples at the engine's rate (channels averaged, the rate changed by linear
// interpolation when the file has another).
std::vector<float> readAudio(const QString& path, int rate) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) fail(DiarizeModels::EXIT_BAD_AUDIO, path + QStringLiteral(": ") + f.errorString());
    const std::optional<PcmSamples> pcm = SherpaEngine::pcmSamples(f.readAll());
    if (!pcm) fail(DiarizeModels::EXIT_BAD_AUDIO, path + QStringLiteral(": not a 16-bit PCM WAV file with audio"));
    if (pcm->sampleRate == rate) return pcm->samples;
    const double step = double(pcm->sampleRate) / double(rate);
    const size_t n = size_t(double(pcm->samples.size()) / step);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double at = double(i) * step;
        const size_t j = size_t(at);
        const double frac = at - double(j);
        const float a = pcm->samples[j], b = pcm->samples[std::min(j + 1, pcm->samples.size() - 1)];
        out[i] = float(a + (b - a) * frac);
    }
    return out;
}

struct Segment {
    double start;
    double end;
    int speaker;
};

// The speaker's voice embedding: the mean of the unit embeddings of its longest segments (up to
// EMBEDDING_SECONDS_PER_SPEAKER), itself scaled to unit length; empty when none was long enough.
std::vector<double> speakerEmbedding(const Engine& e, const void* extractor, std::vector<Segment> segments,
                                     const std::vector<float>& samples, int rate) {
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment& a, const Segment& b) { return a.end - a.start > b.end - b.start; });
    std::vector<double> sum;
    double used = 0;
    for (const Segment& s : segments) {
        if (used >= EMBEDDING_SECONDS_PER_SPEAKER) break;
        const size_t from = std::min(samples.size(), size_t(std::max(0.0, s.start) * rate));
        const size_t to = std::min(samples.size(), size_t(std::max(0.0, s.end) * rate));
        if (to <= from) continue;
        const void* stream = e.createStream(extractor);
        if (!stream) continue;
        e.acceptWaveform(stream, rate, samples.data() + from, int32_t(to - from));
        e.inputFinished(stream);
        if (e.isReady(extractor, stream)) {
            if (const float* v = e.compute(extractor, stream)) {
                const int dim = e.dim(extractor);
                double norm = 0;
                for (int i = 0; i < dim; ++i) norm += double(v[i]) * double(v[i]);
                norm = std::sqrt(norm);
                if (norm > 0) {
                    sum.resize(size_t(dim), 0.0);
                    for (int i = 0; i < dim; ++i) sum[size_t(i)] += double(v[i]) / norm;
                    used += s.end - s.start;
                }
                e.destroyEmbedding(v);
            }
        }
        e.destroyStream(stream);
    }
    double norm = 0;
    for (double v : sum) norm += v * v;
    norm = std::sqrt(norm);
    if (norm > 0)
        for (double& v : sum) v /= norm;
    return sum;
}

// A damaged model (a download cut short, a disk error) is met deep inside the engine, which
// throws through its C functions or aborts: either is told as the models not loading.
const char* g_loading = nullptr;

void abortedWhileLoading(int) {
    if (g_loading) {
        [[maybe_unused]] const ssize_t n = ::write(2, g_loading, std::strlen(g_loading));
        ::_exit(DiarizeModels::EXIT_ENGINE_FAILED);
    }
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

const void* loadModels(const Engine& e, const sherpa::DiarizationConfig& config) {
    const QString damaged = QStringLiteral("the models could not be loaded (damaged? download the voice models again)");
    static const QByteArray line = QByteArray(kProgram) + ": " + damaged.toLocal8Bit() + '\n';
    g_loading = line.constData();
    std::signal(SIGABRT, abortedWhileLoading);
    const void* diarization = nullptr;
    try {
        diarization = e.createDiarization(&config);
    } catch (const std::exception& error) {
        fail(DiarizeModels::EXIT_ENGINE_FAILED, damaged + QStringLiteral(": ") + QString::fromLocal8Bit(error.what()));
    } catch (...) {
        fail(DiarizeModels::EXIT_ENGINE_FAILED, damaged);
    }
    g_loading = nullptr;
    std::signal(SIGABRT, SIG_DFL);
    if (!diarization) fail(DiarizeModels::EXIT_ENGINE_FAILED, QStringLiteral("the models could not be loaded"));
    return diarization;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Arguments args = parse(app.arguments());

    const QString segmentation = DiarizeModels::segmentationPath();
    const QString embedding = DiarizeModels::embeddingPath();
    for (const QString& model : {segmentation, embedding}) {
        if (!QFileInfo(model).isFile())
            fail(DiarizeModels::EXIT_NO_MODELS, QStringLiteral("the model ") + model +
                                                     QStringLiteral(" is missing; download the voice models first"));
        // The engine aborts the process on an empty model file (an interrupted download leaves
        // one): say which file it is instead.
        if (QFileInfo(model).size() == 0)
            fail(DiarizeModels::EXIT_NO_MODELS, QStringLiteral("the model ") + model +
                                                     QStringLiteral(" is empty; download the voice models again"));
    }

    const Engine e = openEngine();
    const QByteArray segmentationPath = QFile::encodeName(segmentation);
    const QByteArray embeddingPath = QFile::encodeName(embedding);
    // One core: the tool runs beside the transcription, which has the others.
    sherpa::DiarizationConfig config{};
    config.segmentation.pyannote.model = segmentationPath.constData();
    config.segmentation.numThreads = 1;
    config.segmentation.provider = "cpu";
    config.embedding.model = embeddingPath.constData();
    config.embedding.numThreads = 1;
    config.embedding.provider = "cpu";
    config.clustering.numClusters = 0;
    config.clustering.threshold = args.threshold;
    config.minDurationOn = 0.3f;
    config.minDurationOff = 0.5f;
    const void* diarization = loadModels(e, config);
    const int rate = e.sampleRate(diarization);
    if (rate <= 0) fail(DiarizeModels::EXIT_ENGINE_FAILED, QStringLiteral("the engine reports no sample rate"));

    const std::vector<float> samples = readAudio(args.wav, rate);
    if (samples.size() > size_t(INT32_MAX)) fail(DiarizeModels::EXIT_BAD_AUDIO, QStringLiteral("the audio is too long"));
    const void* result = e.process(diarization, samples.data(), int32_t(samples.size()));
    if (!result) fail(DiarizeModels::EXIT_ENGINE_FAILED, QStringLiteral("the diarisation failed"));
    std::vector<Segment> segments;
    const int count = e.segmentCount(result);
    if (count > 0) {
        const sherpa::DiarizationSegment* sorted = e.sortByStart(result);
        for (int i = 0; sorted && i < count; ++i) segments.push_back({sorted[i].start, sorted[i].end, sorted[i].speaker});
        if (sorted) e.destroySegments(sorted);
    }
    e.destroyResult(result);
    e.destroyDiarization(diarization);

    QMap<int, std::vector<double>> voices;
    if (!segments.empty()) {
        const void* extractor = nullptr;
        try {
            extractor = e.createExtractor(&config.embedding);
        } catch (const std::exception& error) {
            fail(DiarizeModels::EXIT_ENGINE_FAILED, QStringLiteral("the embedding model could not be loaded (") +
                                                        QString::fromLocal8Bit(error.what()) + QStringLiteral(")"));
        } catch (...) {
            fail(DiarizeModels::EXIT_ENGINE_FAILED, QStringLiteral("the embedding model could not be loaded"));
        }
        if (!extractor) fail(DiarizeModels::EXIT_ENGINE_FAILED, QStringLiteral("the embedding model could not be loaded"));
        QMap<int, std::vector<Segment>> bySpeaker;
        for (const Segment& s : segments) bySpeaker[s.speaker].push_back(s);
        for (auto it = bySpeaker.cbegin(); it != bySpeaker.cend(); ++it)
            voices.insert(it.key(), speakerEmbedding(e, extractor, it.value(), samples, rate));
        e.destroyExtractor(extractor);
    }

    QJsonArray out;
    for (const Segment& s : segments) {
        QJsonObject o{{"startTimeSeconds", s.start}, {"endTimeSeconds", s.end}, {"speakerId", QString::number(s.speaker)}};
        const std::vector<double>& v = voices[s.speaker];
        if (!v.empty()) {
            QJsonArray values;
            for (double x : v) values.append(x);
            o.insert("embedding", values);
        }
        out.append(o);
    }
    QSaveFile file(args.output);
    const QByteArray json = QJsonDocument(QJsonObject{{"segments", out}}).toJson(QJsonDocument::Compact);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        fail(DiarizeModels::EXIT_OUTPUT_FAILED, args.output + QStringLiteral(": ") + file.errorString());
    return 0;
}
