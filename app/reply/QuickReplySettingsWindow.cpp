#include "reply/QuickReplySettingsWindow.h"

#include "ai/AIProvider.h"
#include "ai/OpenAIKeychain.h"
#include "base/Localization.h"
#include "base/Log.h"
#include "base/RTL.h"
#include "input/HotkeyDef.h"
#include "reply/CodexExecutable.h"
#include "reply/ScreenReplyCoordinator.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace murmelo {

// ---- model ----

void QuickReplySettingsModel::refresh() {
    keyField.clear();
    const bool cloud = ScreenCommandRoutes::current() == ScreenCommandRoute::currentCloud;
    routeIndex = cloud ? cloudIndex : agentIndex;
    keyControlsEnabled = cloud;
    if (cloud) routeStatus = L(QStringLiteral("quickReply.route.cloud"), QStringLiteral("Команды идут в облако OpenAI с API-ключом ниже."));
    else if (CodexExecutable::url())
        routeStatus = L(QStringLiteral("quickReply.route.codexFound"),
                        QStringLiteral("Codex найден. Ondrix использует твою авторизацию в Codex или ChatGPT."));
    else routeStatus = L(QStringLiteral("quickReply.route.codexMissing"), QStringLiteral("Codex не найден на этом Mac."));
    switch (AIProvider::keySource()) {
    case AIKeySource::personal:
        keyStatus = L(QStringLiteral("quickReply.key.status.personal"), QStringLiteral("API-ключ сохранён в macOS Keychain ✓"));
        keyTone = Tone::green;
        break;
    case AIKeySource::bundled:
        keyStatus = L(QStringLiteral("quickReply.key.status.bundled"),
                      QStringLiteral("Работает ключ, вшитый в эту сборку. Свой ключ его заменит"));
        keyTone = Tone::orange;
        break;
    case AIKeySource::none:
        keyStatus = L(QStringLiteral("quickReply.key.status.none"), QStringLiteral("API-ключ не настроен"));
        keyTone = Tone::secondary;
        // No key because the store is missing or slow: say that, and how to mend it.
        if (const auto problem = OpenAIKeychain::shared().storeProblem()) {
            keyStatus = *problem;
            keyTone = OpenAIKeychain::shared().checking() ? Tone::orange : Tone::red;
        }
        break;
    }
}

void QuickReplySettingsModel::pickRoute(int index) {
    const ScreenCommandRoute route = index == agentIndex ? ScreenCommandRoute::personalCodex : ScreenCommandRoute::currentCloud;
    ScreenCommandRoutes::setCurrent(route);
    logLine(QStringLiteral("Screen command route: ") + rawValue(route));
    refresh();
}

void QuickReplySettingsModel::save() {
    const QString key = keyField.trimmed();
    if (key.isEmpty()) {
        logLine(QStringLiteral("Quick Reply: настройки сохранены"));
        return refresh();
    }
    if (key.size() > minKeyLength && OpenAIKeychain::shared().save(key)) {
        logLine(QStringLiteral("Quick Reply: настройки сохранены"));
        return refresh();
    }
    // The typed key stays in the field for another try.
    keyStatus = OpenAIKeychain::shared().storeProblem().value_or(
        L(QStringLiteral("quickReply.key.saveFailed"), QStringLiteral("Не удалось сохранить ключ")));
    keyTone = Tone::red;
}

void QuickReplySettingsModel::removeKey() {
    OpenAIKeychain::shared().deleteKey();
    logLine(QStringLiteral("Quick Reply: API-ключ удалён из Keychain"));
    refresh();
}

QString QuickReplySettingsModel::helpText(const std::optional<QString>& hotkeyName) {
    const QString rest =
        L(QStringLiteral("quickReply.help.rest"),
          QStringLiteral("Текст с экрана Ondrix возьмёт сама - копировать ничего не нужно. "
                         "Готовый ответ сразу встаёт в поле, где стоит курсор; ответ, который стоит проверить, "
                         "сначала показывается в карточке. Чтобы видеть в карточке каждый ответ, выключите "
                         "«%1$@» в Настройках."),
          {autoInsertTitle()});
    if (!hotkeyName)
        return L(QStringLiteral("quickReply.help.keyOff"),
                 QStringLiteral("Клавиша диктовки с командами сейчас выключена: выберите её в Настройках, раздел "
                                "«Диктовка». Потом откройте письмо или переписку, удерживайте её и скажите: «ответь, "
                                "что приеду завтра», «переведи на английский»."))
            + QLatin1Char('\n') + rest;
    return L(QStringLiteral("quickReply.help.hold"),
             QStringLiteral("Откройте письмо или переписку и удерживайте %1$@: «ответь, что приеду завтра», «напиши письмо, "
                            "что хотим два билета», «переведи на английский»."),
             {*hotkeyName})
        + QLatin1Char('\n') + rest;
}

