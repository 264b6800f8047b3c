/*
 * Assembles the assistant's settings from the user defaults and adds the API key, falling back to
 * an environment variable. load() and loadFresh() both start from loadWithoutKey() and differ only
 * in asking the store for its known key or awaiting a new read.
 */
#include "AI/Core/AISettings.h"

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

AISettings AISettings::load(const UserDefaults& defaults, const ApiKeyStore& keys)
{
    AISettings settings = loadWithoutKey(defaults);
    // Only an absent key falls back to the variable; a stored empty string would be used as it is.
    settings.apiKey = keys.key().value_or(qEnvironmentVariable(kKeyVariable));
    return settings;
}

QCoro::Task<AISettings> AISettings::loadFresh(const UserDefaults& defaults, ApiKeyStore& keys)
{
    AISettings settings = loadWithoutKey(defaults);
    const std::optional<QString> stored = co_await keys.read();
    settings.apiKey = stored.value_or(qEnvironmentVariable(kKeyVariable));
    co_return settings;
}

AISettings AISettings::loadWithoutKey(const UserDefaults& defaults)
{
    AISettings settings;
    settings.baseURL = trimmingBlanks(defaults.value(Settings::kAssistantBaseURL));
    // A value of nothing but blanks counts as unset.
    if (settings.baseURL.isEmpty())
        settings.baseURL = QString::fromLatin1(kDefaultBaseURL);
    settings.model = trimmingBlanks(defaults.value(Settings::kAssistantModel));
    if (settings.model.isEmpty())
        settings.model = QString::fromLatin1(kDefaultModel);
    settings.freeOnly = defaults.value(Settings::kAssistantFreeOnly);
    return settings;
}

bool AISettings::keyComesFromEnvironment(const ApiKeyStore& keys)
{
    return !keys.key() && !qEnvironmentVariableIsEmpty(kKeyVariable);
}

bool AISettings::isFreeModel(const QString& model)
{
    return model == QLatin1String(kDefaultModel) || model.endsWith(QLatin1String(":free"));
}

} // namespace wendroft
