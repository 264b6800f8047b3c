/*
 * Finds which lines differ by divide and conquer. Each range is stripped of its common start and
 * end; if one side is then empty, the rest of the other is marked, otherwise a split point from a
 * two-way search gives two smaller ranges. The recursion only sets flags per position, and the
 * result is read from these flags at the end.
 */
#include "AI/Core/EditScript.h"

#include <QHash>

#include <algorithm>
#include <span>

namespace wendroft {

namespace {

// Lines become small integers first, so the search compares numbers, not strings.
class Differ
{
public:
    // Both lists share one id table, so equal strings get equal numbers across them: A, B, C
    // against A, C becomes 0, 1, 2 against 0, 2.
    Differ(const QStringList& from, const QStringList& to)
    {
        QHash<QString, int> ids;
        const auto idOf = [&ids](const QString& line) {
            auto found = ids.constFind(line);
            if (found == ids.cend())
                found = ids.insert(line, int(ids.size()));
            return found.value();
        };
        m_old.reserve(from.size());
        for (const QString& line : from)
            m_old.push_back(idOf(line));
        m_new.reserve(to.size());
        for (const QString& line : to)
            m_new.push_back(idOf(line));
        m_removed.assign(m_old.size(), false);
        m_inserted.assign(m_new.size(), false);
    }

    // Scanning the flags from the front is what makes both position lists ascending, whatever
    // order the recursion set them in.
    EditScript script()
    {
        compare(0, int(m_old.size()), 0, int(m_new.size()));
        EditScript result;
        for (int i = 0; i < int(m_removed.size()); ++i) {
            if (m_removed[i])
                result.removals.push_back(i);
        }
        for (int i = 0; i < int(m_inserted.size()); ++i) {
            if (m_inserted[i])
                result.insertions.push_back(i);
        }
        return result;
    }

private:
    void compare(int oldLo, int oldHi, int newLo, int newHi)
    {
        // For ids 0, 1, 2 against 0, 2 the first loop drops the 0 and the second drops the 2. That
        // leaves old position 1 against an empty range, so it is marked removed without a search.
        while (oldLo < oldHi && newLo < newHi && m_old[oldLo] == m_new[newLo]) {
            ++oldLo;
            ++newLo;
        }
        while (oldLo < oldHi && newLo < newHi && m_old[oldHi - 1] == m_new[newHi - 1]) {
            --oldHi;
            --newHi;
        }
        if (oldLo == oldHi || newLo == newHi) {
            std::fill(m_removed.begin() + oldLo, m_removed.begin() + oldHi, true);
            std::fill(m_inserted.begin() + newLo, m_inserted.begin() + newHi, true);
            return;
        }
        // Both ranges are non-empty here, and their first and last lines differ. The halves meet
        // at (x, y) and share no position, so no flag is set twice.
        const auto [x, y] = middle(oldLo, oldHi, newLo, newHi);
        compare(oldLo, x, newLo, y);
        compare(x, oldHi, y, newHi);
    }

    // Runs the forward and the backward search until their paths overlap and gives the point
    // where the forward path reached the overlap: a shortest script passes through it.
    std::pair<int, int> middle(int oldLo, int oldHi, int newLo, int newHi) const
    {
        const std::span<const int> a(m_old.data() + oldLo, size_t(oldHi - oldLo));
        const std::span<const int> b(m_new.data() + newLo, size_t(newHi - newLo));
        const int n = int(a.size());
        const int m = int(b.size());
        // Each search covers about half of the longest possible script, n + m steps. For two
        // different single lines maxD is 1, only d = 0 runs, and the final return makes the caller
        // remove the old line and insert the new one.
        const int maxD = (n + m + 1) / 2;
        const int offset = maxD;
        const int width = 2 * maxD + 2;
        std::vector<int> forward(size_t(width), -1);
        std::vector<int> backward(size_t(width), -1);
        // Indexed by diagonal k = x - y, shifted by `offset` so that negative k fits. Each entry
        // holds the furthest x reached, with -1 for not reached. The seed at k = 1 lets step d = 0
        // start at x = 0 without a special case.
        forward[size_t(offset + 1)] = 0;
        backward[size_t(offset + 1)] = 0;
        const int delta = n - m;
        const bool oddDelta = (delta % 2) != 0;
        int forwardStart = 0, forwardEnd = 0, backwardStart = 0, backwardEnd = 0;
        for (int d = 0; d < maxD; ++d) {
            // After d steps only diagonals of the same parity as d can be reached, hence the
            // stride of 2. The start and end offsets leave out diagonals that already ran past an
            // edge of the grid.
            for (int k = -d + forwardStart; k <= d - forwardEnd; k += 2) {
                const size_t at = size_t(offset + k);
                int x = (k == -d || (k != d && forward[at - 1] < forward[at + 1]))
                    ? forward[at + 1]
                    : forward[at - 1] + 1;
                int y = x - k;
                while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) {
                    ++x;
                    ++y;
                }
                forward[at] = x;
                if (x > n) {
                    forwardEnd += 2;
                } else if (y > m) {
                    forwardStart += 2;
                } else if (oddDelta) {
                    // Backward diagonals count from the far corner, so forward k lies on backward
                    // delta - k. With an odd delta the paths can first overlap only during a
                    // forward step, with an even one only during a backward step.
                    const int other = offset + delta - k;
                    if (other >= 0 && other < width && backward[size_t(other)] != -1
                        && x >= n - backward[size_t(other)])
                        return { oldLo + x, newLo + y };
                }
            }
            for (int k = -d + backwardStart; k <= d - backwardEnd; k += 2) {
                const size_t at = size_t(offset + k);
                int x = (k == -d || (k != d && backward[at - 1] < backward[at + 1]))
                    ? backward[at + 1]
                    : backward[at - 1] + 1;
                int y = x - k;
                // The same search on the reversed ranges: x and y count lines taken from the ends.
                while (x < n && y < m && a[size_t(n - x - 1)] == b[size_t(m - y - 1)]) {
                    ++x;
                    ++y;
                }
                backward[at] = x;
                if (x > n) {
                    backwardEnd += 2;
                } else if (y > m) {
                    backwardStart += 2;
                } else if (!oddDelta) {
                    const int other = offset + delta - k;
                    if (other >= 0 && other < width && forward[size_t(other)] != -1) {
                        const int forwardX = forward[size_t(other)];
                        const int forwardY = offset + forwardX - other;
                        if (forwardX >= n - x)
                            return { oldLo + forwardX, newLo + forwardY };
                    }
                }
            }
        }
        // Unreachable for non-empty ranges: the two searches always meet within maxD steps.
        return { oldHi, newLo };
    }

    std::vector<int> m_old;
    std::vector<int> m_new;
    std::vector<bool> m_removed;
    std::vector<bool> m_inserted;
};

} // namespace

EditScript shortestEditScript(const QStringList& from, const QStringList& to)
{
    return Differ(from, to).script();
}

} // namespace wendroft