QString QuickReplySettingsModel::autoInsertTitle() {
    return L(QStringLiteral("prefs.reply.autoInsert"), QStringLiteral("Готовый ответ → вставлять сразу в поле"));
}

// ---- window ----

namespace {

constexpr int WIDTH = 500;
constexpr int MARGIN = 22;

// Every text wraps within the window's width, and the window is as tall as its texts need in
// the interface's language: nothing is cut.
QLabel* label(QWidget* parent, const QString& text, int pointSize = 0, bool bold = false, bool wrap = true,
              const QColor& colour = QColor()) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    if (pointSize > 0) f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    l->setWordWrap(wrap);
    l->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    if (colour.isValid()) l->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
    return l;
}

// Escape closes the window, as it does a dialog; a control that uses the key (an open picker)
// keeps it, and one that does not passes it up to the window.
class EscapeCloses final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
        static_cast<QWidget*>(watched)->close();
        return true;
    }
};

QColor secondary() { return QColor(0, 0, 0, 128); }
QColor tertiary() { return QColor(0, 0, 0, 77); }

QColor colourOf(QuickReplySettingsModel::Tone tone) {
    switch (tone) {
    case QuickReplySettingsModel::Tone::green: return QColor(0x34, 0xC7, 0x59);
    case QuickReplySettingsModel::Tone::orange: return QColor(0xFF, 0x95, 0x00);
    case QuickReplySettingsModel::Tone::red: return QColor(0xFF, 0x3B, 0x30);
    case QuickReplySettingsModel::Tone::secondary: break;
    }
    return secondary();
}

}  // namespace

QuickReplySettingsWindow& QuickReplySettingsWindow::shared() {
    static QuickReplySettingsWindow* window = new QuickReplySettingsWindow;
    return *window;
}

void QuickReplySettingsWindow::show() {
    if (!window_) build();
    model_.refresh();
    draw();
    window_->show();
    window_->raise();
    window_->activateWindow();
    redrawWhenTheKeyIsRead();
}

void QuickReplySettingsWindow::redrawWhenTheKeyIsRead() {
    if (!OpenAIKeychain::shared().checking() || waitingForKey_) return;
    waitingForKey_ = true;
    OpenAIKeychain::shared().whenSettled([this] {
        waitingForKey_ = false;
        if (!window_) return;
        // What the user has typed meanwhile stays in the field.
        const QString typed = keyField_->text();
        model_.refresh();
        model_.keyField = typed;
        draw();
        redrawWhenTheKeyIsRead();
    });
}

bool QuickReplySettingsWindow::isVisible() const { return window_ && window_->isVisible(); }

