#include "Document/DraftJournal.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace wendroft::DraftJournal {

namespace {

const QString kAt = QStringLiteral("at");
const QString kRemoved = QStringLiteral("removed");
const QString kText = QStringLiteral("text");
const QString kSaved = QStringLiteral("saved");

QByteArray line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

Edit difference(QStringView before, QStringView after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    if (prefix > 0 && before[prefix - 1].isHighSurrogate())
        --prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix
        && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    if (suffix > 0 && before[before.size() - suffix].isLowSurrogate())
        --suffix;
    return { int(prefix), int(before.size() - prefix - suffix),
        after.mid(prefix, after.size() - prefix - suffix).toString() };
}

QByteArray header(const QString& token)
{
    return token.toUtf8() + '\n';
}

QByteArray record(const Edit& edit)
{
    return line({ { kAt, edit.location }, { kRemoved, edit.removedLength }, { kText, edit.text } });
}

QByteArray savedRecord()
{
    return line({ { kSaved, true } });
}

std::optional<Replayed> replay(const QByteArray& data, const QString& token, QString& text)
{
    qsizetype start = data.indexOf('\n');
    if (start < 0 || QString::fromUtf8(data.first(start)) != token)
        return std::nullopt;
    Replayed replayed;
    for (++start; start < data.size();) {
        const qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            break; // cut short while it was written
        const QJsonDocument document = QJsonDocument::fromJson(data.sliced(start, end - start));
        start = end + 1;
        if (!document.isObject())
            break;
        const QJsonObject object = document.object();
        if (object.value(kSaved).toBool()) {
            replayed.endsSaved = true;
            continue;
        }
        const QJsonValue at = object.value(kAt);
        const QJsonValue removed = object.value(kRemoved);
        const QJsonValue inserted = object.value(kText);
        if (!at.isDouble() || !removed.isDouble() || !inserted.isString())
            break;
        const qsizetype location = at.toInteger(-1);
        const qsizetype length = removed.toInteger(-1);
        if (location < 0 || length < 0 || location + length > text.size())
            return std::nullopt;
        text.replace(location, length, inserted.toString());
        replayed.endsSaved = false;
        ++replayed.edits;
    }
    return replayed;
}

} // namespace wendroft::DraftJournal
