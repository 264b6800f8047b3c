/*
 * Builds a temporary web folder for the tests, with loose files and a pack made of a data file and
 * a JSON index. The constructor writes the loose files; the add methods only collect entries in
 * memory, and writePack() puts them on disk, so it must follow the last of them. The folder is
 * deleted with the fixture.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <zlib.h>

namespace wendroft::testing {

inline QByteArray deflateRaw(const QByteArray& data)
{
    // Negative window bits make zlib write a bare deflate stream, without its header and checksum;
    // a reader must inflate with the same setting.
    z_stream stream {};
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() needs the initialised stream and gives the largest possible output, so a
    // single deflate() call with Z_FINISH is enough.
    QByteArray out(static_cast<int>(deflateBound(&stream, data.size())), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer from the upper bound down to the bytes really written.
    out.resize(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A small web folder: the render page's files, a file the scheme must never serve, loose draw.io
// files and a pack whose entries are written one by one.
class WebFolderFixture
{
public:
    WebFolderFixture()
    {
        write(QStringLiteral("render.html"), "<p>render</p>");
        write(QStringLiteral("mermaid.min.js"), "window.mermaidLoaded = 1;");
        write(QStringLiteral("katex/katex.min.css"), ".katex{}");
        write(QStringLiteral("secret.txt"), "secret");
        write(QStringLiteral("drawio/loose.js"), "window.loose = 1;");
        write(QStringLiteral("drawio/index.html"), "<p>loose index</p>");
    }

    QString path() const { return m_dir.path(); }

    // Creates parent folders as needed and replaces a file that is already there, which lets a
    // test overwrite the constructor's files.
    void write(const QString& relative, const QByteArray& contents)
    {
        const QString full = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        file.open(QIODevice::WriteOnly);
        file.write(contents);
    }

    // Appends stored bytes to the data file and names them in the index with the given fields.
    void addEntry(const QString& name, const QByteArray& stored, qint64 originalLength,
        bool compressed, std::optional<qint64> offset = std::nullopt,
        std::optional<qint64> length = std::nullopt)
    {
        QJsonObject entry;
        // The default offset is the end of the data so far, so it must be read before the bytes
        // are appended below. After a first entry of 19 bytes at offset 0, the next one starts at
        // 19. Passing an offset or length makes an index entry that does not match the stored
        // bytes.
        entry.insert(QStringLiteral("offset"), double(offset.value_or(m_data.size())));
        entry.insert(QStringLiteral("length"), double(length.value_or(stored.size())));
        entry.insert(QStringLiteral("originalLength"), double(originalLength));
        entry.insert(QStringLiteral("compressed"), compressed);
        m_data += stored;
        m_index.insert(name, entry);
    }

    void addPlain(const QString& name, const QByteArray& contents)
    {
        addEntry(name, contents, contents.size(), false);
    }
    void addCompressed(const QString& name, const QByteArray& contents)
    {
        addEntry(name, deflateRaw(contents), contents.size(), true);
    }

    void writePack()
    {
        write(QStringLiteral("drawio.assets"), m_data);
        write(QStringLiteral("drawio.index.json"), QJsonDocument(m_index).toJson());
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_data;
    QJsonObject m_index;
};

} // namespace wendroft::testing
