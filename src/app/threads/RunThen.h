#pragma once

#include "platform/BackgroundThreads.h"

#include <QFuture>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// The desktop program's one way back from work off the GUI thread. The work runs on the process's
// background threads (platform::backgroundThreads(), which the core's refreshes and the helper link's
// reply waits use too), so the program has one executor. Each task holds a thread of its own until it ends,
// so a task should not sit waiting for another (a helper reply, say): take the reply in its callback with
// deliverTo instead.
namespace calmora::app {

namespace detail {

// Prints what escaped a background task; the task's `done` does not run.
void reportEscapedException(const std::exception& error);

// One value on its way to a context's thread. The future's watcher is the context's child: Qt disconnects
// it from the future under the future's own lock when the context goes, so a value that comes late reaches
// nothing. A delivery dropped without a value cancels, and the watcher goes without running `done`.
template <typename Result>
class Delivery {
public:
    Delivery() { m_promise.reportStarted(); }
    ~Delivery()
    {
        if (!m_delivered.exchange(true)) {
            m_promise.reportCanceled();
            m_promise.reportFinished();
        }
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    QFuture<Result> future() { return m_promise.future(); }

    template <typename... Value>
    void deliver(Value&&... value)
    {
        if (m_delivered.exchange(true))
            return; // only the first value counts
        if constexpr (!std::is_void_v<Result>)
            m_promise.reportResult(std::forward<Value>(value)...);
        m_promise.reportFinished();
    }

private:
    QFutureInterface<Result> m_promise;
    std::atomic<bool> m_delivered{false};
};

} // namespace detail

// A callable that any thread may call once: it runs `done` with the value on the thread of `context`,
// and not at all once `context` has gone. Make it on the context's thread (it gives the context a child)
// and hand it to whatever calls back from elsewhere, a helper reply handler for instance:
//
//     helper.queryActiveSessionWithReply(app::deliverTo<std::string>(this, [this](std::string reply) {...}));
//
// A callable dropped without being called runs nothing and frees what it holds.
template <typename Result = void, typename Done>
auto deliverTo(QObject* context, Done done)
{
    auto delivery = std::make_shared<detail::Delivery<Result>>();
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         QFuture<Result> future = watcher->future();
                         if (future.isCanceled())
                             return;
                         if constexpr (std::is_void_v<Result>)
                             done();
                         else
                             done(future.takeResult());
                     });
    watcher->setFuture(delivery->future());
    if constexpr (std::is_void_v<Result>)
        return [delivery] {
            delivery->deliver();
        };
    else
        return [delivery](Result value) {
            delivery->deliver(std::move(value));
        };
}

// Runs `work` on the background threads with nothing to do afterwards (a notice to the helper that must
// go out even when the page that asked has gone). `work` holds copies of what it needs.
template <typename Work>
void runInBackground(Work work)
{
    platform::backgroundThreads().start(std::function<void()>(std::move(work)));
}

// Runs `work` on the background threads, then `done` with its result on the thread of `context`; when
// `context` is destroyed before the work ends, `done` never runs, so a late result changes no widget.
// Call it on the context's thread. `work` must not capture `context`: copy what it needs into it. It
// returns its outcome rather than throwing (an error is part of the result); should it throw anyway, the
// exception is printed and `done` does not run.
template <typename Work, typename Done>
void runThen(QObject* context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work&>;
    auto deliver = deliverTo<Result>(context, std::move(done));
    runInBackground([work = std::move(work), deliver = std::move(deliver)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                deliver();
            } else {
                deliver(work());
            }
        } catch (const std::exception& error) {
            detail::reportEscapedException(error);
        }
    });
}

} // namespace calmora::app
