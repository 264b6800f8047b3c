#pragma once

#include "Platform/Keychain/KeychainItem.h"

#include <QString>

namespace wendroft {

class UserDefaults;

// The assistant's settings: the model service's base URL, the model, the API key and whether only
// free models may be used. The key lives in the keychain (or comes from OPENROUTER_API_KEY), never
// in the user defaults. Everything here runs on the main thread.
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

    // Never fails: a keychain that cannot answer reads as no stored key.
    static AISettings load(const UserDefaults& defaults, const KeychainItem& item = apiKeyItem());
    // The settings of the user defaults alone, with no API key.
    static AISettings loadWithoutKey(const UserDefaults& defaults);
    static std::optional<QString> storedKey(const KeychainItem& item = apiKeyItem());
    // Stores the key without surrounding white space; a blank key deletes it. False when the
    // keychain refused, so that the caller can say so.
    [[nodiscard]] static bool setStoredKey(
        const QString& key, const KeychainItem& item = apiKeyItem());
    // True when no key is stored and OPENROUTER_API_KEY is set and not empty.
    static bool keyComesFromEnvironment(const KeychainItem& item = apiKeyItem());
    // The free router itself or a model whose name ends in ":free".
    static bool isFreeModel(const QString& model);

    friend bool operator==(const AISettings&, const AISettings&) = default;
};

// Without spaces and tabs at either end (line breaks stay), then without trailing slashes.
QString trimmingSlash(const QString& text);

} // namespace wendroft
