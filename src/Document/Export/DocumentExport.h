#pragma once

#include "Support/Dispatch.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <functional>
#include <memory>

namespace wendroft {

// What every export and print job shares: one serial queue for their Markdown work, and the
// hidden file beside a target that a finished export is written to before it replaces the target.
namespace DocumentExport {

// "wendroft.export": Markdown snapshots, the exports' imports and the HTML body.
SerialQueue& queue();

// ".wendroft-export-" and a fresh upper-case UUID, in the target's folder; new on every call.
QString stagingPath(const QString& targetPath);

// Runs job on the queue; a coroutine awaits the future and resumes on its own thread.
template <typename T> QFuture<T> onQueue(std::function<T()> job)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    queue().async([promise, job = std::move(job)] {
        promise->addResult(job());
        promise->finish();
    });
    return future;
}

} // namespace DocumentExport

} // namespace wendroft
