#include "platform/BrowserProcessScan.h"

#include "platform/BrowserPrograms.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace calmora::platform {

namespace {

// Within this time of the last look the process ids cannot have gone round in full: a look then lists only
// the processes made since.
constexpr auto kNewProcessesOnlyWithin = std::chrono::seconds(1);
// How far below the last id given as the last look began the next one lists: a process whose id was given
// just before shows in /proc a moment later, and may have been left out.
constexpr pid_t kIdsGivenJustBefore = 64;

} // namespace

BrowserProcessScan::BrowserProcessScan(std::chrono::milliseconds othersCheckedEvery)
    : m_othersCheckedEvery(othersCheckedEvery)
{
}

std::vector<BrowserMainProcess> BrowserProcessScan::look()
{
    ++m_look;
    const auto now = std::chrono::steady_clock::now();
    const bool checkOthers = !m_othersChecked || now - *m_othersChecked >= m_othersCheckedEvery;
    if (checkOthers)
        m_othersChecked = now;
    // Read before the listing: a process made while it runs has a higher id.
    const auto lastGiven = lastIdGiven();
    const bool onlyNew = !checkOthers && lastGiven && m_lastListing &&
                         now - m_lastListing->at < kNewProcessesOnlyWithin &&
                         *lastGiven >= m_lastListing->lastIdGiven;
    const auto listed =
        onlyNew
            ? listProcessesBetween(std::max(m_lastListing->lastIdGiven - kIdsGivenJustBefore, 0), *lastGiven)
            : listProcesses();
    m_lastListing.reset();
    if (lastGiven)
        m_lastListing = Listing{now, *lastGiven};

    for (const auto& process : listed) {
        if (const auto other = m_others.find(process.pid); other != m_others.end() && !checkOthers &&
                                                           process.entry > 1 &&
                                                           process.entry == other->second.entry) {
            other->second.look = m_look;
            continue;
        }
        if (const auto known = m_met.find(process.pid);
            known != m_met.end() && unchanged(process.pid, process.entry, known->second)) {
            known->second.look = m_look;
            continue;
        }
        meetAnew(process.pid, process.entry);
    }
    // What a listing of the new processes left out are the same processes as before (their ids were
    // given before the last look); what a full listing left out has ended.
    std::vector<std::pair<pid_t, ino_t>> changed;
    for (auto& [pid, met] : m_met) {
        if (!onlyNew || met.look == m_look)
            continue;
        if (unchanged(pid, std::nullopt, met))
            met.look = m_look;
        else
            changed.emplace_back(pid, met.entry);
    }
    for (const auto& [pid, entry] : changed)
        meetAnew(pid, entry);
    if (!onlyNew)
        std::erase_if(m_others, [this](const auto& other) { return other.second.look != m_look; });
    std::vector<BrowserMainProcess> mains;
    for (auto met = m_met.begin(); met != m_met.end();) {
        if (met->second.look != m_look) {
            met = m_met.erase(met);
            continue;
        }
        if (met->second.main)
            mains.push_back(*met->second.main);
        ++met;
    }
    return mains;
}

bool BrowserProcessScan::unchanged(pid_t pid, std::optional<ino_t> entry, const Met& met)
{
    // Another process has taken the id (or the listing cannot tell).
    if (entry && (*entry <= 1 || *entry != met.entry))
        return false;
    if (met.owner == Owner::unsettled)
        return false;
    // Its owner was checked as it was met; any other program, or another run of a browser's, has the
    // process met anew, owner first.
    return executablePath(pid).value_or(std::string()) == met.executable &&
           (!met.browserStamp || processStamp(pid) == met.browserStamp);
}

void BrowserProcessScan::meetAnew(pid_t pid, ino_t entry)
{
    auto met = meet(pid, entry);
    if (!met || met->owner == Owner::another)
        m_met.erase(pid);
    if (!met || met->owner != Owner::another)
        m_others.erase(pid);
    if (!met)
        return;
    if (met->owner == Owner::another) {
        m_others.insert_or_assign(pid, Other{entry, m_look});
        return;
    }
    // The parent of a browser's process of this user, met as another user's, may have taken this user's
    // id since and run the browser, which starts its helpers as it starts: met anew.
    const bool browser = met->owner == Owner::thisUser && met->browserStamp;
    met->look = m_look;
    m_met.insert_or_assign(pid, std::move(*met));
    if (!browser)
        return;
    if (const auto parent = parentProcessId(pid)) {
        if (const auto other = m_others.find(*parent); other != m_others.end())
            meetAnew(*parent, other->second.entry);
    }
}

std::optional<BrowserProcessScan::Met> BrowserProcessScan::meet(pid_t pid, ino_t entry)
{
    const auto owner = processOwner(pid);
    if (!owner)
        return std::nullopt;
    const auto kept = [entry](Owner whose) {
        Met met;
        met.entry = entry;
        met.owner = whose;
        return met;
    };
    if (*owner != ::geteuid())
        return kept(Owner::another);
    // The reads go through its entry, whose owner is checked again: one that changed (or ended) meanwhile
    // is met again by the next look.
    const auto process = OwnProcess::open(pid);
    if (!process)
        return kept(Owner::unsettled);
    auto met = kept(Owner::thisUser);
    // A process without a program (a kernel thread) is kept as one.
    met.executable = process->executablePath().value_or(std::string());
    const auto browser = browserNameForExecutable(met.executable);
    if (!browser)
        return met;
    met.browserStamp = process->stamp();
    auto arguments = process->commandLine();
    // A process in the middle of exec() shows its new program, and its new command name, a moment before
    // its arguments: none at all yet, which no browser runs with. Kept as met, it would never be read
    // again (nothing that is read again changes once they come).
    if (!met.browserStamp || !arguments || arguments->empty())
        return kept(Owner::unsettled);
    if (auto main = browserMainProcessArguments(std::move(*arguments)))
        met.main = BrowserMainProcess{pid, *met.browserStamp, *browser, met.executable, std::move(*main)};
    return met;
}

std::vector<pid_t> ownProcessesOfBrowser(const std::string& browser)
{
    std::vector<pid_t> processes;
    for (const pid_t pid : listProcessIds()) {
        const auto process = OwnProcess::open(pid);
        const auto executable = process ? process->executablePath() : std::nullopt;
        if (executable && browserNameForExecutable(*executable) == browser)
            processes.push_back(pid);
    }
    return processes;
}

} // namespace calmora::platform
