/*
 * Loads the shortcode table from an embedded JSON resource on first use and turns runs of emoji
 * back into shortcodes. The way back compares against the table's own strings, so a presentation
 * selector added while parsing must be present in the text as well.
 */
#include "Markdown/EmojiShortcode.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

// Stays outside the namespace because Q_INIT_RESOURCE declares a global function and cannot be
// used inside one.
static void initEmojiResource()
{
    Q_INIT_RESOURCE(emoji);
}

namespace wendroft::EmojiShortcode {

namespace {

bool needsPresentationSelector(const QString& emoji)
{
    // Counted in code points, so a surrogate pair is one scalar; a sequence of several is left as
    // it is.
    const QList<uint> scalars = emoji.toUcs4();
    if (scalars.size() != 1)
        return false;
    const auto scalar = UChar32(scalars.first());
    return u_hasBinaryProperty(scalar, UCHAR_EMOJI)
        && !u_hasBinaryProperty(scalar, UCHAR_EMOJI_PRESENTATION);
}

qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

QHash<QString, QString> parseTable(const QByteArray& json)
{
    QHash<QString, QString> result;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return result;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value that is not a string discards the whole table, entries already read included.
        if (!it.value().isString())
            return {};
        QString emoji = it.value().toString();
        if (needsPresentationSelector(emoji))
            emoji += QChar(0xFE0F);
        result.insert(it.key(), emoji);
    }
    return result;
}

const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> table = [] {
        initEmojiResource();
        QFile file(QStringLiteral(":/emoji.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QHash<QString, QString>();
        return parseTable(file.readAll());
    }();
    return table;
}

std::optional<QString> markdown(const QString& text, const QString& name)
{
    const QString emoji = table().value(name);
    if (emoji.isEmpty() || text.isEmpty())
        return std::nullopt;
    // The division only proposes a count, and the comparison below proves it: three emoji under
    // "smile" give ":smile::smile::smile:", but an emoji followed by "x" proposes 2 and fails.
    const qsizetype repeats = characterCount(text) / characterCount(emoji);
    if (repeats < 1 || text != emoji.repeated(repeats))
        return std::nullopt;
    return QStringLiteral(":%1:").arg(name).repeated(repeats);
}

} // namespace wendroft::EmojiShortcode
