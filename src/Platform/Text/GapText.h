#pragma once

#include "Platform/Text/TextRange.h"
#include "Support/FunctionRef.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <atomic>
#include <vector>

namespace wendroft {

// The characters of an attributed string, in chunks. A chunk is a stretch of a buffer it may share:
// with the other chunks cut from one loaded text, and with copies of the text, which share every
// chunk. An edit changes a buffer only when no one else holds it; otherwise it copies the stretch
// it changes, a few thousand characters around it, and leaves the rest shared. So a copy
// taken for another thread costs a list of chunks, and the edits after it copy what they touch.
//
// A buffer held by one chunk alone keeps a gap at the place of a run of edits (typing), so that
// each edit moves the characters between it and the last one, not every character after it.
// Whoever reads the whole text joins it into one chunk and closes the gap; a text read that way
// between edits never opens one, so it costs no more than a plain string.
//
// A copy shares a chunk with a gap as the two stretches on either side of it, so that taking one
// between runs of typing moves nothing, and the typing goes on in the gap without copying the
// chunk: the copy never reads there. An edit that would write elsewhere in it copies as usual.
//
// A very long text of Latin-1 characters alone may keep them one byte each (narrow()): such a chunk
// is never written; a view of it widens a window around the range into a chunk of its own, and
// read() hands its characters over in short widened pieces.
//
// Views stay valid until the next edit: a gap only moves past what was viewed, and a view over
// several chunks joins them into a new one, the old buffers kept until the next edit. Copies
// hold no gaps. A copy that several threads read at once is read with read() and mid(), which
// change nothing, or put in one piece first (close()).
class GapText
{
public:
    // Takes the characters piece by piece, in order; false stops the reading.
    using Take = FunctionRef<bool(QStringView)>;

    GapText() = default;
    explicit GapText(const QString& text);
    // The copy shares the chunks; a gap stays open, the copy reading around it.
    GapText(const GapText& other);
    GapText& operator=(const GapText& other);

    int size() const { return m_size; }
    QChar at(int index) const
    {
        int chunk = m_lastChunk.load(std::memory_order_relaxed);
        if (chunk >= int(m_chunks.size()) || index < m_starts[std::size_t(chunk)]
            || index >= m_starts[std::size_t(chunk)] + m_chunks[std::size_t(chunk)].length) {
            chunk = chunkAt(index);
            m_lastChunk.store(chunk, std::memory_order_relaxed);
        }
        return m_chunks[std::size_t(chunk)].at(index - m_starts[std::size_t(chunk)]);
    }
    // The whole text, in one piece.
    const QString& string() const;
    // The characters of range, in one piece: the chunks it spans are joined, and a gap inside it
    // moves after it.
    QStringView view(TextRange range) const;
    // A copy of range's characters, made of the pieces as they lie.
    QString mid(TextRange range) const;
    // Hands the characters of range to take in pieces, in order, changing nothing; false when
    // take stopped the reading.
    bool read(TextRange range, Take take) const;
    // Whether a gap is open, and how many chunks hold the text: for tests.
    bool hasGap() const;
    int chunkCount() const { return int(m_chunks.size()); }
    // Puts the text in one piece, as it must be before it is shared with AttributedString's
    // copies.
    void close() const;

    // Characters equal to text in a buffer no one else holds, with room for the gap the first
    // edits open; made on any thread. A text that shares its buffer with others adopts them so
    // that its next edit does not copy all of it.
    static QString privateBuffer(QStringView text);
    // Takes buffer, which holds this very text, as the characters' own. Not an edit.
    void adopt(QString buffer);
    enum class Narrowing {
        Narrowed,
        Continuing, // a step was taken: the next call takes the next one
        Shared, // a copy holds the characters too: narrowing may go on once it is gone
        Unsuitable, // not Latin-1 (from there on), edited, or already narrow
    };
    // Keeps the characters one byte each when they are Latin-1 and lie in one buffer no one else
    // holds: a step at a time, from the end, each giving back as much of that buffer as it
    // narrowed, so that the two are never held whole at once and no call takes long. Ends the
    // views like an edit.
    Narrowing narrow();
    // How many characters are kept one byte each: for tests.
    int narrowLength() const;

