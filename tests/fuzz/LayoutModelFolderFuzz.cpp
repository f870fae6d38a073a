// The layout switcher's model folder as the reader takes it in: the calibration threshold file
// and a layout's model file, each with the input (cut in two at its first line feed).
#include "FuzzSupport.h"
#include "layout/LayoutModelFiles.h"

#include <cmath>

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString dir = fuzz::root() + "/layout-models";
    const QByteArray bytes = fuzz::bytes(data, size);
    const qsizetype cut = bytes.indexOf('\n');
    fuzz::writeFile(dir + "/threshold.json", cut < 0 ? bytes : bytes.left(cut));
    fuzz::writeFile(dir + "/en.json", cut < 0 ? bytes : bytes.mid(cut + 1));
    const LayoutModelFiles files = LayoutModelFiles::read(dir, {QStringLiteral("en"), QStringLiteral("ru")});
    if (!std::isfinite(files.calibration) || files.calibration < 0 || files.calibration > 1) std::abort();
    // ru has no file: no model and no fault for it.
    if (files.models.count(QStringLiteral("ru")) || files.faults.size() > 1) std::abort();
    for (const auto& [code, model] : files.models) (void)model.score(QStringLiteral("ghbdtn"));
    return 0;
}
