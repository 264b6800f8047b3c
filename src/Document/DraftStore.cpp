#include "Document/DraftStore.h"

#include "Document/MarkdownFile.h"
#include "Document/StagedFile.h"
#include "Support/Dispatch.h"
#include "Support/NativePath.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace wendroft::DraftStore {

namespace {

// Drafts count their time from 2001-01-01 00:00:00 UTC: a stored format, never change it.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

SerialQueue& queue()
{
    static SerialQueue drafts(QStringLiteral("wendroft.drafts"));
    return drafts;
}

QString folder()
{
    return FileSystem::applicationDataFolder() + QStringLiteral("/Drafts");
}

QString canonical(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString draftPath(const QUuid& id)
{
    return folder() + u'/' + canonical(id) + QStringLiteral(".json");
}

// Only names the store gives its drafts: the temporaries of its writes hold drafts too.
bool isDraftFileName(const QString& name)
{
    const QLatin1StringView extension(".json");
    if (!name.endsWith(extension))
        return false;
    const QString id = name.chopped(extension.size());
    const QUuid uuid = QUuid::fromString(id);
    return !uuid.isNull() && canonical(uuid) == id;
}

QByteArray encoded(const Draft& draft)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), canonical(draft.id));
    if (draft.file)
        object.insert(
            QStringLiteral("file"), NativePath::url(*draft.file).toString(QUrl::FullyEncoded));
    object.insert(QStringLiteral("text"), draft.text);
    object.insert(QStringLiteral("updated"),
        double(draft.updated.toMSecsSinceEpoch()) / 1000.0 - kSecondsFrom1970To2001);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Draft> decoded(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue file = object.value(QStringLiteral("file"));
    const QJsonValue text = object.value(QStringLiteral("text"));
    const QJsonValue updated = object.value(QStringLiteral("updated"));
    if (!id.isString() || !text.isString() || !updated.isDouble())
        return std::nullopt;
    const QString idText = id.toString();
    const QUuid uuid = QUuid::fromString(idText);
    if (idText.size() != 36 || uuid.isNull())
        return std::nullopt;

    Draft draft { uuid, std::nullopt, text.toString(), {} };
    if (!file.isUndefined() && !file.isNull()) {
        const QUrl url(file.toString(), QUrl::StrictMode);
        if (!file.isString() || !url.isValid() || !url.isLocalFile())
            return std::nullopt;
        draft.file = NativePath::fromUrl(url);
    }
    const double since1970 = updated.toDouble() + kSecondsFrom1970To2001;
    draft.updated
        = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(since1970 * 1000.0)), Qt::UTC);
    return draft;
}

// False when the draft holds nothing that its file does not.
bool isStillNeeded(const Draft& draft)
{
    if (!draft.file)
        return true;
    const auto file = MarkdownFile::read(*draft.file);
    if (!file)
        return true;
    const std::optional<MarkdownFile::Version> version = (*file)->version();
    const QString onDisk = version && version->decoded ? version->decoded->text : QString();
    return onDisk != draft.text;
}

QList<Draft> listPending()
{
    StagedFile::removeLeftovers(folder());
    const auto names = FileSystem::listFolder(folder());
    if (!names)
        return {};
    QList<Draft> drafts;
    for (const QString& name : *names) {
        if (!isDraftFileName(name))
            continue;
        const QString path = folder() + u'/' + name;
        const auto data = FileSystem::readFile(path);
        if (!data)
            continue;
        std::optional<Draft> draft = decoded(*data);
        if (!draft)
            continue;
        if (isStillNeeded(*draft))
            drafts.append(std::move(*draft));
        else
            QFile::remove(path);
    }
    std::stable_sort(drafts.begin(), drafts.end(),
        [](const Draft& a, const Draft& b) { return a.updated < b.updated; });
    return drafts;
}

} // namespace

void store(const QUuid& id, const std::optional<QString>& file, std::function<QString()> render,
    StoreCompletion completion)
{
    queue().async([id, file, render = std::move(render), completion = std::move(completion)] {
        const auto finish = [&](std::optional<SystemError> error) {
            if (completion)
                runOnMain([completion, error] { completion(error); });
        };
        if (auto made = FileSystem::makeFolders(folder(), 0700); !made)
            return finish(made.error());
        Draft draft { id, file, render(), QDateTime::currentDateTimeUtc() };
        if (auto written = FileSystem::writeAtomically(draftPath(id), encoded(draft), 0600);
            !written)
            return finish(written.error());
        finish(std::nullopt);
    });
}

void pending(std::function<void(QList<Draft>)> completion)
{
    queue().async([completion = std::move(completion)] {
        runOnMain([completion, drafts = listPending()] { completion(drafts); });
    });
}

void remove(const QUuid& id)
{
    queue().async([id] { QFile::remove(draftPath(id)); });
}

void flush(std::function<void()> completion)
{
    queue().async([completion = std::move(completion)] { runOnMain(completion); });
}

} // namespace wendroft::DraftStore
