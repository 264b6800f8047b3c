#pragma once

#include <QString>
#include <QStringView>

// Keeps the API key out of texts that reach the screen: services sometimes quote the key they
// refused, whole or in part.
namespace wendroft::KeyScrub {

// Runs shorter than this are too common to tell apart from ordinary text.
constexpr qsizetype kShortestRun = 8;

// The text with every run of at least kShortestRun characters of the key (or the whole key, when
// it is shorter) replaced by an ellipsis, one for each stretch they cover.
QString scrubbed(QStringView text, QStringView key);

} // namespace wendroft::KeyScrub