void QuickReplySettingsWindow::build() {
    auto* w = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    w->setWindowTitle(L(QStringLiteral("quickReply.windowTitle"), QStringLiteral("Ondrix - команды")));
    w->setFixedWidth(WIDTH);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->installEventFilter(new EscapeCloses(w));
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(MARGIN, 18, MARGIN, 18);
    column->setSpacing(8);

    column->addWidget(
        label(w, L(QStringLiteral("quickReply.voiceIntentTitle"), QStringLiteral("Ответ по голосовому намерению")), 16, true));
    column->addWidget(label(w, QuickReplySettingsModel::helpText(
                                   activeCommandHotkey() ? std::optional(hotkeyTitle(activeCommandHotkey())) : std::nullopt), 12, false, true,
                            secondary()));
    column->addSpacing(6);
    auto* routeRow = new QHBoxLayout;
    routeRow->setSpacing(10);
    const QString routeTitle = L(QStringLiteral("quickReply.route.label"), QStringLiteral("Как обрабатывать команды"));
    routeRow->addWidget(label(w, routeTitle, 0, false, false));
    routePicker_ = new QComboBox(w);
    // The picker by what it sets, and its list (hidden until it opens) by the same.
    routePicker_->setAccessibleName(routeTitle);
    routePicker_->view()->setAccessibleName(routeTitle);
    routePicker_->addItems({L(QStringLiteral("quickReply.route.codex"), QStringLiteral("Моя подписка Codex")),
                            L(QStringLiteral("quickReply.route.cloudItem"), QStringLiteral("Облачные ответы Ondrix"))});
    routePicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    routeRow->addWidget(routePicker_, 1);
    column->addLayout(routeRow);
    routeStatusLabel_ = label(w, QString(), 11, false, true, secondary());
    column->addWidget(routeStatusLabel_);
    column->addSpacing(6);
    column->addWidget(label(w, QStringLiteral("OpenAI API key"), 0, false, false));
    keyField_ = new QLineEdit(w);
    keyField_->setEchoMode(QLineEdit::Password);
    // Named as its caption above: a screen reader names a field by its own name alone.
    keyField_->setAccessibleName(QStringLiteral("OpenAI API key"));
    keyField_->setPlaceholderText(
        L(QStringLiteral("quickReply.key.hint"), QStringLiteral("Вставьте ключ — он сохранится в Keychain")));
    column->addWidget(keyField_);
    statusLabel_ = label(w, QString(), 11);
    column->addWidget(statusLabel_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    removeButton_ = new QPushButton(L(QStringLiteral("quickReply.key.delete"), QStringLiteral("Удалить ключ")), w);
    buttons->addWidget(removeButton_);
    saveButton_ = new QPushButton(L(QStringLiteral("quickReply.key.save"), QStringLiteral("Сохранить")), w);
    saveButton_->setDefault(true);
    buttons->addWidget(saveButton_);
    column->addLayout(buttons);
    column->addSpacing(6);
    column->addWidget(label(w,
                            L(QStringLiteral("quickReply.privacy"),
                              QStringLiteral("В выбранный сервис уходит очищенный текст активного окна и ваша команда. В этой "
                                             "сборке Ondrix не отправляет сообщения, не создаёт события и не оформляет "
                                             "бронирования - только показывает текст и предложения для проверки.")),
                            10, false, true, tertiary()));

    QObject::connect(routePicker_, QOverload<int>::of(&QComboBox::activated), w, [this](int index) { pickRoute(index); });
    QObject::connect(saveButton_, &QPushButton::clicked, w, [this] { save(); });
    QObject::connect(removeButton_, &QPushButton::clicked, w, [this] { removeKey(); });
    // Return saves, but only while the key controls take input.
    QObject::connect(keyField_, &QLineEdit::returnPressed, w, [this] {
        if (saveButton_ && saveButton_->isEnabled()) save();
    });
    RTL::apply(w);
    window_ = w;
    fitHeight();
    if (QScreen* screen = QApplication::primaryScreen()) w->move(screen->availableGeometry().center() - w->rect().center());
}

void QuickReplySettingsWindow::fitHeight() {
    if (!window_ || !window_->layout()) return;
    window_->layout()->activate();
    window_->setFixedHeight(window_->layout()->hasHeightForWidth() ? window_->layout()->heightForWidth(WIDTH)
                                                                    : window_->layout()->sizeHint().height());
}

void QuickReplySettingsWindow::draw() {
    if (!window_) return;
    routePicker_->setCurrentIndex(model_.routeIndex);
    routeStatusLabel_->setText(model_.routeStatus);
    if (keyField_->text() != model_.keyField) keyField_->setText(model_.keyField);
    keyField_->setEnabled(model_.keyControlsEnabled);
    removeButton_->setEnabled(model_.keyControlsEnabled);
    saveButton_->setEnabled(model_.keyControlsEnabled);
    statusLabel_->setText(model_.keyStatus);
    statusLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(colourOf(model_.keyTone).name(QColor::HexArgb)));
    // A longer status (a missing key store and how to get one) makes the window taller.
    fitHeight();
}

void QuickReplySettingsWindow::pickRoute(int index) {
    model_.pickRoute(index);
    draw();
}

void QuickReplySettingsWindow::save() {
    if (keyField_) model_.keyField = keyField_->text();
    model_.save();
    draw();
}

void QuickReplySettingsWindow::removeKey() {
    model_.removeKey();
    draw();
}

}  // namespace murmelo
