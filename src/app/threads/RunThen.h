#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/RunCatching.h"

#include <string>
#include <type_traits>
#include <utility>

namespace calmora::app {

// The desktop program's one executor for work that must not block the GUI thread: store reads, web
// requests, helper requests. Bounded to the processor count, so a burst of requests queues instead of
// starting a thread each.
QThreadPool& backgroundPool();

// Runs `work` on the background pool, then `done` with its result on the thread of `context`. When
// `context` is destroyed before the work finishes, `done` never runs, so a late reply changes no widget.
// `work` must not capture `context` itself; copy what it needs into the lambda.
template <typename Work, typename Done>
void runThen(QObject* context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work>;
    // The watcher is the context's child: it lives on the context's thread, and Qt disconnects it from
    // the future under its own lock when the context goes, so no worker ever touches a dead object.
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         if constexpr (std::is_void_v<Result>)
                             done();
                         else
                             done(watcher->future().takeResult());
                     });
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), std::move(work)));
}

// Where fire-and-forget work that threw is told: a line on standard output, as the program's others.
void reportBackgroundFailure(const std::string& line);

// Runs `work` on the background pool with nothing to do afterwards (a notice to the helper that must go
// out even when the page that asked has gone). What it throws nobody would hear of otherwise: it is
// reported and ends that work only.
template <typename Work>
void runInBackground(Work work)
{
    // Nothing waits for it: the future is let go at once (which neither waits nor cancels).
    [[maybe_unused]] const auto future =
        QtConcurrent::run(&backgroundPool(), [work = std::move(work)]() mutable {
            platform::runCatching(work, reportBackgroundFailure, "Background work");
        });
}

} // namespace calmora::app
