#pragma once

#include "helperlink/BrisktideAppExport.h"
#include "helperlink/BrisktideAppProtocol.h"
#include "helperlink/LinkListener.h"
#include "support/Eventually.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace calmora::test {

// Records the notices the main program would receive, in the order they came.
class AppNoticeRecorder final : public BrisktideAppProtocol {
public:
    void sessionHistoryChanged() override { record("sessionHistoryChanged"); }
    void scheduleChanged() override { record("scheduleChanged"); }
    void blocklistChanged() override { record("blocklistChanged"); }
    void sessionStarted() override { record("sessionStarted"); }
    void sessionEndedWithDuration(std::int64_t duration) override
    {
        record("sessionEndedWithDuration:" + std::to_string(duration));
    }
    // The notices once there are `count` of them, or all there are when they stay fewer.
    std::vector<std::string> waitFor(std::size_t count)
    {
        eventually([&] { return notices().size() >= count; });
        return notices();
    }
    std::vector<std::string> notices()
    {
        std::lock_guard lock(m_mutex);
        return m_notices;
    }

    // While held, a notice that comes waits to be recorded, and so does the connection it came on: the
    // program's listener reads nothing more, as a program that stopped. Let go when the holder goes.
    class Hold {
    public:
        explicit Hold(AppNoticeRecorder& recorder) : m_recorder(recorder) { m_recorder.setHeld(true); }
        ~Hold() { m_recorder.setHeld(false); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        AppNoticeRecorder& m_recorder;
    };

private:
    void record(std::string notice)
    {
        std::unique_lock lock(m_mutex);
        m_letGo.wait(lock, [&] { return !m_held; });
        m_notices.push_back(std::move(notice));
    }
    void setHeld(bool held)
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = held;
        }
        m_letGo.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_letGo;
    bool m_held = false;
    std::vector<std::string> m_notices;
};

// The main program's side of the link as far as notices go: every connection delivers to `recorder`.
class AppNoticeDelegate final : public LinkListener::Delegate {
public:
    explicit AppNoticeDelegate(std::shared_ptr<AppNoticeRecorder> recorder) : m_recorder(std::move(recorder))
    {
    }
    bool shouldAcceptNewConnection(LinkListener&, LinkServerConnection& connection) override
    {
        connection.setExportedObject(std::make_shared<BrisktideAppExport>(m_recorder));
        return true;
    }

private:
    std::shared_ptr<AppNoticeRecorder> m_recorder;
};

} // namespace calmora::test
