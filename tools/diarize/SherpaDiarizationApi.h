#pragma once
// The few records and entry points of the sherpa-onnx C library that the diarisation tool
// calls, written from the library's published interface (the npm package carries the library
// but no header). The records are laid out as in version 1.13.8, the one scripts/setup
// installs: its segmentation, clustering and segment records are larger than in earlier
// versions. The library is opened at run time, so only the function types are declared.
#include <cstdint>

namespace murmelo::sherpa {

struct SegmentationPyannoteConfig {
    const char* model;
    float windowShiftRatio;  // 0: the library's default
};
struct SegmentationConfig {
    SegmentationPyannoteConfig pyannote;
    int32_t numThreads;
    int32_t debug;
    const char* provider;
};
struct EmbeddingExtractorConfig {
    const char* model;
    int32_t numThreads;
    int32_t debug;
    const char* provider;
};
struct ClusteringConfig {
    int32_t numClusters;  // above 0: that many speakers, and the threshold is not used
    float threshold;      // distance: the larger, the fewer speakers
    int32_t computeConfidence;
};
struct DiarizationConfig {
    SegmentationConfig segmentation;
    EmbeddingExtractorConfig embedding;
    ClusteringConfig clustering;
    float minDurationOn;   // shorter segments are dropped
    float minDurationOff;  // shorter gaps within one speaker are closed
};
struct DiarizationSegment {
    float start;
    float end;
    int32_t speaker;
    float confidence;
};

using CreateDiarizationFn = const void* (*)(const DiarizationConfig*);
using DestroyDiarizationFn = void (*)(const void*);
using DiarizationSampleRateFn = int32_t (*)(const void*);
using DiarizationProcessFn = const void* (*)(const void*, const float*, int32_t);
using ResultSegmentCountFn = int32_t (*)(const void*);
using ResultSortByStartFn = const DiarizationSegment* (*)(const void*);
using DestroySegmentsFn = void (*)(const DiarizationSegment*);
using DestroyResultFn = void (*)(const void*);

using CreateExtractorFn = const void* (*)(const EmbeddingExtractorConfig*);
using DestroyExtractorFn = void (*)(const void*);
using ExtractorDimFn = int32_t (*)(const void*);
using ExtractorCreateStreamFn = const void* (*)(const void*);
using StreamAcceptWaveformFn = void (*)(const void*, int32_t, const float*, int32_t);
using StreamInputFinishedFn = void (*)(const void*);
using DestroyStreamFn = void (*)(const void*);
using ExtractorIsReadyFn = int32_t (*)(const void*, const void*);
using ExtractorComputeFn = const float* (*)(const void*, const void*);
using DestroyEmbeddingFn = void (*)(const float*);

}  // namespace murmelo::sherpa
