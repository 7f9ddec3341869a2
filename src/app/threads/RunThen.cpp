#include "app/threads/RunThen.h"

#include <QThread>

#include <algorithm>
#include <iostream>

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

void reportBackgroundFailure(const std::string& line)
{
    std::cout << line << std::endl;
}

} // namespace calmora::app