    void replace(TextRange range, QStringView text);

private:
    // Chunks shorter than this are moved whole more cheaply than a gap is kept.
    static constexpr int kMinimumSize = 16 * 1024;
    static constexpr int kMinimumGap = 4096;
    // The longest range an edit of shared characters replaces by copying a window around it; new
    // text comes in chunks of it.
    static constexpr int kPieceLength = 64 * 1024;
    // The stretch an edit of shared characters copies around itself: small, as copies are taken
    // at every pause of typing and the next key copies again.
    static constexpr int kWindowLength = 4096;
    // A chunk of its own longer than this is cut rather than copied into a larger buffer.
    static constexpr int kLongestOwn = 4 * kPieceLength;

    struct Chunk
    {
        QString buffer; // null when the characters are narrow's
        int start = 0; // where the characters begin in buffer
        int length = 0; // characters, the gap left out
        int gapStart = 0; // within the chunk; no other chunk of the text holds a buffer with a gap
        int gapLength = 0;
        // While copies share the buffer, the only characters it may write: what was gap when
        // each copy was taken.
        int frozenFrom = 0;
        int frozenTo = 0;
        // Latin-1 characters, shared and never written, instead of buffer's; no gap.
        QByteArray narrow = {};

        bool isNarrow() const { return !narrow.isNull(); }
        QChar at(int index) const
        {
            if (isNarrow())
                return QChar(uchar(narrow.constData()[start + index]));
            return buffer.constData()[start + (index < gapStart ? index : index + gapLength)];
        }
        // Whether buffer is this chunk's alone, to be edited where it lies.
        bool isOwn() const
        {
            return !isNarrow() && start == 0 && buffer.isDetached()
                && buffer.size() == length + gapLength;
        }
        // The characters [from, from + count) of a chunk without a gap, sharing its buffer.
        Chunk slice(int from, int count) const;
        // Whether next's characters follow this chunk's in the same buffer.
        bool continuesInto(const Chunk& next) const;
        void moveGap(int location);
        void openGap(int location, int length);
        void closeGap();
        void replace(TextRange range, QStringView text, bool typing);
        void freezeGap();
        bool editsWithinFrozenGap(TextRange range, int inserted) const;
        void replaceWithinFrozenGap(TextRange range, QStringView text);
        bool read(int from, int to, Take take) const;
    };

    static Chunk ownChunk(QStringView text, qsizetype room);
    static Chunk ownChunk(const Chunk& shared, qsizetype room);
    void shareFrom(const GapText& other);
    int chunkAt(int index) const;
    // The chunk that edits range: the one holding it, or for an insertion between two chunks the
    // one before, whose end it extends.
    int chunkToEdit(TextRange range) const;
    void splitAt(int location) const;
    // Makes the characters of range, in one narrow chunk, wide: a window around them, cut on
    // kWindowLength boundaries so that neighbouring views widen it once, becomes a chunk of its
    // own.
    void widen(TextRange range) const;
    void splitAtGap(int chunk) const;
    // Cuts a window of kWindowLength characters (or range's) around range out of a longer chunk and
    // answers the window's index.
    int cutWindow(int chunk, TextRange range);
    void replaceChunks(TextRange range, QStringView text);
    void joinNeighbours(int chunk);
    // Joins chunks [first, last] into one of their own; their buffers are kept until the next edit.
    void join(int first, int last) const;
    void updateStarts(int from) const;

    mutable std::vector<Chunk> m_chunks;
    mutable std::vector<int> m_starts; // of each chunk in the text
    int m_size = 0;
    // Buffers of joined chunks, which views may still show.
    mutable std::vector<QString> m_retired;
    // The chunk last read by at(): reads mostly walk the text. Atomic, as a copy may be read on
    // several threads.
    mutable std::atomic<int> m_lastChunk = 0;
    // An edit was made and nobody read the whole text since: the next edit opens a gap.
    mutable std::atomic<bool> m_typing = false;
};

} // namespace wendroft
