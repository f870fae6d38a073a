#include "dictation/AudioRoute.h"

#include "base/Localization.h"
#include "base/Log.h"
#include "platform/AudioInput.h"

namespace murmelo::AudioRoute {
namespace {

bool listening = false;

}  // namespace

QString currentInputName() {
    const auto device = AudioInput::shared().defaultInputDevice();
    if (!device && AudioInput::shared().soundServerMissing())
        return L(QStringLiteral("audio.noSoundServer"), QStringLiteral("нет звукового сервера (PulseAudio/PipeWire)"));
    if (!device) return L(QStringLiteral("audio.noDevice"), QStringLiteral("нет устройства"));
    if (device->name) return *device->name;
    return L(QStringLiteral("audio.deviceNumber"), QStringLiteral("устройство %1$@"), {QString::number(device->id)});
}

void startListening(std::function<void()> onChange) {
    if (listening) return;
    listening = true;
    const int status = AudioInput::shared().addDefaultInputListener([onChange = std::move(onChange)] {
        logLine(QStringLiteral("аудио: устройство ввода сменилось → ") + currentInputName() +
                QStringLiteral(", пересобираю рекордер"));
        if (onChange) onChange();
    });
    if (status != 0) {
        listening = false;
        if (AudioInput::shared().soundServerMissing()) {
            // Said once: it is asked again only when its socket appears, or seldom.
            logLine(QStringLiteral("аудио: звукового сервера нет (PulseAudio/PipeWire не запущен) — микрофона не будет, "
                                   "пока он не запустится; пробую снова, лишь когда появится его сокет (и не чаще раза в минуту)"));
            return;
        }
        logLine(QStringLiteral("аудио: не удалось подписаться на смену устройства ввода (") + QString::number(status) +
                QStringLiteral(")"));
        return;
    }
    logLine(QStringLiteral("аудио: слушаю смену устройства ввода, сейчас — ") + currentInputName());
}

void resetForTesting() { listening = false; }

}  // namespace murmelo::AudioRoute
