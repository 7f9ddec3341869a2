#include "block/BlockExecutor.h"

#include "block/BlockWebsiteExecutor.h"
#include "block/BlocklistResolution.h"
#include "block/LogDateText.h"
#include "blocklists/AppListQuery.h"
#include "blocklists/BlocklistManager.h"
#include "blocklists/SessionBlocklists.h"
#include "network/DataSynchronizer.h"
#include "platform/Files.h"
#include "platform/Utf8Text.h"
#include "records/Configuration.h"
#include "records/HelperLog.h"
#include "records/UnrecordedSessions.h"
#include "records/User.h"

#include <chrono>
#include <iostream>

namespace calmora {

namespace {

// Debug lines; the names and addresses may come from the web service, so each stays one line.
void printBlocklistContent(const Blocklist& blocklist)
{
    for (const auto& category : blocklist.blockedAppCategories) {
        for (const auto& app : category ? category->apps : std::vector<AppInfoPtr>{})
            std::cout << "blocklist app: "
                      << platform::escapeControlCharacters(app ? app->name + " " + app->path : std::string{})
                      << '\n';
    }
    for (const auto& category : blocklist.blockedWebsiteCategories) {
        for (const auto& url : category ? category->urls : std::vector<std::string>{})
            std::cout << "blocklist url: " << platform::escapeControlCharacters(url) << '\n';
    }
}

std::string optionalText(const std::optional<std::string>& text)
{
    return text ? "Optional(\"" + *text + "\")" : "nil";
}

} // namespace

BlockExecutorEnvironment BlockExecutorEnvironment::withDefaults() const
{
    BlockExecutorEnvironment filled = *this;
    if (!filled.postBlockedNotification)
        filled.postBlockedNotification = [notifier = filled.services.notifier] {
            if (notifier)
                calmora::postBlockedNotification(*notifier);
        };
    if (!filled.requestSync)
        filled.requestSync = [] {
            DataSynchronizer::shared()->needsSync = true;
        };
    return filled;
}

BlockExecutor::BlockExecutor(BlockSessionPtr sessionToRun, bool blockApps, bool blockWebsites,
                             BlockExecutorEnvironment environment)
    : session(std::move(sessionToRun)), m_environment(environment.withDefaults())
{
    m_userId = User::current()->recordsUserId();
    if (m_userId)
        m_userFolder = User::userFolderFor(*m_userId);
    m_enableProxy = Configuration::shared().enableProxy;

    // The installed applications may have changed since the last session.
    AppListQuery::clearShared();
    const auto manager = openSessionBlocklists(m_userFolder);

    BlocklistPtr blocklist;
    BlocklistPtr exceptionlist;
    std::optional<std::string> mode;
    Configuration::update([&](Configuration&) {
        blocklist = session->blocklist;
        exceptionlist = session->exceptionlist;
        mode = session->mode;
    });
    if (blocklist) {
        // Expanded as a copy: a resumed session is also the stored running session, which other
        // threads read, so the session only ever sees the finished list.
        auto expanded = std::make_shared<Blocklist>(*blocklist);
        expandForSession(*expanded);
        blocklist = expanded;
    } else if (mode) {
        blocklist = manager.getBlocklistByName(*mode, true, false);
        HelperLog::log("Update blocklist for mode " + *mode);
        if (blocklist)
            printBlocklistContent(*blocklist);
    }
    if (!exceptionlist)
        exceptionlist = loadExceptionList(manager);
    Configuration::update([&](Configuration&) {
        session->blocklist = blocklist;
        session->exceptionlist = exceptionlist;
    });

    if (blockApps) {
        m_blockAppExecutor.emplace(m_environment.hideApplications, m_environment.services.windows);
        m_blockAppExecutor->update(blocklist, exceptionlist);
    }
    // Without a blocklist no website is blocked, so no browser needs asking.
    if (blockWebsites && blocklist)
        m_blockWebsiteExecutor = m_environment.services.makeWebsiteBlocking(blocklist, exceptionlist);
}

BlockExecutor::~BlockExecutor() = default;

void BlockExecutor::finishChecks()
{
    if (m_blockWebsiteExecutor)
        m_blockWebsiteExecutor->finishChecks();
}

void BlockExecutor::start()
{
    HelperLog::log(std::string("proxymode=") + (m_enableProxy ? "true" : "false"));
    if (m_enableProxy) {
        m_proxyAdapter = m_environment.services.proxyControl->currentNetworkService();
        // The desktop's proxy setting holds for every network, so it is set with none up as well.
        HelperLog::log(m_proxyAdapter->empty() ? std::string("No active adapter (no default route)")
                                               : "Current active adapter is " + *m_proxyAdapter);
        // The desktop is pointed at the file only once it is there: without a website blocker (no
        // blocklist found) it sends every host direct.
        const bool pacWritten = m_blockWebsiteExecutor ? m_blockWebsiteExecutor->writePacFile()
                                                       : writePacFileText(directPacFileText());
        if (pacWritten) {
            // Set at the end whatever came of it: a setting changed only in part still goes back.
            m_proxySet = true;
            if (!m_environment.services.proxyControl->setupProxy(m_proxyAdapter))
                HelperLog::log("Proxy setting could not be pointed at current.pac");
            else
                HelperLog::log(m_blockWebsiteExecutor
                                   ? "Proxy setting points at current.pac"
                                   : "Proxy setting points at current.pac, which blocks no website");
        } else {
            HelperLog::log("Proxy setting left alone: current.pac could not be written");
            m_environment.services.proxyControl->switchOffLeftOver();
        }
    } else {
        // A resumed session whose proxy mode was switched off meanwhile.
        m_environment.services.proxyControl->switchOffLeftOver();
    }

    const auto now = m_environment.now();
    std::optional<std::string> mode;
    std::optional<platform::TimePoint> startTime;
    std::optional<platform::TimePoint> endTime;
    bool needsBlocklist = false;
    Configuration::update([&](Configuration&) {
        if (session->actualStartTime)
            m_endedWhileAway = session->endTime && *session->endTime <= now;
        else
            session->actualStartTime = now;
        mode = session->mode;
        startTime = session->startTime;
        endTime = session->endTime;
        needsBlocklist = !session->blocklist;
    });
    if (mode && startTime && endTime)
        HelperLog::log("Start a session " + *mode + " from " + logDateText(*startTime) + " to " +
                       logDateText(*endTime));
    if (needsBlocklist) {
        HelperLog::log("Update blocklist...");
        BlocklistPtr blocklist;
        if (mode)
            blocklist = openSessionBlocklists(m_userFolder).getBlocklistByName(*mode, true, false);
        Configuration::update([&](Configuration&) { session->blocklist = blocklist; });
    }
    Configuration::updateAndSave(
        [&](Configuration& configuration) { configuration.runningSession = session; });
    if (m_blockWebsiteExecutor)
        m_blockWebsiteExecutor->sessionStored();
    // A stop asked for while the executor was starting stays asked for.
    phase = Phase::running;
}

void BlockExecutor::tick()
{
    // The process scan finds what to hide and the browsers to ask; with neither it is skipped.
    const bool scan = m_blockAppExecutor && (!m_blockAppExecutor->appNames.empty() || m_blockWebsiteExecutor);
    if (scan && m_blockAppExecutor->check())
        m_environment.postBlockedNotification();
    if (m_blockWebsiteExecutor)
        m_blockWebsiteExecutor->check(m_blockAppExecutor ? m_blockAppExecutor->activeBrowsers : std::nullopt);

    std::optional<platform::TimePoint> startTime;
    std::int64_t duration = 0;
    Configuration::update([&](Configuration&) {
        startTime = session->startTime;
        duration = session->duration();
    });
    if (!startTime) {
        wantsStop = true;
        return;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(m_environment.now() - *startTime).count();
    if (elapsed >= duration)
        wantsStop = true;
}

void BlockExecutor::stop()
{
    if (m_blockWebsiteExecutor)
        m_blockWebsiteExecutor->sessionEnded();
    const auto now = m_environment.now();
    std::optional<BlockSession> finishedCopy;
    Configuration::update([&](Configuration&) {
        session->actualEndTime = m_endedWhileAway && session->endTime ? *session->endTime : now;
        finishedCopy = *session;
    });
    const BlockSession& finished = *finishedCopy;
    const auto actual = finished.actualDuration();
    const auto planned = finished.duration();
    if (actual < planned)
        HelperLog::log("A session ends earlier with " + std::to_string(actual) + " seconds, expect " +
                       std::to_string(planned) + " seconds");
    else
        HelperLog::log("A session of " + std::to_string(planned) + " ends completely");
    HelperLog::log("blocked app " + std::to_string(finished.numTimesBlockingApp) + " times, block website " +
                   std::to_string(finished.numTimesBlockWebsite) + " times");

    // The row goes in (or the session is kept until it can) before the running session leaves
    // "config.json": a crash in between resumes a session that is already recorded, and recording it
    // again is refused by its sessionId. One that is neither recorded nor kept stays there, ended, for
    // the next start to record.
    if (recordInHistory(finished, m_userId)) {
        bool stillStored = false;
        Configuration::update(
            [&](Configuration& configuration) { stillStored = configuration.runningSession == session; });
        if (stillStored)
            Configuration::updateAndSave([&](Configuration& configuration) {
                if (configuration.runningSession == session)
                    configuration.runningSession = nullptr;
            });
    } else {
        HelperLog::log(
            "Session " + finished.sessionId +
            " could be neither recorded nor kept: it stays in config.json until a start records it");
        Configuration::updateAndSave([&](Configuration& configuration) {
            if (!configuration.runningSession)
                configuration.runningSession = session;
        });
    }
    m_environment.requestSync();
    if (m_proxySet)
        m_environment.services.proxyControl->unsetProxy(m_proxyAdapter);
    phase = Phase::stopped;
}

void BlockExecutor::reloadBlocklist(const std::string& uuid)
{
    const auto manager = openSessionBlocklists(m_userFolder);
    BlocklistPtr blocklist;
    BlocklistPtr exceptionlist;
    Configuration::update([&](Configuration&) {
        blocklist = session->blocklist;
        exceptionlist = session->exceptionlist;
    });
    if (uuid == BlocklistManager::kExceptionListUuid) {
        exceptionlist = loadExceptionList(manager);
    } else {
        if (!blocklist || blocklist->uuid != uuid) {
            HelperLog::log("uuid not match, will not reload " +
                           optionalText(blocklist ? std::optional(blocklist->uuid) : std::nullopt) + ", " +
                           uuid);
            return;
        }
        blocklist = manager.getBlocklist(uuid, true);
        if (!blocklist) {
            std::error_code error;
            if (const auto bytes = platform::readStoredFile(manager.builtinFilename(), error)) {
                blocklist = Blocklist::fromBuiltinJson(uuid, *bytes);
                expandForSession(*blocklist);
            }
        }
    }
    Configuration::update([&](Configuration&) {
        session->blocklist = blocklist;
        session->exceptionlist = exceptionlist;
    });
    if (m_blockAppExecutor)
        m_blockAppExecutor->update(blocklist, exceptionlist);
    if (m_blockWebsiteExecutor)
        m_blockWebsiteExecutor->updateLists(blocklist, exceptionlist);
}

bool BlockExecutor::recordInHistory(const BlockSession& session, const std::optional<std::string>& userId)
{
    const auto item = SessionHistoryItem::fromSession(session);
    return !item || recordFinishedSession(*item, userId);
}

} // namespace calmora
