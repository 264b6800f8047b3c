#pragma once

#include "AI/Core/ApiKeyStore.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace wendroft {

class UserDefaults;

// The assistant's settings: the model service's base URL, the model, the API key and whether only
// free models may be used. The key lives in the keychain (or comes from OPENROUTER_API_KEY), never
// in the user defaults; ApiKeyStore reads and stores it. Everything here runs on the main thread.
struct AISettings
{
    QString baseURL;
    QString model;
    QString apiKey;
    bool freeOnly = true;

    static constexpr auto kDefaultBaseURL = "https://openrouter.ai/api/v1";
    static constexpr auto kDefaultModel = "openrouter/free";

    // The keychain item that holds the API key.
    static KeychainItem apiKeyItem();

    // At once, with the key the store last learnt: never waits for the keychain.
    static AISettings load(
        const UserDefaults& defaults, const ApiKeyStore& keys = ApiKeyStore::shared());
    // With the key read afresh from the keychain, as a turn starts. Never fails: a keychain that
    // cannot answer reads as no stored key.
    static QCoro::Task<AISettings> loadFresh(
        const UserDefaults& defaults, ApiKeyStore& keys = ApiKeyStore::shared());
    // The settings of the user defaults alone, with no API key.
    static AISettings loadWithoutKey(const UserDefaults& defaults);
    // True when no key is known to be stored and OPENROUTER_API_KEY is set and not empty.
    static bool keyComesFromEnvironment(const ApiKeyStore& keys = ApiKeyStore::shared());
    // The free router itself or a model whose name ends in ":free".
    static bool isFreeModel(const QString& model);

    friend bool operator==(const AISettings&, const AISettings&) = default;
};

// Without spaces and tabs at either end (line breaks stay), then without trailing slashes.
QString trimmingSlash(const QString& text);

} // namespace wendroft
