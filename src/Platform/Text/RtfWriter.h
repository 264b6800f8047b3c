#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace wendroft {

// One run of text with the look that RTF carries to other programs.
struct RtfRun
{
    QString text; // LF ends a paragraph, U+2028 breaks a line
    QString fontFamily;
    double pointSize = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    double baselineOffset = 0; // points; above 0 raises the text
    QString link; // a URL, or empty
};

// Writes an RTF document of the runs: a font table, the character formatting of each run and
// HYPERLINK fields; every character outside ASCII is written as a Unicode escape.
QByteArray writeRtf(const std::vector<RtfRun>& runs);

} // namespace wendroft
