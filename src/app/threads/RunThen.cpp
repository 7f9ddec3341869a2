#include "app/threads/RunThen.h"

#include <QThread>

#include <algorithm>

namespace calmora::app {

QThreadPool& backgroundPool()
{
    // Qt's global pool: one per program, bounded, and waited for by QCoreApplication's teardown.
    static QThreadPool* const pool = [] {
        QThreadPool* global = QThreadPool::globalInstance();
        global->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return global;
    }();
    return *pool;
}

} // namespace calmora::app
