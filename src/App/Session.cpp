/*
 * Turns the list of windows into compact JSON text in the settings and back. Reading is strict
 * about the outer shape, an array of objects, and lenient inside an object, where a value of the
 * wrong type counts as absent. Whether the paths still exist is not checked here.
 */
#include "App/Session.h"

#include "Support/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace wendroft::Session {
namespace {

// All or nothing: one item that is not text rejects the whole list, so ["/a", 1] gives none, not
// ["/a"].
std::optional<QStringList> strings(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

std::optional<QString> string(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

} // namespace

void save(UserDefaults& defaults, const QList<Window>& windows)
{
    QJsonArray array;
    for (const Window& window : windows) {
        QJsonObject object;
        if (window.root)
            object.insert(QStringLiteral("root"), *window.root);
        if (!window.files.isEmpty())
            object.insert(QStringLiteral("files"), QJsonArray::fromStringList(window.files));
        if (window.file)
            object.insert(QStringLiteral("file"), *window.file);
        if (!object.isEmpty())
            array.append(object);
    }
    // With no entries the text is "[]", which load() reads as an empty list, not as none.
    defaults.setValue(Settings::kLastSession,
        QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

std::optional<QList<Window>> load(const UserDefaults& defaults)
{
    const std::optional<QString> text = defaults.stored(Settings::kLastSession);
    if (!text)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    // Text that does not parse gives a null document, which is no array either.
    if (!document.isArray())
        return std::nullopt;
    QList<Window> windows;
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        Window window { string(object, QStringLiteral("root")), {},
            string(object, QStringLiteral("file")) };
        // An empty "files" array is still a list and stays empty; only an absent or malformed one
        // falls back to "file".
        if (const std::optional<QStringList> files = strings(object.value(QStringLiteral("files"))))
            window.files = *files;
        else if (window.file)
            window.files = { *window.file };
        windows.append(window);
    }
    return windows;
}

} // namespace wendroft::Session
