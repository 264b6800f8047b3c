#include "AI/Core/AISettings.h"

#include "AI/Core/UnicodeText.h"
#include "Markdown/LineText.h"
#include "Support/UserDefaults.h"

namespace wendroft {
namespace {

const char* const kKeyVariable = "OPENROUTER_API_KEY";

QString trimmingBlanks(const QString& text)
{
    return trimmedLine(text).toString();
}

} // namespace

QString trimmingSlash(const QString& text)
{
    QString trimmed = trimmingBlanks(text);
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed;
}

KeychainItem AISettings::apiKeyItem()
{
    return KeychainItem(QStringLiteral("com.qorv.wendroft.ai"), QStringLiteral("api-key"));
}

AISettings AISettings::load(const UserDefaults& defaults, const KeychainItem& item)
{
    AISettings settings = loadWithoutKey(defaults);
    if (const auto stored = storedKey(item))
        settings.apiKey = *stored;
    else
        settings.apiKey = qEnvironmentVariable(kKeyVariable);
    return settings;
}

AISettings AISettings::loadWithoutKey(const UserDefaults& defaults)
{
    AISettings settings;
    settings.baseURL
        = trimmingBlanks(defaults.string(QStringLiteral("ai.baseURL")).value_or(QString()));
    if (settings.baseURL.isEmpty())
        settings.baseURL = QString::fromLatin1(kDefaultBaseURL);
    settings.model
        = trimmingBlanks(defaults.string(QStringLiteral("ai.model")).value_or(QString()));
    if (settings.model.isEmpty())
        settings.model = QString::fromLatin1(kDefaultModel);
    settings.freeOnly = defaults.boolean(QStringLiteral("ai.freeOnly")).value_or(true);
    return settings;
}

std::optional<QString> AISettings::storedKey(const KeychainItem& item)
{
    const auto key = item.read();
    if (!key || key->isEmpty())
        return std::nullopt;
    return *key;
}

bool AISettings::setStoredKey(const QString& key, const KeychainItem& item)
{
    const QString trimmed = UnicodeText::trimmedWhitespaceAndNewlines(key).toString();
    if (trimmed.isEmpty())
        return item.remove().has_value();
    return item.write(trimmed).has_value();
}

bool AISettings::keyComesFromEnvironment(const KeychainItem& item)
{
    return !storedKey(item) && !qEnvironmentVariableIsEmpty(kKeyVariable);
}

bool AISettings::isFreeModel(const QString& model)
{
    return model == QLatin1String(kDefaultModel) || model.endsWith(QLatin1String(":free"));
}

} // namespace wendroft
