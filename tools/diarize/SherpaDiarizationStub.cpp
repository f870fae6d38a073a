// A stand-in for the diarisation functions of the sherpa-onnx library, for the diarisation
// tool's tests. It hears voices by pitch: the audio is cut into 0.5 s blocks, a block louder
// than -40 dBFS is speech, and its zero-crossing rate gives its voice (one voice per 0.05 of
// rate, so tones a few hundred hertz apart are different people). Neighbouring blocks of one
// voice form a segment. The embedding of a stretch of audio is a unit vector turned by its
// zero-crossing rate, so one voice gives the same embedding in every file.
//   - a segmentation model file whose text starts with "broken": the diarisation cannot be made;
//     with "damaged-throws" or "damaged-aborts": the engine throws or aborts, as on a damaged file;
//   - MURMELO_SHERPA_STUB_RECORD names a file that gets one line per diarisation made: the
//     clustering's cluster count and threshold and the thread counts.
#include "diarize/SherpaDiarizationApi.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace murmelo::sherpa;

namespace {

constexpr int RATE = 16000;
constexpr int BLOCK = RATE / 2;

struct Diarization {};
struct Result {
    std::vector<DiarizationSegment> segments;
};
struct Extractor {};
struct Stream {
    std::vector<float> samples;
};

bool readable(const char* path) { return path && std::ifstream(path).good(); }

double crossingRate(const float* s, size_t n) {
    if (n < 2) return 0;
    size_t crossings = 0;
    for (size_t i = 1; i < n; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
    return double(crossings) / double(n - 1);
}

double rms(const float* s, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += double(s[i]) * double(s[i]);
    return n ? std::sqrt(sum / double(n)) : 0;
}

}  // namespace

extern "C" {

const void* SherpaOnnxCreateOfflineSpeakerDiarization(const DiarizationConfig* config) {
    if (!readable(config->segmentation.pyannote.model) || !readable(config->embedding.model)) return nullptr;
    std::string head;
    std::ifstream(config->segmentation.pyannote.model) >> head;
    if (head.rfind("broken", 0) == 0) return nullptr;
    // As the engine meets a damaged file: an exception through its C functions, or an abort.
    if (head.rfind("damaged-throws", 0) == 0) throw std::runtime_error("Protobuf parsing failed");
    if (head.rfind("damaged-aborts", 0) == 0) std::abort();
    if (const char* record = std::getenv("MURMELO_SHERPA_STUB_RECORD")) {
        std::ofstream out(record, std::ios::app);
        out << "clusters " << config->clustering.numClusters << " threshold " << config->clustering.threshold
            << " threads " << config->segmentation.numThreads << ' ' << config->embedding.numThreads << '\n';
    }
    return new Diarization;
}

void SherpaOnnxDestroyOfflineSpeakerDiarization(const void* d) { delete static_cast<const Diarization*>(d); }

int32_t SherpaOnnxOfflineSpeakerDiarizationGetSampleRate(const void*) { return RATE; }

const void* SherpaOnnxOfflineSpeakerDiarizationProcess(const void*, const float* samples, int32_t n) {
    auto* result = new Result;
    int current = -1;
    for (int32_t at = 0; at + BLOCK <= n; at += BLOCK) {
        const bool speech = rms(samples + at, BLOCK) > 0.01;
        const int voice = speech ? int(crossingRate(samples + at, BLOCK) / 0.05) : -1;
        if (voice >= 0 && voice == current) {
            result->segments.back().end = float(at + BLOCK) / RATE;
        } else if (voice >= 0) {
            result->segments.push_back({float(at) / RATE, float(at + BLOCK) / RATE, voice, -2.0f});
        }
        current = voice;
    }
    return result;
}

int32_t SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments(const void* r) {
    return int32_t(static_cast<const Result*>(r)->segments.size());
}

const DiarizationSegment* SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime(const void* r) {
    const auto& segments = static_cast<const Result*>(r)->segments;
    auto* copy = new DiarizationSegment[segments.size()];
    for (size_t i = 0; i < segments.size(); ++i) copy[i] = segments[i];
    return copy;
}

void SherpaOnnxOfflineSpeakerDiarizationDestroySegment(const DiarizationSegment* s) { delete[] s; }

void SherpaOnnxOfflineSpeakerDiarizationDestroyResult(const void* r) { delete static_cast<const Result*>(r); }

const void* SherpaOnnxCreateSpeakerEmbeddingExtractor(const EmbeddingExtractorConfig* config) {
    return readable(config->model) ? new Extractor : nullptr;
}

void SherpaOnnxDestroySpeakerEmbeddingExtractor(const void* e) { delete static_cast<const Extractor*>(e); }

int32_t SherpaOnnxSpeakerEmbeddingExtractorDim(const void*) { return 3; }

const void* SherpaOnnxSpeakerEmbeddingExtractorCreateStream(const void*) { return new Stream; }

void SherpaOnnxOnlineStreamAcceptWaveform(const void* s, int32_t, const float* samples, int32_t n) {
    auto* stream = const_cast<Stream*>(static_cast<const Stream*>(s));
    stream->samples.insert(stream->samples.end(), samples, samples + n);
}

void SherpaOnnxOnlineStreamInputFinished(const void*) {}

void SherpaOnnxDestroyOnlineStream(const void* s) { delete static_cast<const Stream*>(s); }

// A second of audio is enough, as for the real models.
int32_t SherpaOnnxSpeakerEmbeddingExtractorIsReady(const void*, const void* s) {
    return static_cast<const Stream*>(s)->samples.size() >= size_t(RATE);
}

const float* SherpaOnnxSpeakerEmbeddingExtractorComputeEmbedding(const void*, const void* s) {
    const auto& samples = static_cast<const Stream*>(s)->samples;
    const double angle = crossingRate(samples.data(), samples.size()) * 20.0;
    // Unnormalised on purpose: the tool scales embeddings itself.
    return new float[3]{float(2 * std::cos(angle)), float(2 * std::sin(angle)), 0.5f};
}

void SherpaOnnxSpeakerEmbeddingExtractorDestroyEmbedding(const float* v) { delete[] v; }

}  // extern "C"
