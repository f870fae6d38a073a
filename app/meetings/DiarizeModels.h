#pragma once
#include <QDir>
#include <QString>

namespace murmelo {

// The diarisation tool shipped beside the program and the models it reads: where both sides
// find them, and how the tool says what went wrong.
namespace DiarizeModels {

inline constexpr const char* TOOL_NAME = "murmelo-diarize";
// A folder that holds the two model files in place of the standard one (tests, demos).
inline constexpr const char* FOLDER_ENVIRONMENT_KEY = "MURMELO_DIARIZE_MODELS";
// The speech segmentation model (pyannote segmentation 3.0) and the speaker-embedding model.
inline constexpr const char* SEGMENTATION_FILE = "pyannote-segmentation-3-0.onnx";
inline constexpr const char* EMBEDDING_FILE = "wespeaker_en_voxceleb_CAM++.onnx";

// The tool's exit statuses besides 0.
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_NO_MODELS = 3;
inline constexpr int EXIT_NO_ENGINE = 4;
inline constexpr int EXIT_BAD_AUDIO = 5;
inline constexpr int EXIT_ENGINE_FAILED = 6;
inline constexpr int EXIT_OUTPUT_FAILED = 7;

// The folder the environment names, else "diarization" in the recognition models' folder.
inline QString folder() {
    const QString named = qEnvironmentVariable(FOLDER_ENVIRONMENT_KEY);
    return named.isEmpty() ? QDir::homePath() + QStringLiteral("/.whisper-models/diarization") : named;
}
inline QString segmentationPath() { return folder() + QLatin1Char('/') + QLatin1String(SEGMENTATION_FILE); }
inline QString embeddingPath() { return folder() + QLatin1Char('/') + QLatin1String(EMBEDDING_FILE); }

}  // namespace DiarizeModels
}  // namespace murmelo
